#include "net/socket/socket.h"

#include <algorithm>

#include "net/socket/socket_thread.h"
#include "platform/threads/message_queue.h"

namespace pimora {
namespace {

constexpr size_t kBlockSize = 256 * 1024;

}  // namespace

void ESocket::Inbox::Announce() {
  if (bytes.GetLength() > 0) filled.Set();
}

size_t ESocket::Inbox::Read(void* buffer, size_t size) {
  const size_t count = bytes.Read(buffer, size);
  Consume(0);
  return count;
}

int ESocket::Inbox::ReadLine(std::string& line) {
  const EStreamBuffer::EView all = bytes.GetReadBuffer();
  const auto line_feed = std::ranges::find(all, '\n');
  if (line_feed == all.end()) return kNoLine;
  line.assign(all.begin(), line_feed + 1);
  Consume(line.size());
  return static_cast<int>(line.size());
}

void ESocket::Inbox::Consume(size_t size) {
  if (bytes.ConsumeReadBuffer(size) == 0) filled.Reset();
}

void ESocket::InitSocket() { SocketThread::Instance().Start(); }

void ESocket::UninitSocket() { SocketThread::Instance().Stop(); }

ZAMError ESocket::Create(uint16_t port, SocketEvents events, std::string_view address) {
  RETURN_IF_ERROR(Attach(platform::Socket::Create(), events));
  return Bind(port, address);
}

ZAMError ESocket::Attach(platform::Socket socket, SocketEvents events) {
  ESocket::Close();
  if (!socket.IsOpen()) return zamErrGeneral;
  {
    std::scoped_lock lock(mutex_);
    socket_ = std::move(socket);
    events_ = events;
    phase_ = socket_.HasPeer() ? Phase::kConnected : Phase::kIdle;
    accept_announced_ = urgent_announced_ = broken_ = false;

    // Nothing of an earlier connection may reach this one.
    received_.Consume(received_.bytes.GetLength());
    send_queue_.Clear();
    send_empty_.Set();
    connected_.Reset();
    closed_.Reset();
  }
  SocketThread::Instance().Add(*this);
  return zamErrSuccess;
}

ZAMError ESocket::Bind(uint16_t port, std::string_view address) {
  const std::optional<uint32_t> host =
      address.empty() ? 0 : platform::ParseHostAddress(std::string(address));
  std::scoped_lock lock(mutex_);
  return SuccessIf(host && socket_.Bind({*host, port}));
}

ZAMError ESocket::Listen(int backlog) {
  std::scoped_lock lock(mutex_);
  if (!socket_.Listen(backlog)) return zamErrGeneral;
  phase_ = Phase::kListening;
  SocketThread::Instance().Wake();
  return zamErrSuccess;
}

ZAMError ESocket::Accept(ESocket& other, platform::SocketAddress* peer) {
  std::unique_lock lock(mutex_);
  platform::Socket accepted = socket_.Accept(peer);
  accept_announced_ = false;
  lock.unlock();

  SocketThread::Instance().Wake();
  return accepted.IsOpen() ? other.Attach(std::move(accepted)) : zamErrGeneral;
}

platform::SocketAddress ESocket::GetLocalAddress() {
  std::scoped_lock lock(mutex_);
  return socket_.LocalAddress();
}

std::optional<platform::SocketAddress> ESocket::GetPeerAddress() {
  std::scoped_lock lock(mutex_);
  if (!socket_.IsOpen()) return std::nullopt;
  return socket_.PeerAddress();
}

ZAMError ESocket::Connect(std::string_view host, uint16_t port) {
  using Result = platform::Socket::ConnectResult;
  const std::optional<uint32_t> address = platform::ResolveHost(std::string(host));
  std::scoped_lock lock(mutex_);
  if (!socket_.IsOpen() || !address) return zamErrGeneral;

  // The socket thread gives the notices even for an attempt that is over at once.
  const Result result = socket_.Connect({*address, port});
  broken_ = result == Result::kFailed;
  phase_ = Phase::kConnecting;
  SocketThread::Instance().Wake();
  return result == Result::kConnected ? zamErrSuccess : zamErrTimeout;
}

void ESocket::Close() {
  if (std::scoped_lock lock(mutex_); !socket_.IsOpen()) return;
  SocketThread::Instance().Remove(*this);
  std::scoped_lock lock(mutex_);
  socket_ = {};
  phase_ = Phase::kIdle;
  closed_.Set();
}

bool ESocket::HasBroken() {
  std::scoped_lock lock(mutex_);
  return broken_;
}

size_t ESocket::Read(void* buffer, size_t size) {
  std::scoped_lock lock(mutex_);
  const size_t count = received_.Read(buffer, size);
  ResumeReceiving();
  return count;
}

size_t ESocket::Write(const void* bytes, size_t size) {
  std::scoped_lock lock(mutex_);
  send_queue_.Write(bytes, size);
  if (phase_ == Phase::kConnected) Flush();
  if (send_queue_.GetLength() > 0) {
    send_empty_.Reset();
    SocketThread::Instance().Wake();
  }
  return size;
}

int ESocket::ReadLine(std::string& line) {
  std::scoped_lock lock(mutex_);
  const int length = received_.ReadLine(line);
  if (length == kNoLine && !HasRoom()) Abort();
  ResumeReceiving();
  return length;
}

void ESocket::SetReceiveLimit(size_t size) {
  std::scoped_lock lock(mutex_);
  receive_limit_ = size;
  ResumeReceiving();
}

ZAMError ESocket::Wait(platform::Event& event, uint32_t timeout, bool pump) {
  platform::Waitable* const events[] = {&event, &closed_};
  const std::optional<size_t> ready =
      pump ? platform::MessageQueue::Current()->WaitDispatching(events, timeout)
           : platform::WaitForAny(events, timeout);
  if (!ready) return zamErrTimeout;
  return *ready == 0 || event.IsSet() ? zamErrSuccess : zamErrAborted;
}

ZAMError ESocket::WaitConnected(uint32_t timeout, bool pump) {
  return Wait(connected_, timeout, pump);
}

ZAMError ESocket::WaitSent(uint32_t timeout, bool pump) { return Wait(send_empty_, timeout, pump); }

ZAMError ESocket::WaitReceived(uint32_t timeout, bool pump) {
  return Wait(received_.filled, timeout, pump);
}

size_t ESocket::ReadWithTimeout(void* buffer, size_t size, uint32_t timeout, bool pump) {
  const platform::Deadline deadline(timeout);
  size_t total = 0;
  for (bool may_go_on = true; may_go_on && total < size;) {
    may_go_on = WaitReceived(deadline.Remaining(), pump).Succeeded();
    total += Read(static_cast<uint8_t*>(buffer) + total, size - total);
  }
  return total;
}

int ESocket::ReadLineWithTimeout(std::string& line, uint32_t timeout, bool pump) {
  const platform::Deadline deadline(timeout);
  do {
    arrival_.Reset();
    if (const int length = ReadLine(line); length != kNoLine) return length;
  } while (!deadline.Expired() && Wait(arrival_, deadline.Remaining(), pump).Succeeded());
  return ReadLine(line);
}

size_t ESocket::WriteAndWait(const void* bytes, size_t size, uint32_t timeout) {
  size_t total = 0;
  while (total < size) {
    const size_t step = std::min(size - total, kBlockSize);
    Write(static_cast<const uint8_t*>(bytes) + total, step);
    if (WaitSent(timeout).Failed()) break;
    total += step;
  }
  return total;
}

void ESocket::OnReceive(int) {
  if (HasRoom()) ReceiveBlock(std::min(kBlockSize, receive_limit_ - received_.bytes.GetLength()));
}

void ESocket::OnSend(int) { Flush(); }

void ESocket::OnConnect(int) { connected_.Set(); }

void ESocket::OnClose(int) {
  while (ReceiveBlock(kBlockSize) > 0) {
  }
}

std::optional<platform::SocketWatch> ESocket::MakeWatch() {
  std::scoped_lock lock(mutex_);
  was_full_ = !HasRoom();
  platform::SocketReadiness wanted;
  switch (phase_) {
    case Phase::kIdle:
      return std::nullopt;
    case Phase::kConnecting:
      wanted.writable = true;
      break;
    case Phase::kListening:
      wanted.readable = (events_ & kSocketAccept) && !accept_announced_;
      break;
    case Phase::kConnected:
      wanted.readable = (events_ & kSocketRead) && HasRoom();
      wanted.writable = (events_ & kSocketWrite) && send_queue_.GetLength() > 0;
      wanted.urgent = (events_ & kSocketOutOfBand) && !urgent_announced_;
      break;
  }
  return platform::SocketWatch(socket_, wanted);
}

void ESocket::Notify(platform::SocketReadiness ready) {
  std::scoped_lock lock(mutex_);
  if (phase_ == Phase::kConnected) {
    NotifyConnected(ready);
  } else if (phase_ == Phase::kListening && ready.readable) {
    accept_announced_ = true;
    OnAccept(0);
  } else if (phase_ == Phase::kConnecting && (ready.writable || ready.ended)) {
    const int error = socket_.TakeError();
    phase_ = Phase::kConnected;
    if (events_ & kSocketConnect) OnConnect(error);
    if (error != 0) EndConnection(error);
  }
}

void ESocket::NotifyConnected(platform::SocketReadiness ready) {
  if (ready.urgent) {
    urgent_announced_ = true;
    OnOutOfBand(0);
  }
  if (ready.writable) OnSend(0);
  if (ready.ended) return EndConnection(socket_.TakeError());
  if (ready.readable) {
    OnReceive(0);
    arrival_.Set();
  }
}

void ESocket::EndConnection(int error) {
  phase_ = Phase::kIdle;
  broken_ |= error != 0;
  if (events_ & kSocketClose) OnClose(error);
  closed_.Set();
}

size_t ESocket::ReceiveBlock(size_t size) {
  const auto transfer = socket_.Receive(received_.bytes.GetWriteBuffer(size), size);
  broken_ |= transfer.error != 0;
  received_.bytes.CommitWriteBuffer(transfer.count);
  received_.Announce();
  return transfer.count;
}

// After a hard error the bytes stay queued, so that no wait takes them for sent. The socket thread
// then finds the connection ended.
void ESocket::Flush() {
  while (send_queue_.GetLength() > 0) {
    const EStreamBuffer::EView bytes = send_queue_.GetReadBuffer();
    const auto transfer = socket_.Send(bytes.data(), bytes.size());
    broken_ |= transfer.error != 0;
    if (transfer.count == 0) return;
    send_queue_.ConsumeReadBuffer(transfer.count);
  }
  send_empty_.Set();
}

void ESocket::ResumeReceiving() {
  if (!was_full_ || !HasRoom()) return;
  was_full_ = false;
  SocketThread::Instance().Wake();
}

}  // namespace pimora
