/*
 * Hands one request at a time to a worker thread and buffers what it produces. `requested_` marks
 * whose turn it is: the owner sets it, the worker clears it, and one condition variable announces
 * both. The worker holds the mutex while the producer runs.
 */
#include "codec/entropy/read_ahead.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace pimora {

std::unique_ptr<ReadAhead> ReadAhead::Start(Producer producer) {
  try {
    return std::make_unique<ReadAhead>(std::move(producer));
  } catch (const std::system_error&) {
    return nullptr;
  }
}

// The thread must stay the last member, as it uses the others as soon as it starts.
ReadAhead::ReadAhead(Producer producer)
    : producer_(std::move(producer)), thread_([this] { Run(); }) {}

ReadAhead::~ReadAhead() {
  {
    // A producer already running finishes first, as it holds the lock; a request not yet begun is
    // dropped.
    const std::scoped_lock lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAhead::Request(size_t count) {
  {
    const auto lock = WaitUntilIdle();
    requested_ = count;
  }
  changed_.notify_all();
}

size_t ReadAhead::Take(void* destination, size_t count) {
  const auto lock = WaitUntilIdle();
  count = std::min(count, bytes_.size() - taken_);
  std::copy_n(bytes_.data() + taken_, count, static_cast<uint8_t*>(destination));
  taken_ += count;
  // Erasing only when the taken bytes outnumber the rest keeps the move small: at 51 of 100 it
  // shifts 49.
  if (taken_ > bytes_.size() / 2) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(taken_));
    taken_ = 0;
  }
  return count;
}

void ReadAhead::Discard() {
  const auto lock = WaitUntilIdle();
  bytes_.clear();
  taken_ = 0;
}

std::unique_lock<std::mutex> ReadAhead::WaitUntilIdle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return requested_ == 0; });
  return lock;
}

void ReadAhead::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || requested_ > 0; });
    if (quit_) return;
    const size_t filled = bytes_.size();
    bytes_.resize(filled + requested_);
    bytes_.resize(filled + producer_(&bytes_[filled], requested_));
    requested_ = 0;
    changed_.notify_all();
  }
}

}  // namespace pimora
