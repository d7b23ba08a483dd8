/*
 * Serves reads from a borrowed file out of a buffer of bytes taken from it earlier, with
 * `consumed_` marking how many of them are used up. While bytes are unread, the file itself stands
 * that far past the reader, so GetLargePosition() subtracts them, and writing, seeking, truncating
 * and duplicating first call GiveBack(). ReadLine(), Read() and IsAtEnd() begin with
 * DropStaleBytes(), before they look at the buffer.
 */
#include "host/system/files/pushback_file.h"

#include <algorithm>
#include <utility>

#include "base/io/raw_file.h"
#include "base/io/sync_stream_file.h"
#include "platform/threads/wait.h"

namespace pimora {
namespace {

constexpr size_t kReadAheadSize = 16 * 1024;
// What a line of a file that can seek is looked for in first; a longer line takes reads that grow
// to the full size. Each line costs one read, which is all that the bytes after it are used for.
constexpr size_t kFirstLineReadSize = 256;
// Without a lease, a long line in a seekable file takes reads of 256, 1024, 4096 and then 16384
// bytes.
constexpr size_t kLineReadGrowth = 4;
// A read from a download waits until all of it has arrived.
constexpr size_t kDownloadReadAheadSize = 64;
// A longer line comes in pieces, so that an endless device cannot use up the memory.
constexpr size_t kMaxLineSize = size_t{1} << 28;

// The first line feed at or after `from`, which is a multiple of the unit.
size_t FindLineFeed(std::string_view bytes, size_t from, size_t unit_size) {
  const std::string_view line_feed("\n\0", unit_size);
  // A match must start on a unit boundary. With two-byte units, the bytes 41 0A 00 30 hold 0A 00
  // at offset 1, across two characters, and that match is passed over.
  size_t found = bytes.find(line_feed, from);
  while (found != bytes.npos && found % unit_size != 0) found = bytes.find(line_feed, found + 1);
  return found;
}

}  // namespace

// Bytes still unread from the previous file are dropped, not given back. The new file counts as
// seekable until GiveBack() fails on it.
void PushbackFile::Attach(ZAMFileObject* file) {
  file_ = file;
  mode_ = file ? file->GetMode() : 0;
  ahead_.Clear();
  consumed_ = 0;
  seekable_ = true;
  more_after_line_ = false;
  lease_.Release();
  lease_tried_ = false;
  leased_ = false;
}

bool PushbackFile::GiveBack() {
  more_after_line_ = false;
  const size_t count = Unread().size();
  if (count == 0) return true;
  const uint64_t position = file_->GetLargePosition();
  // The unsigned subtraction below would wrap if the file reports less than the unread count.
  if (position < count) return false;
  file_->LargeSeek(static_cast<int64_t>(position - count));
  // The count is not zero here, so a seek that worked must have changed the position.
  if (file_->GetLargePosition() == position) return false;
  consumed_ += count;
  return true;
}

void PushbackFile::PutBackIfSeekable() {
  if (seekable_ && !GiveBack()) seekable_ = false;
}

// Runs once per Attach(): the flag is set first, so a refused or broken lease is not asked for
// again.
void PushbackFile::TryLease() {
  lease_tried_ = true;
  auto* disk_file = CastTo<ERawFile>(file_);
  leased_ =
      disk_file && !(disk_file->GetMode() & kFileWrite) && lease_.Take(disk_file->GetHandle());
}

void PushbackFile::DropStaleBytes() {
  if (!leased_ || lease_.Holds()) return;
  leased_ = false;
  lease_.Release();
  PutBackIfSeekable();
}

std::string_view PushbackFile::ReadLine(size_t unit_size) {
  DropStaleBytes();
  if (!lease_tried_) TryLease();
  more_after_line_ = false;
  size_t searched = 0;
  size_t end = FindLineFeed(Unread(), searched, unit_size);
  size_t read_size = seekable_ && !leased_ ? kFirstLineReadSize : kReadAheadSize;
  while (end == std::string_view::npos) {
    // Rounded down to whole units: with 5 bytes in hand and two-byte units the search resumes at
    // 4, so a character that had only half arrived is looked at again.
    searched = Unread().size() / unit_size * unit_size;
    if (searched >= kMaxLineSize || !ReadAhead(read_size)) break;
    end = FindLineFeed(Unread(), searched, unit_size);
    read_size = std::min(read_size * kLineReadGrowth, kReadAheadSize);
  }

  const bool has_line_feed = end != std::string_view::npos;
  std::string_view line = Unread().substr(0, has_line_feed ? end : searched);
  // At the end of a file without a line feed, 5 bytes in two-byte units give a line of 4, yet all
  // 5 count as read. A stray half left unread would keep IsAtEnd() false.
  consumed_ += has_line_feed ? end + unit_size : Unread().size();
  if (line.ends_with(std::string_view("\r\0", unit_size))) line.remove_suffix(unit_size);
  if (leased_) return line;
  // The line stays readable: putting back only moves the file and marks the rest as read.
  const bool more = !Unread().empty();
  PutBackIfSeekable();
  // Set after putting back, because GiveBack() clears it.
  more_after_line_ = more && seekable_;
  return line;
}

bool PushbackFile::IsAtEnd() {
  DropStaleBytes();
  if (!Unread().empty() || more_after_line_) return false;
  if (file_->GetLargePosition() < file_->GetLargeLength()) return false;
  // A file not opened for reading cannot be probed, so its position alone decides.
  if (!(mode_ & kFileRead)) return true;
  const bool at_end = !ReadAhead(kReadAheadSize);
  if (!leased_) PutBackIfSeekable();
  return at_end;
}

std::unique_ptr<ZAMFileObject> PushbackFile::Duplicate() {
  GiveBack();
  return file_->Duplicate();
}

// With 10 bytes in hand and 100 wanted, 10 are copied and the other 90 are read straight into the
// caller's buffer.
size_t PushbackFile::Read(void* buffer, size_t size) {
  DropStaleBytes();
  more_after_line_ = false;
  const size_t count = Unread().copy(static_cast<char*>(buffer), size);
  consumed_ += count;
  if (count == size) return count;
  return count + file_->ReadFully(static_cast<char*>(buffer) + count, size - count);
}

bool PushbackFile::WaitUntilReadable(size_t size, uint32_t milliseconds) {
  if (IsStream()) return GatherUntil(milliseconds, [&] { return Unread().size() >= size; });
  const size_t unread = Unread().size();
  return unread >= size || file_->WaitUntilReadable(size - unread, milliseconds);
}

bool PushbackFile::WaitUntilLineReadable(size_t unit_size, uint32_t milliseconds) {
  if (IsStream()) {
    size_t searched = 0;
    return GatherUntil(milliseconds, [&] {
      const std::string_view unread = Unread();
      if (unread.size() >= kMaxLineSize) return true;
      if (FindLineFeed(unread, searched, unit_size) != std::string_view::npos) return true;
      // Kept between rounds, so each one scans only what has newly come.
      searched = unread.size() / unit_size * unit_size;
      return false;
    });
  }
  if (FindLineFeed(Unread(), 0, unit_size) != std::string_view::npos) return true;
  return file_->WaitUntilReadable(kDownloadReadAheadSize, milliseconds);
}

bool PushbackFile::IsStream() {
  auto* raw_file = CastTo<ERawFile>(file_);
  return raw_file && raw_file->GetHandle().ReadsMayWait();
}

template <class Enough>
bool PushbackFile::GatherUntil(uint32_t milliseconds, Enough enough) {
  const platform::Deadline deadline(milliseconds);
  while (!enough()) {
    // One deadline covers all rounds, so each wait gets only the time that is left.
    if (!file_->WaitUntilReadable(1, deadline.Remaining())) return false;
    if (!ReadAhead(kReadAheadSize)) return true;
  }
  return true;
}

size_t PushbackFile::Write(const void* buffer, size_t size) {
  // The bytes must land where the reader stands, not after what was read ahead. A file that cannot
  // seek is written to all the same.
  GiveBack();
  return file_->Write(buffer, size);
}

uint64_t PushbackFile::GetLargePosition() {
  const uint64_t position = file_->GetLargePosition();
  return position - std::min<uint64_t>(position, Unread().size());
}

// An offset from the current position is only right once the file stands where the reader does. If
// it cannot be put back, nothing moves and the old position is returned.
uint64_t PushbackFile::LargeSeek(int64_t offset, SeekOrigin origin) {
  return GiveBack() ? file_->LargeSeek(offset, origin) : GetLargePosition();
}

ZAMError PushbackFile::SetEndOfFile() { return GiveBack() ? file_->SetEndOfFile() : zamErrGeneral; }

std::string_view PushbackFile::Unread() const {
  const EStreamBuffer::EView bytes = ahead_.GetReadBuffer().subspan(consumed_);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool PushbackFile::ReadAhead(size_t size) {
  // This is what ends the life of the last line's view. `consumed_` becomes 0 in the same step,
  // since it counts from the start of what remains.
  ahead_.ConsumeReadBuffer(std::exchange(consumed_, 0));
  if (CastTo<ESyncStreamFile>(file_)) size = kDownloadReadAheadSize;
  const size_t count = file_->Read(ahead_.GetWriteBuffer(size), size);
  ahead_.CommitWriteBuffer(count);
  return count > 0;
}

}  // namespace pimora
