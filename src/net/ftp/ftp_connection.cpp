/*
 * Runs the FTP dialogue for one transfer. Retrieve(), List() and Store() share BeginTransfer(),
 * which parses the URL, has PrepareTransfer() connect, log in and open the passive data
 * connection, and then sends the transfer command. Every command waits for its reply in
 * ReadReply(), so replies stay in step with commands. Afterwards verdict_ is empty until the
 * server's closing reply is read, by FinishTransfer() with waiting or by GivenVerdict() without.
 */
#include "net/ftp/ftp_connection.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/text/characters.h"
#include "net/url.h"

namespace pimora {
namespace {

// The first digit of a reply.
constexpr char kPreliminary = '1';
constexpr char kCompleted = '2';
constexpr char kNeedsMore = '3';

constexpr size_t kCodeLength = 3;
constexpr size_t kReplySizeLimit = 1024 * 1024;

// "(h1,h2,h3,h4,p1,p2)", with white space anywhere.
std::optional<std::array<int, 6>> ParsePassiveReply(std::string_view reply) {
  const size_t opening = reply.find('(');
  if (!reply.starts_with("227") || opening == reply.npos) return std::nullopt;

  std::array<int, 6> numbers = {};
  size_t index = 0;
  for (const char character : reply.substr(opening + 1)) {
    const bool is_last = index + 1 == numbers.size();
    if (IsDecimalDigit(character)) {
      numbers[index] = numbers[index] * 10 + (character - '0');
      // Tested after each digit, so the number never grows past 2559 and cannot overflow.
      if (numbers[index] > UINT8_MAX) break;
    } else if (character == ',' && !is_last) {
      ++index;
    } else if (character == ')' && is_last) {
      return numbers;
    } else if (!IsWhiteSpace(character)) {
      break;
    }
  }
  return std::nullopt;
}

ZAMError ConnectAndWait(ESocket& socket, std::string_view host, uint16_t port, uint32_t timeout) {
  RETURN_IF_ERROR(socket.Create());
  // Other results, such as a connection still being made, are left for the wait to settle.
  if (socket.Connect(host, port) == zamErrGeneral) return zamErrGeneral;
  RETURN_IF_ERROR(socket.WaitConnected(timeout));
  return SuccessIf(!socket.HasBroken());
}

}  // namespace

ZAMError EFtpConnection::Retrieve(ESocket& data, std::string_view url, const FtpLogin& login,
                                  uint32_t timeout) {
  return BeginTransfer(Transfer::kRetrieve, data, url, login, timeout);
}

ZAMError EFtpConnection::List(ESocket& data, std::string_view url, const FtpLogin& login,
                              uint32_t timeout) {
  return BeginTransfer(Transfer::kList, data, url, login, timeout);
}

ZAMError EFtpConnection::Store(ESocket& data, std::string_view url, const FtpLogin& login,
                               uint32_t timeout) {
  return BeginTransfer(Transfer::kStore, data, url, login, timeout);
}

ZAMError EFtpConnection::FinishTransfer(uint32_t timeout) {
  // The first outcome is kept, even a time-out, so a second call answers without reading.
  if (!verdict_) {
    std::string reply;
    const ZAMError error = ReadReply(reply, timeout);
    verdict_ = error.Failed() ? error : SuccessIf(reply.starts_with(kCompleted));
  }
  return *verdict_;
}

std::optional<ZAMError> EFtpConnection::GivenVerdict() {
  if (verdict_) return verdict_;
  const bool closed = IsClosed();  // Before reading, since a closed socket has taken in everything.
  std::string reply;
  const ZAMError error = ReadReply(reply, 0);
  // A time-out means that no full reply is there yet. That stays open while the connection lives,
  // but if it was already closed before the read, no verdict can follow.
  if (error != zamErrTimeout) {
    verdict_ = error.Failed() ? error : SuccessIf(reply.starts_with(kCompleted));
  } else if (closed) {
    verdict_ = zamErrAborted;
  }
  return verdict_;
}

ZAMError EFtpConnection::ConnectControl(std::string_view host, uint16_t port, uint32_t timeout) {
  RETURN_IF_ERROR(ConnectAndWait(*this, host, port, timeout));
  std::string greeting;
  if (ReadReply(greeting, timeout).Failed()) {
    Close();
    return zamErrGeneral;
  }
  return SuccessIf(greeting.starts_with(kCompleted));
}

ZAMError EFtpConnection::Login(std::string_view user, std::string_view password, uint32_t timeout) {
  std::string reply;
  RETURN_IF_ERROR(SendCommand("USER " + std::string(user), reply, timeout));
  // A server may accept the user at once (230) or ask for a password (331). PASS is sent in both
  // cases, and its reply decides.
  if (!reply.starts_with(kCompleted) && !reply.starts_with(kNeedsMore)) return zamErrGeneral;
  RETURN_IF_ERROR(SendCommand("PASS " + std::string(password), reply, timeout));
  return SuccessIf(reply.starts_with(kCompleted));
}

ZAMError EFtpConnection::EnterPassiveMode(ESocket& data, uint32_t timeout) {
  std::string reply;
  if (SendCommand("PASV", reply, timeout).Failed()) return zamErrGeneral;
  const auto numbers = ParsePassiveReply(reply);
  const std::optional<platform::SocketAddress> server = GetPeerAddress();
  if (!numbers || !server) return zamErrGeneral;

  // The announced host is checked for form only: a server could aim it at any machine that this
  // one can reach, so the data goes to the server that holds the control connection.
  const int port_high = (*numbers)[4];
  // The port comes as two bytes, high one first: 19 and 137 give 19 * 256 + 137 = 5001.
  const int port_low = (*numbers)[5];
  return ConnectAndWait(data, platform::FormatHostAddress(server->host),
                        static_cast<uint16_t>(port_high << 8 | port_low), timeout);
}

ZAMError EFtpConnection::PrepareTransfer(ESocket& data, std::string_view host,
                                         const FtpLogin& login, uint32_t timeout) {
  RETURN_IF_ERROR(ConnectControl(host, port_, timeout));
  // BeginTransfer() always fills in a user; only a direct caller can skip the login.
  if (login.user) RETURN_IF_ERROR(Login(*login.user, login.password, timeout));
  // A refusal of these two commands does not stop the transfer, but their replies must still be
  // read, or the next command would take them for its own.
  std::string unexamined;
  RETURN_IF_ERROR(SendCommand("MODE S", unexamined, timeout));
  RETURN_IF_ERROR(SendCommand("TYPE I", unexamined, timeout));
  return EnterPassiveMode(data, timeout);
}

ZAMError EFtpConnection::SendCommand(std::string_view command, std::string& reply,
                                     uint32_t timeout) {
  // One command must be one line, or the server would see two commands and the replies would fall
  // out of step. Tested before trimming, so a break at the end is refused too.
  if (HasLineBreak(command)) return zamErrGeneral;
  // Trimming turns "LIST " with an empty path into plain "LIST".
  const std::string line = std::string(TrimEnd(command)) + "\r\n";
  Write(line.data(), line.size());
  return ReadReply(reply, timeout);
}

ZAMError EFtpConnection::BeginTransfer(Transfer transfer, ESocket& data, std::string_view url,
                                       FtpLogin login, uint32_t timeout) {
  // Stands until the server accepts the transfer command, so after an early return
  // FinishTransfer() reports failure without waiting for a reply.
  verdict_ = zamErrGeneral;
  FtpLocation location = ParseFtpURL(url);
  if (location.host.empty()) return zamErrGeneral;
  // A user given by the caller wins over the one in the URL. User and password are replaced
  // together, never mixed.
  if (!login.user && !location.user.empty()) login = {location.user, location.password};
  if (!login.user) login.user = "anonymous";
  RETURN_IF_ERROR(PrepareTransfer(data, location.host, login, timeout));

  // In the order of the Transfer enumerators, which serve as the index.
  constexpr const char* kCommands[] = {"RETR ", "LIST ", "STOR "};
  if (transfer == Transfer::kList && location.path.ends_with('/')) location.path.pop_back();
  std::string reply;
  RETURN_IF_ERROR(
      SendCommand(kCommands[static_cast<int>(transfer)] + location.path, reply, timeout));
  if (!reply.starts_with(kPreliminary) && !reply.starts_with(kCompleted)) return zamErrGeneral;

  // A preliminary reply (150) leaves the verdict to come. A completed one (226) already is the
  // verdict, and no further reply is awaited.
  verdict_ = reply.starts_with(kCompleted) ? std::optional(zamErrSuccess) : std::nullopt;
  // "150 Opening data connection (1234 bytes)" gives 1234. Without a number after the parenthesis
  // the size is 0, which stands for unknown.
  const size_t opening = reply.find('(');
  if (transfer == Transfer::kRetrieve && opening != reply.npos) {
    announced_size_ = ParseLeadingNumber(std::string_view(reply).substr(opening + 1)).value_or(0);
  }
  return zamErrSuccess;
}

// A reply that opens with "123-" runs to the line that opens with "123 ".
ZAMError EFtpConnection::ReadReply(std::string& reply, uint32_t timeout) {
  const platform::Deadline deadline(timeout);
  std::string line;
  // Lines kept from a call that timed out mean that the reply's first line is already in, so
  // reading goes on with the lines after it.
  if (partial_reply_.empty()) {
    if (ReadLineWithTimeout(line, timeout) == kNoLine) return zamErrTimeout;
    if (line.size() <= kCodeLength || line[kCodeLength] != '-') {
      reply = std::move(line);
      return zamErrSuccess;
    }
    partial_reply_ = std::move(line);
  }

  const std::string code = partial_reply_.substr(0, kCodeLength);
  do {
    if (ReadLineWithTimeout(line, deadline.Remaining()) == kNoLine) return zamErrTimeout;
    // The limit keeps a server that never sends the closing line from filling memory.
    if (partial_reply_.append(line).size() > kReplySizeLimit) return zamErrGeneral;
  } while (!line.starts_with(code) || !IsWhiteSpace(line[kCodeLength]));
  // Emptied here, so that the next call starts on a new reply.
  reply = std::exchange(partial_reply_, {});
  return zamErrSuccess;
}

}  // namespace pimora
