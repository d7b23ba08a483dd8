// What scripts can call on a File. A wrong call is an error; a failed operation is a result.

#include "host/graphics/picture_source.h"
#include "host/graphics/window/sliced_wait.h"
#include "host/system/files/file.h"
#include "platform/network/web_client.h"
#include "platform/text/cp932.h"
#include "script/object/method_table.h"
#include "script/object/types/structure.h"
#include "script/vm/context.h"
#include "script/vm/environment/environment.h"

namespace pimora {
namespace {

using Text = std::u16string_view;

constexpr int32_t kDefaultMemoryFileCapacity = 16 * 1024;

constexpr ZAMError kNoReadTarget = u"読込先オブジェクトが指定されていません。";
constexpr ZAMError kNoValueToWrite = u"書き出しオブジェクトが指定されていません。";
constexpr ZAMError kNoObject = u"引数にオブジェクトが指定されていません。";

RTMEnvironment* EnvironmentOf(const MethodCall& call) {
  return MachineOf(call.Context()).GetEnvironment();
}

ZAMError ReturnByteCount(MethodCall& call, size_t count) {
  return call.Return(static_cast<uint32_t>(count));
}

// ---- Opening.

ZAMError Open(RTMFile& file, MethodCall& call, Text name, std::optional<ZAMFileOpenFlags> mode) {
  RTMContext& context = MachineOf(call.Context());
  const ZAMFileOpenFlags script_mode = mode.value_or(kOpenForReading) & ~kFileNamedWhenFinished;
  return call.ReturnResult(file.OpenFile(name, script_mode, &context));
}

// A server that is slow to answer holds up no save, dump or stop: a pause ends the wait, which
// the call made again afterwards takes up, for the request already sent; a stop makes it fail. The
// time that a silent server is given runs on from the first call.
ZAMError OpenURL(RTMFile& file, MethodCall& call, Text url, Text local_name) {
  RTMContext& context = MachineOf(call.Context());
  const platform::Deadline deadline(
      context.RepeatableWaitLimit(platform::WebSettings{}.receive_timeout));
  bool paused = false;  // The pause may be over by the time that the wait has ended.
  const auto gives_up = [&context, &deadline, &paused] {
    paused = context.GetState() == RunState::kPaused;
    return context.GetState() != RunState::kRunning || deadline.Expired();
  };
  ZAMError result = file.OpenURL(url, local_name, EnvironmentOf(call), gives_up);
  paused = paused && result == zamErrPending;
  context.RepeatCallIfPaused(paused ? zamErrAborted : zamErrSuccess);
  if (result == zamErrPending && !paused) {
    file.CloseFile().Ignore();
    result = zamErrGeneral;
  }
  return call.ReturnResult(result);
}

ZAMError CreateMemoryFile(RTMFile& file, MethodCall& call, std::optional<int32_t> capacity) {
  file.CreateMemoryFile(std::max(capacity.value_or(kDefaultMemoryFileCapacity), 0));
  return call.Return();
}

ZAMError OpenArchiveFile(RTMFile& file, MethodCall& call, Text path, Text key, bool streamed) {
  return call.ReturnResult(
      file.OpenArchiveFile(platform::EncodeCp932(path), platform::EncodeCp932(key), streamed));
}

// The handler for an operation that takes nothing.
template <auto kOperation>
ZAMError Forward(RTMFile& file, MethodCall& call) {
  using Result = decltype((file.*kOperation)());
  if constexpr (std::is_void_v<Result>) {
    (file.*kOperation)();
    return call.Return();
  } else if constexpr (std::is_same_v<Result, ZAMError>) {
    return call.ReturnResult((file.*kOperation)());
  } else {
    return call.Return((file.*kOperation)());
  }
}

// ---- Transfers.

ZAMError GetCharacterEncoding(RTMFile& file, MethodCall& call) {
  const char* name = file.GetCharacterEncoding();
  return call.Return(platform::DecodeCp932(name ? name : ""));
}

ZAMError SetCharacterEncoding(RTMFile& file, MethodCall& call, Text name) {
  file.SetCharacterEncoding(platform::EncodeCp932(name));
  return call.Return();
}

ZAMError Seek(RTMFile& file, MethodCall& call, int64_t offset, int32_t origin) {
  return call.Return(file.Seek(offset, static_cast<SeekOrigin>(origin)));
}

// A read that waits for bytes still to come, from a pipe or a download, gives way to a pause as a
// wait does, and is made again after it. False when the read is not to be made now.
bool WaitToRead(RTMFile& file, MethodCall& call, std::optional<int32_t> size) {
  constexpr WaitSlicing kReadSlicing{.shortest_sliced = 0, .slice = 10};
  if (file.WaitUntilReadable(size, 0)) return true;
  return RepeatableWaitInSlices(call.Context(), platform::kInfinite, kReadSlicing,
                                [&](uint32_t milliseconds) {
                                  return SuccessIf(file.WaitUntilReadable(size, milliseconds));
                                })
      .Succeeded();
}

ZAMError ReadText(RTMFile& file, MethodCall& call, RTMObject* target) {
  if (!target) return kNoReadTarget;
  if (!WaitToRead(file, call, std::nullopt)) return call.ReturnResult(zamErrGeneral);
  return call.ReturnResult(file.ReadLineToObject(*target));
}

ZAMError WriteText(RTMFile& file, MethodCall& call, RTMObject* value) {
  return value ? ReturnByteCount(call, file.WriteLineFromObject(*value)) : kNoValueToWrite;
}

ZAMError Read(RTMFile& file, MethodCall& call, RTMObject* target, int32_t size) {
  if (!target) return kNoReadTarget;
  if (!WaitToRead(file, call, size)) return ReturnByteCount(call, 0);
  return ReturnByteCount(call, file.ReadToObject(*target, size));
}

ZAMError Write(RTMFile& file, MethodCall& call, RTMObject* value, int32_t size) {
  return value ? ReturnByteCount(call, file.WriteFromObject(*value, size)) : kNoValueToWrite;
}

void StoreTime(RTMStructure& structure, const platform::CalendarTime& time) {
  structure.SetMemberInteger(u"nYear", time.year);
  structure.SetMemberInteger(u"nMonth", time.month);
  structure.SetMemberInteger(u"nDay", time.day);
  structure.SetMemberInteger(u"nWeek", time.day_of_week);
  structure.SetMemberInteger(u"nHour", time.hour);
  structure.SetMemberInteger(u"nMinute", time.minute);
  structure.SetMemberInteger(u"nSecond", time.second);
}

ZAMError GetFileTime(RTMFile& file, MethodCall& call) {
  std::array<platform::CalendarTime, 3> times;
  const ZAMError result = file.GetFileTime(times[0], times[1], times[2]);
  for (size_t i = 0; result.Succeeded() && i < times.size(); ++i) {
    if (auto* time = call.Object<RTMStructure>(i + 1, u"Time")) StoreTime(*time, times[i]);
  }
  return call.ReturnResult(result);
}

// ---- Saved games.

// A value that has nowhere to go is not loaded: an empty Reference as the target answers failure,
// as nothing that the script holds has been given what was saved.
template <ZAMError (RTMFile::*kLoad)(ValuePtr&, RTMContext&)>
ZAMError LoadInto(RTMFile& file, MethodCall& call) {
  ValuePtr value;
  ZAMError result = (file.*kLoad)(value, MachineOf(call.Context()));
  RTMObject* target = call.Value(1);
  if (result.Succeeded() && value && target) {
    result = call.Context().MoveLoadedValue(*target, std::move(value));
  } else if (result.Succeeded() && value) {
    call.Context().ReleaseValue(std::move(value));
    result = zamErrGeneral;
  }
  return call.ReturnResult(result);
}

// After a load the file and the arguments are gone. The result lands on the restored stack, where
// the script takes it for that of SaveContext.
ZAMError LoadContext(RTMFile& file, MethodCall& call) {
  return call.ReturnResult(file.LoadContext(MachineOf(call.Context())));
}

ZAMError SaveThumbnailImage(RTMFile& file, MethodCall& call) {
  auto* sprite = dynamic_cast<PictureSource*>(call.Object<RTMObject>(1, u"Sprite"));
  if (!sprite) return u"引数に Sprite オブジェクトが指定されていません。";
  int32_t width = 0;
  int32_t height = 0;
  RETURN_IF_ERROR(call.Read(2, width));
  RETURN_IF_ERROR(call.Read(3, height));
  return call.ReturnResult(file.SaveThumbnailImage(*sprite, width, height));
}

// Like a dump, a save of one value that had to wait for another is made again after a pause.
ZAMError SaveObject(RTMFile& file, MethodCall& call, RTMObject* object, RTMObject* title) {
  if (!object) return kNoObject;
  RTMContext& context = MachineOf(call.Context());
  const ZAMError result = file.SaveObject(*object, title, context);
  context.RepeatCallIfPaused(result);
  return call.ReturnResult(result);
}

ZAMError SaveContext(RTMFile& file, MethodCall& call, RTMObject* title) {
  return call.ReturnResult(file.SaveContext(title, MachineOf(call.Context())));
}

// A dump that had to wait for another is made again once a pause meanwhile has ended.
ZAMError DumpObject(RTMFile& file, MethodCall& call, RTMObject* object) {
  if (!object) return kNoObject;
  RTMContext& context = MachineOf(call.Context());
  const ZAMError result = file.WriteObjectDump(*object, context);
  context.RepeatCallIfPaused(result);
  return call.ReturnResult(result);
}

ZAMError DumpContext(RTMFile& file, MethodCall& call) {
  RTMContext& context = MachineOf(call.Context());
  const ZAMError result = file.WriteContextDump(context);
  context.RepeatCallIfPaused(result);
  return call.ReturnResult(result);
}

// ---- Directories. These do not look at the File that they are called on.

// None for an empty name, and for one that the environment refuses.
std::optional<std::u16string> ResolveName(const MethodCall& call, Text name) {
  if (name.empty()) return std::nullopt;
  const RTMEnvironment* environment = EnvironmentOf(call);
  return environment ? environment->ResolveSavePath(name) : std::u16string(name);
}

ZAMError IsExisting(RTMFile&, MethodCall& call, Text name) {
  return call.Return(MachineOf(call.Context()).OpenFile(name, 0) != nullptr);
}

// Without a new name the file is deleted.
ZAMError Rename(RTMFile&, MethodCall& call, Text old_name, Text new_name) {
  const std::optional<std::u16string> from = ResolveName(call, old_name);
  const std::optional<std::u16string> to = ResolveName(call, new_name);
  if (new_name.empty()) return call.ReturnResult(SuccessIf(from && platform::RemoveFile(*from)));
  return call.ReturnResult(SuccessIf(from && to && platform::RenameFile(*from, *to)));
}

template <bool kDirectories>
ZAMError Find(RTMFile&, MethodCall& call, RTMArray* list, Text pattern) {
  if (!list) return u"Array オブジェクトが指定されていません。";
  const std::optional<std::u16string> path = ResolveName(call, pattern);
  if (!path) return call.Return();

  const size_t name_start = path->find_last_of(u"\\/") + 1;
  const std::u16string directory = name_start == 0 ? u"." : path->substr(0, name_start);
  for (const auto& entry : platform::ListDirectory(directory, path->substr(name_start))) {
    if (entry.status.is_directory != kDirectories) continue;
    list->Elements().Push(call.Context().NewString(entry.name));
  }
  return call.Return();
}

ZAMError FilterFilePath(RTMFile&, MethodCall& call, Text path) {
  const RTMEnvironment* environment = EnvironmentOf(call);
  return environment ? call.Return(environment->ExpandPath(path)) : call.Return(path);
}

}  // namespace

const MethodTable& RTMFile::Methods() {
  static const MethodTable table(
      {
          Method<&Open>(u"Open", 2, 3),
          Method<&pimora::OpenURL>(u"OpenURL", 2, 3),
          Method<&pimora::CreateMemoryFile>(u"CreateMemoryFile", 1, 2),
          Method<&Forward<&RTMFile::CloseFile>>(u"Close", 1),
          Method<&Forward<&RTMFile::OpenArchive>>(u"OpenArchive", 1),
          Method<&Forward<&RTMFile::CloseArchive>>(u"CloseArchive", 1),
          Method<&pimora::OpenArchiveFile>(u"OpenArchiveFile", 4),
          Method<&Forward<&RTMFile::CloseArchiveFile>>(u"CloseArchiveFile", 1),
          Method<&pimora::GetCharacterEncoding>(u"GetCharacterEncoding", 1),
          Method<&pimora::SetCharacterEncoding>(u"SetCharacterEncoding", 2),
          Method<&Forward<&RTMFile::IsEndOfFile>>(u"IsEndOfFile", 1),
          // Scripts pass one argument, which means nothing.
          Method<&Forward<&RTMFile::SetEndOfFile>>(u"SetEndOfFile", 2),
          Method<&Forward<&RTMFile::GetCurrentDownloaded>>(u"GetCurrentDownloaded", 1),
          Method<&Forward<&RTMFile::GetDownloadingFileLength>>(u"GetDownloadingFileLength", 1),
          Method<&Forward<&RTMFile::IsFileDownloaded>>(u"IsFileDownloaded", 1),
          Method<&Forward<&RTMFile::IsFileDownloadFailed>>(u"IsFileDownloadFailed", 1),
          Method<&Forward<&RTMFile::CancelFileDownloading>>(u"CancelFileDownloading", 1),
          Method<&Forward<&RTMFile::GetLength>>(u"GetLength", 1),
          Method<&Forward<&RTMFile::GetPosition>>(u"GetPosition", 1),
          Method<&pimora::Seek>(u"Seek", 2, 3),
          Method<&ReadText>(u"ReadText", 2),
          Method<&WriteText>(u"WriteText", 2),
          Method<&pimora::Read>(u"Read", 2, 3),
          Method<&pimora::Write>(u"Write", 2, 3),
          Method<&pimora::GetFileTime>(u"GetFileTime", 1, 4),
          Method<&LoadInto<&RTMFile::LoadContextTitle>>(u"LoadContextTitle", 2),
          Method<&LoadInto<&RTMFile::LoadObject>>(u"LoadObject", 2),
          Method<&pimora::LoadContext>(u"LoadContext", 1),
          Method<&pimora::SaveThumbnailImage>(u"SaveThumbnailImage", 2, 4),
          Method<&pimora::SaveObject>(u"SaveObject", 2, 3),
          Method<&pimora::SaveContext>(u"SaveContext", 1, 2),
          Method<&pimora::DumpObject>(u"DumpObject", 2),
          Method<&DumpContext>(u"DumpContext", 1),
          Method<&IsExisting>(u"IsExisting", 2),
          Method<&Rename>(u"Rename", 2, 3),
          Method<&Find<false>>(u"FindFile", 2, 3),
          Method<&Find<true>>(u"FindDirectory", 2, 3),
          Method<&FilterFilePath>(u"FilterFilePath", 2),
      },
      {.unknown_name = u"定義されていない File メンバ関数です。",
       .bad_index = u"定義されていない File メンバ関数の呼び出しです。"});
  return table;
}

}  // namespace pimora
