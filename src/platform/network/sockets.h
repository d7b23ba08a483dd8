// Non-blocking IPv4 stream sockets, and a way for one thread to sleep on many of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pimora::platform {

struct SocketAddress {
  uint32_t host = 0;  // 127.0.0.1 is 0x7F000001; 0 is any.
  uint16_t port = 0;
};

// Dotted decimal only.
std::optional<uint32_t> ParseHostAddress(const std::string& text);
std::string FormatHostAddress(uint32_t host);
// Dotted decimal or a name. May block.
std::optional<uint32_t> ResolveHost(const std::string& name);

class Socket {
 public:
  enum class ConnectResult { kConnected, kPending, kFailed };

  // What one attempt to move bytes came to. A count of 0 without `ended` means "not now".
  struct Transfer {
    size_t count = 0;
    bool ended = false;
    int error = 0;
  };

  Socket() = default;
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  ~Socket();

  // Both give a closed socket on failure.
  static Socket Create();
  Socket Accept(SocketAddress* peer) const;

  bool IsOpen() const { return descriptor_ >= 0; }
  bool HasPeer() const;
  SocketAddress LocalAddress() const;
  // Nothing while there is no connection.
  std::optional<SocketAddress> PeerAddress() const;

  bool Bind(SocketAddress address) const;
  bool Listen(int backlog) const;
  ConnectResult Connect(SocketAddress address) const;

  Transfer Receive(void* buffer, size_t size) const;
  Transfer Send(const void* bytes, size_t size) const;

  // The error that the system has been holding for the socket, or 0.
  int TakeError() const;

 private:
  friend class SocketWatch;
  explicit Socket(int descriptor) : descriptor_(descriptor) {}

  int descriptor_ = -1;
};

struct SocketReadiness {
  bool readable = false;  // Or, of a listening socket, a connection is waiting.
  bool writable = false;  // Or an attempt to connect is over.
  bool urgent = false;
  bool ended = false;  // Always reported. Bytes may still be unread.
};

// One socket in a wait. The socket may be closed meanwhile, which makes the answer meaningless.
class SocketWatch {
 public:
  SocketWatch(const Socket& socket, SocketReadiness wanted)
      : descriptor_(socket.descriptor_), state_(wanted) {}

  // After the wait.
  SocketReadiness Found() const { return state_; }

 private:
  friend class SocketPoller;

  int descriptor_;
  SocketReadiness state_;
};

class SocketPoller {
 public:
  SocketPoller();
  ~SocketPoller();
  SocketPoller(const SocketPoller&) = delete;
  SocketPoller& operator=(const SocketPoller&) = delete;

  // Returns when a socket is ready, or when Wake() has been called since the last return.
  void Wait(std::span<SocketWatch> watches) const;
  void Wake() const;

 private:
  int wake_descriptor_;
};

}  // namespace pimora::platform
