#include "platform/network/sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace pimora::platform {
namespace {

constexpr int kSocketFlags = SOCK_NONBLOCK | SOCK_CLOEXEC;

// An address in the form that the system calls take.
struct NativeAddress {
  explicit NativeAddress(SocketAddress address = {})
      : value{.sin_family = AF_INET,
              .sin_port = htons(address.port),
              .sin_addr = {htonl(address.host)}} {}

  sockaddr* Generic() { return reinterpret_cast<sockaddr*>(&value); }
  SocketAddress Portable() const { return {ntohl(value.sin_addr.s_addr), ntohs(value.sin_port)}; }

  sockaddr_in value;
  socklen_t size = sizeof value;
};

// The engine queues its own sends, and its protocols answer line by line.
int WithoutDelay(int descriptor) {
  const int enabled = 1;
  if (descriptor >= 0) setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &enabled, sizeof enabled);
  return descriptor;
}

Socket::Transfer ToTransfer(ssize_t result) {
  if (result >= 0) return {.count = static_cast<size_t>(result), .ended = result == 0};
  if (errno == EAGAIN) return {};
  return {.ended = true, .error = errno};
}

}  // namespace

std::optional<uint32_t> ParseHostAddress(const std::string& text) {
  in_addr address;
  if (inet_aton(text.c_str(), &address) == 0) return std::nullopt;
  return ntohl(address.s_addr);
}

std::string FormatHostAddress(uint32_t host) {
  return std::to_string(host >> 24) + '.' + std::to_string(host >> 16 & 0xFF) + '.' +
         std::to_string(host >> 8 & 0xFF) + '.' + std::to_string(host & 0xFF);
}

std::optional<uint32_t> ResolveHost(const std::string& name) {
  if (const std::optional<uint32_t> address = ParseHostAddress(name)) return address;
  const addrinfo hints = {.ai_family = AF_INET, .ai_socktype = SOCK_STREAM};
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
  const uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(found);
  return address;
}

Socket::Socket(Socket&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  const Socket previous(std::exchange(descriptor_, std::exchange(other.descriptor_, -1)));
  return *this;
}

Socket::~Socket() {
  if (IsOpen()) close(descriptor_);
}

Socket Socket::Create() {
  return Socket(WithoutDelay(socket(AF_INET, SOCK_STREAM | kSocketFlags, 0)));
}

Socket Socket::Accept(SocketAddress* peer) const {
  NativeAddress native;
  Socket accepted(WithoutDelay(accept4(descriptor_, native.Generic(), &native.size, kSocketFlags)));
  if (peer) *peer = native.Portable();
  return accepted;
}

bool Socket::HasPeer() const {
  NativeAddress native;
  return getpeername(descriptor_, native.Generic(), &native.size) == 0;
}

SocketAddress Socket::LocalAddress() const {
  NativeAddress native;
  getsockname(descriptor_, native.Generic(), &native.size);
  return native.Portable();
}

std::optional<SocketAddress> Socket::PeerAddress() const {
  NativeAddress native;
  if (getpeername(descriptor_, native.Generic(), &native.size) != 0) return std::nullopt;
  return native.Portable();
}

bool Socket::Bind(SocketAddress address) const {
  NativeAddress native(address);
  return bind(descriptor_, native.Generic(), native.size) == 0;
}

bool Socket::Listen(int backlog) const { return listen(descriptor_, backlog) == 0; }

Socket::ConnectResult Socket::Connect(SocketAddress address) const {
  NativeAddress native(address);
  if (connect(descriptor_, native.Generic(), native.size) == 0) return ConnectResult::kConnected;
  return errno == EINPROGRESS ? ConnectResult::kPending : ConnectResult::kFailed;
}

Socket::Transfer Socket::Receive(void* buffer, size_t size) const {
  return ToTransfer(TEMP_FAILURE_RETRY(recv(descriptor_, buffer, size, 0)));
}

Socket::Transfer Socket::Send(const void* bytes, size_t size) const {
  return ToTransfer(TEMP_FAILURE_RETRY(send(descriptor_, bytes, size, MSG_NOSIGNAL)));
}

int Socket::TakeError() const {
  int error = 0;
  socklen_t size = sizeof error;
  return getsockopt(descriptor_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : errno;
}

SocketPoller::SocketPoller() : wake_descriptor_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

SocketPoller::~SocketPoller() { close(wake_descriptor_); }

void SocketPoller::Wait(std::span<SocketWatch> watches) const {
  std::vector<pollfd> entries;
  for (const SocketWatch& watch : watches) {
    const SocketReadiness wanted = watch.state_;
    const int events = (wanted.readable ? POLLIN : 0) | (wanted.writable ? POLLOUT : 0) |
                       (wanted.urgent ? POLLPRI : 0) | POLLRDHUP;
    entries.push_back({watch.descriptor_, static_cast<short>(events), 0});
  }
  entries.push_back({wake_descriptor_, POLLIN, 0});
  TEMP_FAILURE_RETRY(poll(entries.data(), entries.size(), -1));

  eventfd_t wake_count;
  if (entries.back().revents != 0) eventfd_read(wake_descriptor_, &wake_count);
  for (size_t index = 0; index < watches.size(); ++index) {
    const int found = entries[index].revents;
    watches[index].state_ = {.readable = (found & POLLIN) != 0,
                             .writable = (found & POLLOUT) != 0,
                             .urgent = (found & POLLPRI) != 0,
                             .ended = (found & (POLLRDHUP | POLLHUP | POLLERR)) != 0};
  }
}

void SocketPoller::Wake() const { eventfd_write(wake_descriptor_, 1); }

}  // namespace pimora::platform
