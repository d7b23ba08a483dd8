// Presents a file object, which it borrows, to the platform's media library.
#pragma once

#include "base/io/file_object.h"
#include "platform/codecs/media.h"

namespace pimora {

class FileMediaStream : public platform::MediaStream {
 public:
  explicit FileMediaStream(ZAMFileObject& file) : file_(file) {}

  size_t Read(void* buffer, size_t size) override { return file_.Read(buffer, size); }
  bool Write(const void* buffer, size_t size) override { return file_.WriteExactly(buffer, size); }
  bool SeekTo(uint64_t position) override {
    return file_.LargeSeek(static_cast<int64_t>(position)) == position;
  }
  uint64_t Length() override { return file_.GetLargeLength(); }

 private:
  ZAMFileObject& file_;
};

}  // namespace pimora
