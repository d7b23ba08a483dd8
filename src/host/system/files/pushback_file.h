// A file seen through a push-back buffer, so that it can be read by lines even where it cannot
// seek: a pipe, or an archive entry that is decoded as it is read.
//
// Only ReadLine() and IsAtEnd() read ahead. Everything else behaves as if they had not. Bytes that
// the file may no longer hold are never served: a disk file is read ahead only while a lease shows
// that nobody has opened it to write since, and any other file that can seek is put back just after
// each line, so that the next read goes to the file and sees what another File or process has
// written meanwhile. Only a file that cannot seek, such as a pipe, keeps bytes in hand.
#pragma once

#include <string_view>

#include "base/io/file_object.h"
#include "base/io/stream_buffer.h"
#include "platform/files/read_lease.h"

namespace pimora {

class PushbackFile final : public ZAMFileObject {
  ZAM_CLASS(PushbackFile, ZAMFileObject);

  // The file is borrowed. Null detaches, and then only Attach() may be called.
  void Attach(ZAMFileObject* file);

  // Puts the file where its reader stands, for code that is about to use it directly. False when it
  // cannot seek, and so stays ahead.
  bool GiveBack();

  // The bytes before the next line feed, without a carriage return at their end. Both are
  // little-endian characters of `unit_size` bytes. The view lasts until the next call.
  std::string_view ReadLine(size_t unit_size);

  // A pipe has no length, so this may have to wait for its next byte.
  bool IsAtEnd();

  // Whether ReadLine() would not wait for its first bytes, after waiting up to `milliseconds` for
  // them. A line that is longer than those may still wait for the rest.
  bool WaitUntilLineReadable(size_t unit_size, uint32_t milliseconds);

  std::unique_ptr<ZAMFileObject> Duplicate() override;
  size_t Read(void* buffer, size_t size) override;
  bool WaitUntilReadable(size_t size, uint32_t milliseconds) override;
  size_t Write(const void* buffer, size_t size) override;
  uint64_t GetLargeLength() override { return file_->GetLargeLength(); }
  uint64_t GetLargePosition() override;
  uint64_t LargeSeek(int64_t offset, SeekOrigin origin = SeekOrigin::kBegin) override;
  ZAMError SetEndOfFile() override;

 private:
  std::string_view Unread() const;
  // Adds up to `size` bytes to the unread ones. False at the end of the file.
  bool ReadAhead(size_t size);
  // GiveBack() for a file that can seek.
  void PutBackIfSeekable();
  // A disk file opened for reading alone is read ahead under a lease, where one can be had.
  void TryLease();
  // Puts the bytes in hand back when the lease has been broken, and reads by lines from then on.
  void DropStaleBytes();
  // A pipe's reads give what has come, and a line or a block may come in pieces.
  bool IsStream();
  // For such a file: gathers what comes, a read at a time, until `enough` says that the read to be
  // made would not wait, the end has come, or the time is up (false). What was gathered stays in
  // hand for the next call, so a wait made in slices loses nothing between them.
  template <class Enough>
  bool GatherUntil(uint32_t milliseconds, Enough enough);

  ZAMFileObject* file_ = nullptr;
  EStreamBuffer ahead_;
  size_t consumed_ = 0;   // Of `ahead_`. They are dropped late, to keep the last line readable.
  bool seekable_ = true;  // Until a seek back has failed.
  platform::ReadLease lease_;
  bool lease_tried_ = false;
  bool leased_ = false;  // Until the lease is broken.
  // The last line was followed by more bytes, so the end need not be asked for.
  bool more_after_line_ = false;
};

}  // namespace pimora
