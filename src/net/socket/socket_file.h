// A connection as a file without length or position. Reads and writes wait without limit.
#pragma once

#include "base/io/file_object.h"
#include "net/socket/socket.h"

namespace pimora {

class ESocketFile : public ZAMFileObject {
  ZAM_CLASS(ESocketFile, ZAMFileObject);

  ESocketFile() { mode_ = kOpenForUpdate; }

  ESocket& GetSocket() { return socket_; }

  std::unique_ptr<ZAMFileObject> Duplicate() override { return nullptr; }
  size_t Read(void* buffer, size_t size) override {
    return socket_.ReadWithTimeout(buffer, size, platform::kInfinite);
  }
  size_t Write(const void* buffer, size_t size) override {
    return socket_.WriteAndWait(buffer, size, platform::kInfinite);
  }
  uint64_t GetLargeLength() override { return 0; }
  uint64_t GetLargePosition() override { return 0; }
  uint64_t LargeSeek(int64_t, SeekOrigin) override { return 0; }
  ZAMError SetEndOfFile() override {
    socket_.Close();
    return zamErrSuccess;
  }

 private:
  ESocket socket_;
};

}  // namespace pimora
