// A TCP connection as two byte queues. The socket thread fills one and drains the other; users only
// read and write the queues, and wait on events.
//
// Waits give success, zamErrAborted once the socket is closed, or zamErrTimeout. The awaited event
// wins over "closed". With `pump` they dispatch the calling thread's messages meanwhile.
//
// A subclass that overrides a handler calls Close() in its own destructor. Never call Close() or
// Create() while holding the socket's lock.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/io/stream_buffer.h"
#include "platform/network/sockets.h"
#include "platform/threads/wait.h"

namespace pimora {

// The notices a socket asks for.
using SocketEvents = uint32_t;
inline constexpr SocketEvents kSocketRead = 0x01;
inline constexpr SocketEvents kSocketWrite = 0x02;
inline constexpr SocketEvents kSocketOutOfBand = 0x04;
inline constexpr SocketEvents kSocketAccept = 0x08;
inline constexpr SocketEvents kSocketConnect = 0x10;
inline constexpr SocketEvents kSocketClose = 0x20;
inline constexpr SocketEvents kAllSocketEvents = 0x3F;

class ESocket : public ZAMObject {
  ZAM_CLASS(ESocket, ZAMObject);

  static constexpr int kNoLine = -1;

  ESocket() = default;
  ~ESocket() override { ESocket::Close(); }

  // The socket thread also starts by itself with the first socket.
  static void InitSocket();
  static void UninitSocket();

  // ---- Setting up. An address is dotted decimal; an empty one is any.

  ZAMError Create(uint16_t port = 0, SocketEvents events = kAllSocketEvents,
                  std::string_view address = {});
  ZAMError Attach(platform::Socket socket, SocketEvents events = kAllSocketEvents);
  ZAMError Bind(uint16_t port, std::string_view address = {});
  ZAMError Listen(int backlog);
  ZAMError Accept(ESocket& other, platform::SocketAddress* peer = nullptr);
  platform::SocketAddress GetLocalAddress();
  // Nothing unless connected.
  std::optional<platform::SocketAddress> GetPeerAddress();

  // Normally gives zamErrTimeout, for "under way". WaitConnected() then succeeds when the attempt
  // is over, even if it was refused; the socket is then closed as well.
  ZAMError Connect(std::string_view host, uint16_t port);

  // No handler runs after it has returned. What was received can still be read.
  virtual void Close();

  // Ends every wait, now and later, without closing.
  void Abort() { closed_.Set(); }
  bool IsClosed() const { return closed_.IsSet(); }

  // Whether the connection ended by an error rather than in good order.
  bool HasBroken();

  // ---- Data. These three never wait.

  virtual size_t Read(void* buffer, size_t size);
  virtual size_t Write(const void* bytes, size_t size);

  // Gives the length of the line, whose line end is kept, or kNoLine. A line that cannot fit under
  // the receive limit aborts the socket.
  virtual int ReadLine(std::string& line);

  // Nothing more is received while this many bytes are unread.
  virtual void SetReceiveLimit(size_t size);

  // ---- Waiting.

  virtual ZAMError Wait(platform::Event& event, uint32_t timeout, bool pump = false);
  virtual ZAMError WaitConnected(uint32_t timeout, bool pump = false);
  virtual ZAMError WaitSent(uint32_t timeout, bool pump = false);
  virtual ZAMError WaitReceived(uint32_t timeout, bool pump = false);
  virtual size_t ReadWithTimeout(void* buffer, size_t size, uint32_t timeout, bool pump = false);
  virtual int ReadLineWithTimeout(std::string& line, uint32_t timeout, bool pump = false);

  // Writes and waits until the system has taken all of it, or has taken nothing for `timeout`.
  // Gives the number of bytes known to be sent.
  size_t WriteAndWait(const void* bytes, size_t size, uint32_t timeout);

  // Guards the queues. Recursive.
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }

 protected:
  // Bytes to be read, with an event that is set while there are any. Used under the lock.
  struct Inbox {
    void Announce();
    size_t Read(void* buffer, size_t size);
    int ReadLine(std::string& line);
    void Consume(size_t size);

    EStreamBuffer bytes;
    platform::Event filled;
  };

  // ---- Handlers, on the socket thread and under the lock. `error` is the system's, or 0.

  virtual void OnReceive(int error);
  virtual void OnSend(int error);
  virtual void OnOutOfBand(int /*error*/) {}
  // Comes again only after Accept().
  virtual void OnAccept(int /*error*/) {}
  virtual void OnConnect(int error);
  // Takes in what is left, whatever the limit. The socket counts as closed once it has returned.
  virtual void OnClose(int error);

  std::recursive_mutex mutex_;
  Inbox received_;

 private:
  friend class SocketThread;

  enum class Phase { kIdle, kConnecting, kListening, kConnected };

  std::optional<platform::SocketWatch> MakeWatch();
  void Notify(platform::SocketReadiness ready);
  void NotifyConnected(platform::SocketReadiness ready);
  void EndConnection(int error);
  size_t ReceiveBlock(size_t size);
  void Flush();
  void ResumeReceiving();
  bool HasRoom() const { return received_.bytes.GetLength() < receive_limit_; }

  platform::Socket socket_;
  SocketEvents events_ = 0;
  Phase phase_ = Phase::kIdle;
  bool accept_announced_ = false;
  bool urgent_announced_ = false;
  bool broken_ = false;
  bool was_full_ = false;  // The socket thread has stopped reading, and must be woken to go on.
  size_t receive_limit_ = 1024 * 1024;
  EStreamBuffer send_queue_;

  platform::Event closed_{platform::Event::Mode::kManualReset, true};
  platform::Event send_empty_{platform::Event::Mode::kManualReset, true};
  platform::Event connected_;
  platform::Event arrival_;  // Set after each OnReceive(); a reader of lines clears it.
};

}  // namespace pimora
