// The script's File: text lines, binary values and saved games over any kind of file.
//
// It holds a stack of file objects. At the bottom is a disk file, a standard stream, a memory file
// or a download; archives may be opened on top of that. Transfers go to the top one, the *current
// file*. A File has no lock: it belongs to one script thread at a time.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/text/encoding.h"
#include "host/system/files/pushback_file.h"
#include "net/internet/internet_file.h"
#include "platform/files/files.h"
#include "script/object/values/string.h"

namespace pimora {

class PictureSource;
class RTMContext;
class RTMEnvironment;
class TOVAKArchive;

class RTMFile final : public RTMObject, public ScriptFile {
  ZAM_CLASS(RTMFile, RTMObject);

  static constexpr std::u16string_view kTypeName = u"File";

  ~RTMFile() override;

  // ---- Opening. The first three close what was open, and leave the File closed when they fail.

  // An empty name is standard output when the mode writes, and otherwise standard input.
  ZAMError OpenFile(std::u16string_view name, ZAMFileOpenFlags mode, RTMContext* context);
  // `gives_up` may end the wait for the server's answer: that gives zamErrPending, and the same
  // call goes on waiting, for the request already made, until another opens or closes the File.
  ZAMError OpenURL(std::u16string_view url, std::u16string_view local_name,
                   RTMEnvironment* environment, std::function<bool()> gives_up = {});
  void CreateMemoryFile(size_t capacity);
  // Fails when what was written to a disk file could not be kept: when a file that it was to
  // replace stays as it was after all, or the system reports the loss only now. A copy of the File
  // that is still open keeps a replacement pending, and its own close reports on it.
  ZAMError CloseFile();

  ZAMError OpenArchive();
  ZAMError CloseArchive();
  // A streamed entry is decoded as it is read, and so cannot seek.
  ZAMError OpenArchiveFile(std::string_view path, std::string_view key, bool streamed);
  ZAMError CloseArchiveFile();

  // All are null while the File is closed. Transfers must not bypass the current file's read-ahead.
  ZAMFileObject* GetCurrentFile() override { return files_.empty() ? nullptr : &current_; }
  ZAMFileObject* GetBaseFile() const { return files_.empty() ? nullptr : files_.front().get(); }
  ZAMFileObject* GetTopFile() const { return files_.empty() ? nullptr : files_.back().get(); }

  // For text lines and for Strings in binary transfers. Closing keeps it.
  void SetCharacterEncoding(std::string_view name) { encoding_ = zamGetEncodingIndex(name); }
  // Null for UTF-16.
  const char* GetCharacterEncoding() const { return zamGetEncodingName(encoding_); }

  // ---- Bytes. A closed File answers 0, and is at its end.

  size_t Read(void* buffer, size_t size);
  size_t Write(const void* buffer, size_t size);
  int64_t GetLength();
  int64_t GetPosition();
  int64_t Seek(int64_t offset, SeekOrigin origin = SeekOrigin::kBegin);
  bool IsEndOfFile();
  void SetEndOfFile();
  // For a disk file only.
  ZAMError GetFileTime(platform::CalendarTime& created, platform::CalendarTime& accessed,
                       platform::CalendarTime& modified);

  // ---- Values (file_transfer.cpp). Counts are in bytes, and 0 for an unsuitable file or value.

  // At the end of the file the line is empty.
  ZAMError ReadLineToObject(RTMObject& target) override;
  size_t WriteLineFromObject(RTMObject& value);
  size_t ReadToObject(RTMObject& target, int32_t size);
  // Whether ReadLineToObject(), or ReadToObject() of `size` bytes, would not wait for bytes that
  // are still to come (from a pipe or a download), after waiting up to `milliseconds` for that.
  bool WaitUntilReadable(std::optional<int32_t> size, uint32_t milliseconds);
  size_t WriteFromObject(RTMObject& value, int32_t size);

  ZAMError WriteObjectDump(RTMObject& object, RTMContext& context);
  ZAMError WriteContextDump(RTMContext& context);

  // ---- Saved games (file_saved_games.cpp; the format is in save_file.h). Writers leave the
  // position behind what they wrote; readers leave it where it was.

  // A width or height of 0 keeps the picture's own size.
  ZAMError SaveThumbnailImage(PictureSource& sprite, int32_t width, int32_t height);
  ZAMError SaveObject(RTMObject& object, RTMObject* title, RTMContext& context);
  ZAMError SaveContext(RTMObject* title, RTMContext& context);
  // `title` is null for a save without one.
  ZAMError LoadContextTitle(ValuePtr& title, RTMContext& context);
  ZAMError LoadObject(ValuePtr& object, RTMContext& context);
  // Closes this File, and may well destroy it.
  ZAMError LoadContext(RTMContext& context);

  // ---- Downloads (file_downloads.cpp). These look at the base file; lengths are -1 if unknown.
  // A save holds none of a body that is still arriving, so a download running at the save comes
  // back closed and failed.

  int64_t GetCurrentDownloaded() const;
  int64_t GetDownloadingFileLength() const;
  bool IsFileDownloaded() const;
  bool IsFileDownloadFailed() const;
  // Whether the base file is a download, which a save cannot hold: a load brings it back failed.
  bool HoldsDownload() const;
  void CancelFileDownloading();

  // ---- RTMObject.

  std::u16string_view GetTypeName() const override { return kTypeName; }
  ScriptFile* AsScriptFile() override { return this; }
  int64_t GetFilePosition() override { return GetPosition(); }

  ValuePtr Duplicate() override;
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;
  ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) override;
  ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) override;
  ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                   RTMObject& other) override;
  // True while there is more to read.
  ZAMError ToBoolean(int32_t& truth) override;
  ZAMError SizeOf(int64_t& size) override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  // Succeeds, and stays closed, when the file can no longer be opened.
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

 private:
  bool CanRead() const { return (mode_ & kFileRead) != 0; }
  bool CanWrite() const { return (mode_ & kFileWrite) != 0; }
  // Fails for null.
  ZAMError SetBaseFile(std::unique_ptr<ZAMFileObject> file, ZAMFileOpenFlags mode,
                       std::u16string_view name = {});
  // False as for CloseFile().
  bool PopFile();
  TOVAKArchive* CurrentArchive() const;

  size_t ReadString(RTMString& target, int32_t size);
  size_t WriteString(std::u16string_view text, int32_t size);
  size_t CopyTo(RTMFile& target, uint32_t size);

  std::vector<std::unique_ptr<ZAMFileObject>> files_;  // Each reads through the one before it.
  PushbackFile current_;                               // Over the last of them.
  RTMString name_;  // As the script gave it. Empty for a file that cannot be opened again.
  ZAMFileOpenFlags mode_ = 0;
  ZAMTextEncoding encoding_ = ZAMTextEncoding::kShiftJIS;
  bool download_cut_by_save_ = false;  // Since the load, until the File opens anything.
  // A request whose answer OpenURL() gave up waiting for, with the URL and the local name.
  std::unique_ptr<EInternetHttpFile> awaited_download_;
  std::u16string awaited_url_;
  std::u16string awaited_local_name_;
};

}  // namespace pimora
