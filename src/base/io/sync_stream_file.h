// A file that one thread fills while others read it, as a download is. Reads and seeks wait for
// the bytes they need, or for the producer to end the stream.
//
// With a spill file only the page being filled and the page being read are in memory, and once the
// stream has ended the spill file is a complete copy. A page that cannot be spilled stays in
// memory.
//
// Waiting is done under a lock of its own, so a reader that holds the file's public lock does not
// keep the producer out.
#pragma once

#include <condition_variable>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "base/io/file_object.h"

namespace pimora {

class ESyncStreamFile : public ZAMFileObject {
  ZAM_CLASS(ESyncStreamFile, ZAMFileObject);

  static constexpr size_t kPageSize = 16 * 1024;

  // Starts afresh. The spill file is borrowed, and must be readable as well as writable.
  void BeginStream(std::optional<uint64_t> expected_length = {}, ZAMFileObject* spill = nullptr);
  void EndStream();

  bool HasEnded();
  uint64_t GetWrittenLength();

  // Whether some page could not be written, which leaves the spill file an incomplete copy.
  bool HasSpillFailed();

  // Gives fewer than `size` bytes when the stream ends or the time is up. A negative time-out is
  // no limit.
  size_t ReadWithTimeout(void* buffer, size_t size, bool no_wait, int32_t timeout_milliseconds);

  // A memory file with what has arrived, at the same position.
  std::unique_ptr<ZAMFileObject> Duplicate() override;
  size_t Read(void* buffer, size_t size) override {
    return ReadWithTimeout(buffer, size, false, -1);
  }
  bool WaitUntilReadable(size_t size, uint32_t milliseconds) override;
  size_t Write(const void* buffer, size_t size) override;

  // The announced length while there is one, else what has arrived.
  uint64_t GetLargeLength() override;
  uint64_t GetLargePosition() override;

  // Stays where it is when the stream ends before the target.
  uint64_t LargeSeek(int64_t offset, SeekOrigin origin = SeekOrigin::kBegin) override;
  ZAMError SetEndOfFile() override;

 private:
  using Page = std::vector<uint8_t>;

  bool Spill(uint64_t index);

  // The bytes that have arrived from `position` to the end of its page; empty when they are lost.
  std::span<const uint8_t> BytesAt(uint64_t position);

  std::mutex mutex_;  // Taken before the spill file's lock.
  std::condition_variable progress_;
  std::map<uint64_t, Page> unspilled_pages_;  // By index.
  Page reader_page_;
  std::optional<uint64_t> reader_page_index_;
  ZAMFileObject* spill_ = nullptr;
  std::optional<uint64_t> expected_length_;
  uint64_t position_ = 0;
  uint64_t written_ = 0;
  bool ended_ = false;
  bool spill_failed_ = false;
};

}  // namespace pimora
