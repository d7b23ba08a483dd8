// Every byte the engine reads or writes passes through this interface: disk files, memory,
// container records, archive entries and downloads all implement it.
//
// Each operation is atomic on its own. A caller that needs a seek and a read to stay together holds
// the file's recursive lock around both: `std::scoped_lock lock(file)`.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/error.h"
#include "base/object.h"

namespace pimora {

// Scripts and saved games hold these values.
using ZAMFileOpenFlags = uint32_t;
inline constexpr ZAMFileOpenFlags kFileCreate = 0x01;  // Replaces an existing file.
inline constexpr ZAMFileOpenFlags kFileRead = 0x02;
inline constexpr ZAMFileOpenFlags kFileWrite = 0x04;
inline constexpr ZAMFileOpenFlags kFileShareRead = 0x10;
inline constexpr ZAMFileOpenFlags kFileShareWrite = 0x20;
// The engine's own, never a script's: with kFileCreate, a file made under a free name gets that
// name only when it is finished (ERawFile::FinishReplacing), so that a crash leaves the name free.
inline constexpr ZAMFileOpenFlags kFileNamedWhenFinished = 0x1000;

inline constexpr ZAMFileOpenFlags kOpenForReading = kFileRead | kFileShareRead;
inline constexpr ZAMFileOpenFlags kOpenForWriting = kFileCreate | kFileWrite;
inline constexpr ZAMFileOpenFlags kOpenForUpdate = kFileRead | kFileWrite;
inline constexpr ZAMFileOpenFlags kCreateForUpdate = kFileCreate | kFileRead | kFileWrite;

enum class SeekOrigin { kBegin = 0, kCurrent = 1, kEnd = 2 };

class ZAMFileObject : public ZAMObject {
  ZAM_CLASS(ZAMFileObject, ZAMObject);

  ZAMFileObject() = default;
  ZAMFileObject(const ZAMFileObject&) = delete;
  ZAMFileObject& operator=(const ZAMFileObject&) = delete;

  // An independent file over the same data, or null.
  virtual std::unique_ptr<ZAMFileObject> Duplicate() = 0;

  // Both give the number of bytes moved. Only a read that gives 0 means the end (or an error).
  virtual size_t Read(void* buffer, size_t size) = 0;
  // Whether a Read() of `size` bytes would not wait for them, after waiting up to `milliseconds`
  // for that. A file whose reads never wait says so at once.
  virtual bool WaitUntilReadable(size_t /*size*/, uint32_t /*milliseconds*/) { return true; }
  [[nodiscard]] virtual size_t Write(const void* buffer, size_t size) = 0;

  // Files implement the 64-bit forms only; the 32-bit ones below are their low halves.
  virtual uint64_t GetLargeLength() = 0;
  virtual uint64_t LargeSeek(int64_t offset, SeekOrigin origin = SeekOrigin::kBegin) = 0;
  virtual uint64_t GetLargePosition() = 0;

  // Cuts the file at the position.
  virtual ZAMError SetEndOfFile() { return zamErrGeneral; }

  // Opens a file beside this one: in the same directory or the same archive.
  virtual std::unique_ptr<ZAMFileObject> OpenRelatedFile(std::u16string_view name,
                                                         ZAMFileOpenFlags mode) {
    return parent_ ? parent_->OpenRelatedFile(name, mode) : nullptr;
  }

  uint32_t GetLength() { return static_cast<uint32_t>(GetLargeLength()); }
  uint32_t GetPosition() { return static_cast<uint32_t>(GetLargePosition()); }
  uint32_t Seek(int32_t offset, SeekOrigin origin = SeekOrigin::kBegin) {
    return static_cast<uint32_t>(LargeSeek(offset, origin));
  }

  // Reads until `size` bytes have come or the file ends, and gives the count.
  size_t ReadFully(void* buffer, size_t size);
  [[nodiscard]] bool ReadExactly(void* buffer, size_t size) {
    return ReadFully(buffer, size) == size;
  }
  [[nodiscard]] bool WriteExactly(const void* buffer, size_t size) {
    return size == 0 || Write(buffer, size) == size;
  }

  // What lies between the position and the reported length.
  uint64_t GetRemainingLength();

  ZAMFileOpenFlags GetMode() const { return mode_.load(std::memory_order_relaxed); }

  // The file this one was opened from. It is borrowed.
  ZAMFileObject* GetParent() const { return parent_; }
  void SetParent(ZAMFileObject* parent) { parent_ = parent; }

  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }
  void lock() { Lock(); }
  void unlock() { Unlock(); }

 protected:
  // Where a seek lands, before any upper limit: never below 0, and saturating instead of wrapping.
  static uint64_t ResolveSeek(int64_t offset, SeekOrigin origin, uint64_t position,
                              uint64_t length);

  // A download's own thread changes it when the download ends, while a script may be reading it.
  std::atomic<ZAMFileOpenFlags> mode_ = 0;

 private:
  std::recursive_mutex lock_;
  ZAMFileObject* parent_ = nullptr;
};

}  // namespace pimora
