// A file seen through a push-back buffer, so that it can be read by lines even where it cannot
// seek: a pipe, or an archive entry that is decoded as it is read.
//
// Only ReadLine() and IsAtEnd() read ahead. Everything else behaves as if they had not.
#pragma once

#include <string_view>

#include "base/io/file_object.h"
#include "base/io/stream_buffer.h"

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

  std::unique_ptr<ZAMFileObject> Duplicate() override;
  size_t Read(void* buffer, size_t size) override;
  size_t Write(const void* buffer, size_t size) override;
  uint64_t GetLargeLength() override { return file_->GetLargeLength(); }
  uint64_t GetLargePosition() override;
  uint64_t LargeSeek(int64_t offset, SeekOrigin origin = SeekOrigin::kBegin) override;
  ZAMError SetEndOfFile() override;

 private:
  std::string_view Unread() const;
  // Adds to the unread bytes. False at the end of the file.
  bool ReadAhead();

  ZAMFileObject* file_ = nullptr;
  EStreamBuffer ahead_;
  size_t consumed_ = 0;  // Of `ahead_`. They are dropped late, to keep the last line readable.
};

}  // namespace pimora
