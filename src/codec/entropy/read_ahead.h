// A thread that runs a producer of bytes while its owner does something else.
//
// The two take turns: every call waits until the last request has been served, so the producer
// never runs during one, and whatever it touches is the owner's again when Take() returns.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pimora {

class ReadAhead {
 public:
  using Producer = std::function<size_t(void* destination, size_t count)>;

  // Null when the system has no thread to spare.
  static std::unique_ptr<ReadAhead> Start(Producer producer);

  explicit ReadAhead(Producer producer);
  ~ReadAhead();

  // Has `count` more bytes produced behind those not yet taken.
  void Request(size_t count);
  // Returns how many bytes were ready, at most `count`.
  size_t Take(void* destination, size_t count);
  void Discard();

 private:
  std::unique_lock<std::mutex> WaitUntilIdle();
  void Run();

  Producer producer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t requested_ = 0;  // Not 0 while the thread has its turn.
  bool quit_ = false;
  std::vector<uint8_t> bytes_;
  size_t taken_ = 0;
  std::thread thread_;
};

}  // namespace pimora
