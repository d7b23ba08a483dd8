// A file on disk, or one of the process's standard streams. Nothing is buffered, so a write that
// is reported as done has reached the system. The share bits of the mode are kept, not enforced.
//
// Opened to create and write over a file that is there, it writes a hidden draft beside it (see
// platform::ReplacementFile), which takes the old file's place when the last of this file and its
// duplicates is closed. Until then everyone else who opens the name finds the old file. A write
// that fails, a crash, or AbandonPendingReplacements() leaves the old file as it was. With
// kFileNamedWhenFinished a free name gets a draft too, and stays free until FinishReplacing().
#pragma once

#include <memory>
#include <string>

#include "base/io/file_object.h"
#include "platform/files/files.h"

namespace pimora {

class ERawFile : public ZAMFileObject {
  ZAM_CLASS(ERawFile, ZAMFileObject);

  // Mode 0 only tests that the file exists.
  ZAMError Open(std::u16string_view path, ZAMFileOpenFlags mode);

  // The same for a CP932 path.
  ZAMError Open(std::string_view path, ZAMFileOpenFlags mode);

  // Takes over a file that is already open, and so has no path.
  ZAMError OpenHandle(platform::File handle, ZAMFileOpenFlags mode);

  ~ERawFile() override { Close(); }

  // False when something written earlier turns out to be lost, and then a file that this one was
  // to replace stays as it was. Of copies that close at once, the last to close reports on that.
  bool Close();

  // For a file that writes a draft: lets the draft take the old file's place now, when all of it
  // has been written, and goes on writing in place; or gives it up, so that the old file stays
  // whatever comes. False when what was written could not be kept.
  bool FinishReplacing();
  void AbandonReplacing();
  // The same, and a file that this one created under a name that was free is removed.
  void AbandonWriting();

  bool IsOpen() const { return handle_.IsOpen(); }
  platform::File& GetHandle() { return handle_; }

  const std::u16string& GetFilePath() const { return path_; }
  std::u16string_view GetFileName() const;

  // Any of the three may be null. The creation time cannot be set and is ignored.
  ZAMError GetFileTime(platform::CalendarTime* created, platform::CalendarTime* accessed,
                       platform::CalendarTime* modified);
  ZAMError SetFileTime(const platform::CalendarTime* created,
                       const platform::CalendarTime* accessed,
                       const platform::CalendarTime* modified);

  // The duplicate of a disk file starts at position 0.
  std::unique_ptr<ZAMFileObject> Duplicate() override;
  size_t Read(void* buffer, size_t size) override;
  // A read from a pipe gives what is there, so it waits only until a byte comes.
  bool WaitUntilReadable(size_t /*size*/, uint32_t milliseconds) override {
    return handle_.WaitReadable(milliseconds);
  }
  size_t Write(const void* buffer, size_t size) override;
  uint64_t GetLargeLength() override;
  uint64_t GetLargePosition() override;

  // A seek to before the beginning leaves the position alone and gives 0.
  uint64_t LargeSeek(int64_t offset, SeekOrigin origin = SeekOrigin::kBegin) override;
  ZAMError SetEndOfFile() override;
  std::unique_ptr<ZAMFileObject> OpenRelatedFile(std::u16string_view name,
                                                 ZAMFileOpenFlags mode) override;

 private:
  struct Draft;
  // A handle on a new file for `path`, and the draft when the new file is one.
  static platform::File Replace(std::u16string_view path, ZAMFileOpenFlags mode,
                                std::shared_ptr<Draft>& draft);

  platform::File handle_;
  std::u16string path_;           // Absolute.
  std::shared_ptr<Draft> draft_;  // Shared with the duplicates, when this writes a draft.
  bool created_ = false;          // Under a name that was free, until finished or given up.
};

// Gives up every draft that is open now, so that the files they were to replace stay as they were,
// as a crash would leave them: for a run that ends with an error. Files opened later write drafts
// as before.
void AbandonPendingReplacements();

// Null on failure.
std::unique_ptr<ERawFile> OpenRawFile(std::u16string_view path, ZAMFileOpenFlags mode);

}  // namespace pimora
