#include "net/socket/socket_thread.h"

#include <vector>

#include "net/socket/socket.h"

namespace pimora {

SocketThread& SocketThread::Instance() {
  static SocketThread instance;
  return instance;
}

void SocketThread::Start() {
  std::scoped_lock lock(mutex_);
  if (thread_.joinable()) return;
  thread_ = std::jthread([this](const std::stop_token& stop) { Run(stop); });
}

void SocketThread::Stop() {
  std::jthread stopping;  // Joined on the way out, once the lock is free.
  std::scoped_lock lock(mutex_);
  sockets_.clear();
  stopping = std::move(thread_);
  stopping.request_stop();
  Wake();
}

void SocketThread::Add(ESocket& socket) {
  std::scoped_lock lock(mutex_);
  Start();
  sockets_.emplace(next_number_++, &socket);
  Wake();
}

void SocketThread::Remove(ESocket& socket) {
  std::scoped_lock lock(mutex_);
  std::erase_if(sockets_, [&](const auto& entry) { return entry.second == &socket; });
  Wake();
}

void SocketThread::Run(const std::stop_token& stop) {
  std::vector<uint64_t> numbers;
  std::vector<platform::SocketWatch> watches;
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    numbers.clear();
    watches.clear();
    for (const auto& [number, socket] : sockets_) {
      if (const std::optional<platform::SocketWatch> watch = socket->MakeWatch()) {
        numbers.push_back(number);
        watches.push_back(*watch);
      }
    }

    lock.unlock();
    poller_.Wait(watches);
    lock.lock();

    for (size_t index = 0; index < watches.size(); ++index) {
      const auto entry = sockets_.find(numbers[index]);
      if (entry != sockets_.end()) entry->second->Notify(watches[index].Found());
    }
  }
}

}  // namespace pimora
