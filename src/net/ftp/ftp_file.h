// An "ftp://" URL as a file: a download or a listing that is read while it arrives, or an upload.
#pragma once

#include <atomic>

#include "base/io/raw_file.h"
#include "base/io/sync_stream_file.h"
#include "net/ftp/ftp_connection.h"

namespace pimora {

class ESyncFtpFile : public ESyncStreamFile {
  ZAM_CLASS(ESyncFtpFile, ESyncStreamFile);

  explicit ESyncFtpFile(uint16_t port = EFtpConnection::kDefaultPort) : port_(port) {}
  ~ESyncFtpFile() override { Close(); }

  // Results are those of EFtpConnection.
  ZAMError Open(std::string_view url, const FtpLogin& login, uint32_t timeout);
  ZAMError OpenList(std::string_view url, const FtpLogin& login, uint32_t timeout);
  ZAMError OpenStore(std::string_view url, const FtpLogin& login, uint32_t timeout);

  // Abandons the transfer. What has arrived can still be read.
  void Close();

  // Whether the transfer is known to have failed: cut short, broken, or disowned by the server if
  // it has said so yet. Never waits, since a script may ask while it draws each frame.
  bool HasFailed();

  size_t Read(void* buffer, size_t size) override;
  size_t Write(const void* buffer, size_t size) override;

  // The size that the server announced, or 0; what arrived, once the download has ended.
  uint64_t GetLargeLength() override;

  // Ends the transfer, and fails unless the server confirms that it was complete.
  ZAMError SetEndOfFile() override;

 private:
  class DataSocket : public ESocket {
   public:
    explicit DataSocket(ESyncStreamFile& stream) : stream_(stream) {}
    ~DataSocket() override { Close(); }

   private:
    void OnReceive(int error) override;
    void OnClose(int error) override;
    void MoveIntoStream();

    ESyncStreamFile& stream_;
  };

  using Start = decltype(&EFtpConnection::Retrieve);
  ZAMError OpenTransfer(Start start, std::string_view url, const FtpLogin& login, uint32_t timeout);
  // Takes in what is known once the stream has ended, with the server's verdict if it came.
  void JudgeTransfer(std::optional<ZAMError> verdict);

  uint16_t port_;
  uint32_t timeout_ = 0;
  std::atomic<bool> failed_ = false;
  ERawFile spill_;
  DataSocket data_{*this};
  std::unique_ptr<EFtpConnection> control_;  // While a transfer is open.
};

}  // namespace pimora
