// Saving one value, or the whole running script, through a File.

#include "base/io/memory_file.h"
#include "base/io/raw_file.h"
#include "host/graphics/picture_source.h"
#include "host/system/files/file.h"
#include "host/system/files/save_file.h"
#include "script/object/messages.h"
#include "script/object/runtime/vendral_script.h"
#include "script/vm/context.h"
#include "script/vm/messages.h"

namespace pimora {
namespace {

ZAMError SerializeTitle(EMemoryFile& out, RTMObject* title, RTMContext& context) {
  if (context.SaveObject(out, title).Failed()) return u"見出しデータの書き出しに失敗しました。";
  return zamErrSuccess;
}

// Hands `read` the save at the file's position, and then returns to that position.
template <typename Reader>
ZAMError ReadSave(ZAMFileObject& file, Reader read) {
  const auto start = static_cast<int64_t>(file.GetLargePosition());
  UXCFile container;
  RETURN_IF_ERROR(OpenSaveContainer(container, file));
  const ZAMError result = read(container);
  container.Close().Ignore();
  file.LargeSeek(start);
  return result;
}

// A Reference whose referent does not exist in this run stays empty.
void CommitReferences(const ValuePtr& value, RTMContext& context) {
  if (value) context.CommitLoadedValue(*value).Ignore();
}

// Only the save at the position is loaded: a file may hold several.
ZAMError LoadContextFromFile(ZAMFileObject& file, RTMContext& context) {
  if (GetCurrentScriptThread()) return zamErrGeneral;
  UXCFile container;
  RETURN_IF_ERROR(OpenSaveContainer(container, file));
  std::vector<uint8_t> body;
  RETURN_IF_ERROR(ReadSaveBody(container, SaveKind::kContext, body));
  EMemoryFile records;
  records.Open(body);
  const ZAMError result = context.LoadContext(records);
  if (result.Failed() && result != kSavedByAnotherProgram) {
    return u"コンテキストの読み込みに失敗しました。";
  }
  return result;
}

// A save that fails, before writing or half-way, leaves the file that it was to replace as it was.
ZAMError KeepOldFileIfFailed(ZAMError result, ZAMFileObject* written) {
  if (auto* disk_file = result.Failed() ? CastTo<ERawFile>(written) : nullptr) {
    disk_file->AbandonReplacing();
  }
  return result;
}

}  // namespace

ZAMError RTMFile::SaveThumbnailImage(PictureSource& sprite, int32_t width, int32_t height) {
  const ImageRef picture = CanWrite() ? sprite.CapturePicture() : nullptr;
  return picture ? WriteSaveThumbnail(current_, *picture, width, height) : zamErrGeneral;
}

ZAMError RTMFile::SaveObject(RTMObject& object, RTMObject* title, RTMContext& context) {
  if (!CanWrite()) return zamErrGeneral;
  EMemoryFile saved_title;
  EMemoryFile body;
  // A Reference's target is looked for among all the globals, which other threads change.
  const ZAMError serialized = context.WithThreadsHeld([&]() -> ZAMError {
    RETURN_IF_ERROR(SerializeTitle(saved_title, title, context));
    return context.SaveObject(body, &object);
  });
  if (serialized == zamErrAborted) return serialized;  // Nothing is written yet.
  return KeepOldFileIfFailed(serialized.Failed()
                                 ? serialized
                                 : WriteSaveContainer(current_, saved_title.GetBytes(),
                                                      SaveKind::kObject, body.GetBytes()),
                             GetTopFile());
}

ZAMError RTMFile::SaveContext(RTMObject* title, RTMContext& context) {
  if (!CanWrite()) return zamErrGeneral;
  return KeepOldFileIfFailed(
      [&]() -> ZAMError {
        if (GetCurrentScriptThread()) return zamErrGeneral;
        name_.SetText({});  // This File is part of the save, and must not come back open on it.
        EMemoryFile saved_title;
        EMemoryFile body;
        RETURN_IF_ERROR(SerializeTitle(saved_title, title, context));
        RETURN_IF_ERROR(context.SaveContext(body));
        return WriteSaveContainer(current_, saved_title.GetBytes(), SaveKind::kContext,
                                  body.GetBytes());
      }(),
      GetTopFile());
}

ZAMError RTMFile::LoadContextTitle(ValuePtr& title, RTMContext& context) {
  if (!CanRead()) return zamErrGeneral;
  RETURN_IF_ERROR(ReadSave(
      current_, [&](UXCFile& container) { return ReadSaveTitle(container, context, title); }));
  CommitReferences(title, context);
  return zamErrSuccess;
}

ZAMError RTMFile::LoadObject(ValuePtr& object, RTMContext& context) {
  if (!CanRead()) return zamErrGeneral;
  std::vector<uint8_t> body;
  RETURN_IF_ERROR(ReadSave(current_, [&](UXCFile& container) {
    return ReadSaveBody(container, SaveKind::kObject, body);
  }));
  EMemoryFile envelope;
  envelope.Open(body);
  if (context.LoadObject(envelope, object).Failed()) return kObjectLoadFailed;
  CommitReferences(object, context);
  return zamErrSuccess;
}

ZAMError RTMFile::LoadContext(RTMContext& context) {
  if (!CanRead()) return zamErrGeneral;
  // The load deletes the script's values, this File among them, so it needs a file of its own.
  const int64_t position = GetPosition();
  const std::unique_ptr<ZAMFileObject> file = current_.Duplicate();
  CloseFile().Ignore();  // The duplicate keeps what this File was writing.
  if (!file) return zamErrGeneral;
  file->LargeSeek(position);
  return LoadContextFromFile(*file, context);
}

}  // namespace pimora
