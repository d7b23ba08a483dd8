// A page cache over another file, or over nothing, which makes it a sparse file in memory.
//
// Pages load on demand. With a limit, the least recently used one makes room, and clean pages go
// before dirty ones. Changes reach the file on eviction, on Flush() and when the buffer lets go of
// the file. Not locked.
#pragma once

#include <map>
#include <span>
#include <vector>

#include "base/io/file_object.h"

namespace pimora {

class EFileMappedBuffer : public ZAMFileObject {
  ZAM_CLASS(EFileMappedBuffer, ZAMFileObject);

  static constexpr size_t kPageSize = 256 * 1024;

  EFileMappedBuffer() { mode_ = kOpenForUpdate; }
  ~EFileMappedBuffer() override { Flush().Ignore(); }

  // The file is borrowed. A limit of 0 keeps every page. Both fail when changes to the previous
  // file could not be written.
  ZAMError Attach(ZAMFileObject* file, size_t limit_in_bytes = 0);
  ZAMError Clear() { return Attach(nullptr); }

  ZAMError Flush();

  // One view may be open at a time; it lasts until Unlock(), CancelLock() or any other access.
  // A view inside one page is that page's memory, any other a copy. Reading stops at the length.
  std::span<const uint8_t> LockRead(uint64_t position, size_t size);
  std::span<uint8_t> LockWrite(uint64_t position, size_t size);
  ZAMError Unlock(size_t bytes_used);
  void CancelLock();
  using ZAMFileObject::Unlock;

  std::unique_ptr<ZAMFileObject> Duplicate() override;
  size_t Read(void* buffer, size_t size) override;
  size_t Write(const void* buffer, size_t size) override;
  uint64_t GetLargeLength() override { return length_; }
  uint64_t GetLargePosition() override { return position_; }
  uint64_t LargeSeek(int64_t offset, SeekOrigin origin = SeekOrigin::kBegin) override;
  ZAMError SetEndOfFile() override;

 private:
  struct Page {
    std::vector<uint8_t> bytes;
    uint64_t last_use = 0;
    bool dirty = false;
  };
  enum class WriteView { kNone, kInPage, kCopied };

  // From `position` to the end of its page; empty when no room could be made for the page.
  std::span<uint8_t> Access(uint64_t position, bool for_writing);
  bool EvictPage();
  bool WriteBack(uint64_t index, Page& page);
  size_t ReadAt(uint64_t position, std::span<uint8_t> buffer);
  size_t WriteAt(uint64_t position, std::span<const uint8_t> bytes);

  std::map<uint64_t, Page> pages_;  // The resident ones, by index.
  size_t page_limit_ = 0;
  uint64_t use_counter_ = 0;
  ZAMFileObject* file_ = nullptr;
  uint64_t position_ = 0;
  uint64_t length_ = 0;

  WriteView write_view_ = WriteView::kNone;
  uint64_t view_position_ = 0;
  size_t view_size_ = 0;
  std::vector<uint8_t> staging_;
};

}  // namespace pimora
