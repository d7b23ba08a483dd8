/*
 * Gives plug-ins a table of plain functions that work on a script's File. Each entry finds the
 * File behind the interface pointer, passes unwrapped objects, text or context to the matching
 * RTMFile method, and turns the answer into a result code, number or pointer. Nothing is kept here
 * between calls: position, mode and encoding live in the File, so plug-in and script calls on one
 * File affect each other. RegisterFileInterface() publishes the table.
 */
#include "host/system/files/file_interface.h"

#include "host/graphics/picture_source.h"
#include "host/system/files/file.h"
#include "pimora/file.h"
#include "script/vm/plugins/streams.h"
#include "script/vm/plugins/typed_tables.h"

namespace pimora {
namespace {

using Self = RTM_FILE_INTERFACE;

RTMFile& FileOf(Self* self) { return OwnerOf<RTMFile>(self); }

RTMResult Open(Self* self, const char16_t* name, uint32_t mode, RTMServiceTable* engine) {
  return FileOf(self).OpenFile(TextOf(name), mode, ContextOf(engine)).Word();
}

RTMResult Close(Self* self) { return FileOf(self).CloseFile().Word(); }

RTMResult SetCharacterEncoding(Self* self, const char* name) {
  FileOf(self).SetCharacterEncoding(TextOf(name));
  return RTM_SUCCESS;
}

// The offset is 32 bits wide here though RTMFile takes 64, so one call moves at most 2147483647
// bytes forward; a farther place takes several relative seeks.
int64_t Seek(Self* self, int32_t offset, int32_t origin) {
  return FileOf(self).Seek(offset, SeekOrigin{origin});
}

// ---- Values.

RTMResult ReadText(Self* self, RTM_OBJECT* target) {
  return target ? FileOf(self).ReadLineToObject(*ObjectOf(target)).Word() : RTMResult{RTM_FAILURE};
}

// A null value gives 0, the same count that a closed File gives, where the script's method raises
// an error instead.
uint32_t WriteText(Self* self, RTM_OBJECT* value) {
  return value ? static_cast<uint32_t>(FileOf(self).WriteLineFromObject(*ObjectOf(value))) : 0;
}

// The read itself waits for bytes still to come from a pipe or download; the sliced wait that lets
// a script's call give way to a pause is not part of this path.
uint32_t Read(Self* self, RTM_OBJECT* target, int32_t size) {
  return target ? static_cast<uint32_t>(FileOf(self).ReadToObject(*ObjectOf(target), size)) : 0;
}

uint32_t Write(Self* self, RTM_OBJECT* value, int32_t size) {
  return value ? static_cast<uint32_t>(FileOf(self).WriteFromObject(*ObjectOf(value), size)) : 0;
}

// ---- Saved games.

template <ZAMError (RTMFile::*kLoad)(ValuePtr&, RTMContext&)>
RTMResult LoadValue(Self* self, RTM_OBJECT** handle, RTMServiceTable* engine) {
  ValuePtr value;
  // The member to call is a template argument, so each instantiation is an ordinary function that
  // fits a table slot. The handle is written on failure too, as null, so the caller is not left
  // with an old value.
  const ZAMError error = (FileOf(self).*kLoad)(value, *ContextOf(engine));
  *handle = error.Succeeded() ? HandOver(std::move(value)) : nullptr;
  return error.Word();
}

// The load may destroy the File, so nothing may touch `self` after it; only the returned error is
// used.
RTMResult LoadContext(Self* self, RTMServiceTable* engine) {
  return FileOf(self).LoadContext(*ContextOf(engine)).Word();
}

RTMResult SaveThumbnailImage(Self* self, RTM_OBJECT* handle, int32_t width, int32_t height) {
  // A handle can name any kind of object, so the cast is checked at run time, and one that is no
  // picture fails before the file is touched.
  auto* sprite = dynamic_cast<PictureSource*>(ObjectOf(handle));
  if (!sprite) return RTM_FAILURE;
  return FileOf(self).SaveThumbnailImage(*sprite, width, height).Word();
}

RTMResult SaveObject(Self* self, RTM_OBJECT* object, RTM_OBJECT* title, RTMServiceTable* engine) {
  if (!object) return RTM_FAILURE;
  return FileOf(self).SaveObject(*ObjectOf(object), ObjectOf(title), *ContextOf(engine)).Word();
}

RTMResult SaveContext(Self* self, RTM_OBJECT* title, RTMServiceTable* engine) {
  return FileOf(self).SaveContext(ObjectOf(title), *ContextOf(engine)).Word();
}

// Both dumps answer with Code(), while the other entries that report a ZAMError use Word().
RTMResult DumpObject(Self* self, RTM_OBJECT* object, RTMServiceTable* engine) {
  if (!object) return RTM_FAILURE;
  return FileOf(self).WriteObjectDump(*ObjectOf(object), *ContextOf(engine)).Code();
}

RTMResult DumpContext(Self* self, RTMServiceTable* engine) {
  return FileOf(self).WriteContextDump(*ContextOf(engine)).Code();
}

// Both pointers are null while the File is closed. Otherwise they point into the File, and closing
// or reopening it destroys the top file.
RTMStreamInterface* GetStreamInterface(Self* self) {
  RTMFile& file = FileOf(self);
  return EngineStream::NewBorrowing(file.GetCurrentFile(), file.GetTopFile());
}

constexpr RTM_FILE_INTERFACE kEntries = {
    .Open = Open,
    .Close = Close,
    .SetCharacterEncoding = SetCharacterEncoding,
    .GetCharacterEncoding = [](Self* self) { return FileOf(self).GetCharacterEncoding(); },
    .GetLength = [](Self* self) { return FileOf(self).GetLength(); },
    .GetPosition = [](Self* self) { return FileOf(self).GetPosition(); },
    .Seek = Seek,
    .IsEndOfFile = [](Self* self) -> int32_t { return FileOf(self).IsEndOfFile(); },
    .SetEndOfFile = [](Self* self) { FileOf(self).SetEndOfFile(); },
    .ReadText = ReadText,
    .WriteText = WriteText,
    .Read = Read,
    .Write = Write,
    .LoadContextTitle = LoadValue<&RTMFile::LoadContextTitle>,
    .LoadObject = LoadValue<&RTMFile::LoadObject>,
    .LoadContext = LoadContext,
    .SaveThumbnailImage = SaveThumbnailImage,
    .SaveObject = SaveObject,
    .SaveContext = SaveContext,
    .DumpObject = DumpObject,
    .DumpContext = DumpContext,
    .GetStreamInterface = GetStreamInterface,
};

}  // namespace

void RegisterFileInterface() {
  RegisterInterface(
      TypedInterface::Of<RTMFile>(u"RTM_FILE_INTERFACE", NameMatch::kIgnoreCase, kEntries));
}

}  // namespace pimora
