// The one thread on which every socket's handlers run. It holds its lock while they do, so a socket
// that has been removed will not be called again. That lock is taken before any socket's own.
#pragma once

#include <map>
#include <mutex>
#include <thread>

#include "platform/network/sockets.h"

namespace pimora {

class ESocket;

class SocketThread {
 public:
  static SocketThread& Instance();
  ~SocketThread() { Stop(); }

  void Start();
  // Forgets every socket.
  void Stop();

  // Starts the thread if need be.
  void Add(ESocket& socket);
  void Remove(ESocket& socket);

  // Call when what a socket waits for has changed. Takes no lock.
  void Wake() const { poller_.Wake(); }

 private:
  void Run(const std::stop_token& stop);

  std::recursive_mutex mutex_;
  // By a number that is never used again, since a socket may be replaced during a wait.
  std::map<uint64_t, ESocket*> sockets_;
  uint64_t next_number_ = 0;
  platform::SocketPoller poller_;
  std::jthread thread_;
};

}  // namespace pimora
