// The control connection of one passive FTP transfer. The dialogue runs on the calling thread, and
// the time-out applies to each of its steps.
//
// Results: zamErrGeneral for a refusal or a bad reply, zamErrAborted when the connection closed
// while connecting, zamErrTimeout when it was not made or no reply came.
#pragma once

#include "net/socket/socket.h"

namespace pimora {

struct FtpLogin {
  std::optional<std::string> user;  // Nothing: the URL's, or else "anonymous".
  std::string password;
};

class EFtpConnection : public ESocket {
  ZAM_CLASS(EFtpConnection, ZAMObject, ESocket);

  static constexpr uint16_t kDefaultPort = 21;

  // A URL never names the port.
  explicit EFtpConnection(uint16_t port = kDefaultPort) : port_(port) {}

  // Each logs in, connects `data` and starts the transfer.
  ZAMError Retrieve(ESocket& data, std::string_view url, const FtpLogin& login, uint32_t timeout);
  ZAMError List(ESocket& data, std::string_view url, const FtpLogin& login, uint32_t timeout);
  ZAMError Store(ESocket& data, std::string_view url, const FtpLogin& login, uint32_t timeout);

  // The server's verdict on the transfer, which it gives once the data connection has closed.
  ZAMError FinishTransfer(uint32_t timeout);
  // The same without waiting: nothing while the verdict has not arrived.
  std::optional<ZAMError> GivenVerdict();

  // What the reply to Retrieve() named, or 0.
  uint64_t GetAnnouncedSize() const { return announced_size_; }

  // ---- The steps.

  ZAMError ConnectControl(std::string_view host, uint16_t port, uint32_t timeout);
  ZAMError Login(std::string_view user, std::string_view password, uint32_t timeout);
  ZAMError EnterPassiveMode(ESocket& data, uint32_t timeout);
  ZAMError PrepareTransfer(ESocket& data, std::string_view host, const FtpLogin& login,
                           uint32_t timeout);

  // `reply` gets all lines of the answer. A command with a line break in it is refused.
  ZAMError SendCommand(std::string_view command, std::string& reply, uint32_t timeout);

 private:
  enum class Transfer { kRetrieve, kList, kStore };

  ZAMError BeginTransfer(Transfer transfer, ESocket& data, std::string_view url, FtpLogin login,
                         uint32_t timeout);
  // A reply cut off by the time limit is taken up again by the next call.
  ZAMError ReadReply(std::string& reply, uint32_t timeout);

  uint16_t port_;
  std::string partial_reply_;  // The lines so far of a reply of several lines.
  uint64_t announced_size_ = 0;
  std::optional<ZAMError> verdict_ = zamErrGeneral;  // Nothing while it is still to come.
};

}  // namespace pimora
