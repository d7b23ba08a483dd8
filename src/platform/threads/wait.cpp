#include "platform/threads/wait.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>

#include "platform/threads/thread.h"

namespace pimora::platform {
namespace {

constexpr uint64_t kNanosecondsPerMillisecond = 1'000'000;

// A waiter that is woken and finds nothing ready is most likely contending for something that
// another thread takes and gives back at a high rate, such as a lock. Waking a sleeping thread
// costs the waker a system call, which such a contest would pay at nearly every release. So for a
// while such a waiter naps instead: it looks again after a short sleep that nobody has to end.
constexpr auto kNapLength = std::chrono::microseconds(50);
constexpr int kNapsAfterAVainWakeUp = 10;

uint64_t NowInNanoseconds() {
  const std::chrono::nanoseconds now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(now.count());
}

}  // namespace

Deadline::Deadline(uint32_t timeout)
    : timeout_(timeout), start_nanoseconds_(timeout == kInfinite ? 0 : NowInNanoseconds()) {}

uint32_t Deadline::Remaining() const {
  if (timeout_ == kInfinite) return kInfinite;
  const uint64_t elapsed = (NowInNanoseconds() - start_nanoseconds_) / kNanosecondsPerMillisecond;
  return elapsed >= timeout_ ? 0 : timeout_ - static_cast<uint32_t>(elapsed);
}

// One sleeping thread, listed with every object it waits for. It is listed before it looks at them,
// so no wake-up is lost. Lock order: an object's mutex, then the waiter's.
class Waiter {
 public:
  explicit Waiter(std::span<Waitable* const> objects) : objects_(objects) {
    for (Waitable* object : objects_) {
      if (!object) continue;
      const std::scoped_lock lock(object->mutex_);
      object->waiters_.push_back(this);
    }
  }

  ~Waiter() {
    for (Waitable* object : objects_) {
      if (!object) continue;
      const std::scoped_lock lock(object->mutex_);
      std::erase(object->waiters_, this);
    }
  }

  // Acquires the first ready object, or one that has released `waiter`. Failing that, cuts
  // `sleep` to when the next look is due.
  static std::optional<size_t> Poll(std::span<Waitable* const> objects, uint32_t& sleep,
                                    const Waiter* waiter = nullptr) {
    for (size_t index = 0; index < objects.size(); ++index) {
      Waitable* object = objects[index];
      if (!object) continue;
      const std::scoped_lock lock(object->mutex_);
      if (object->TryAcquire() || (waiter && waiter->released_by_ == object)) return index;
      if (sleep != 0) sleep = std::min(sleep, object->RecheckInterval());
    }
    return std::nullopt;
  }

  // True when woken rather than timed out.
  bool Sleep(uint32_t milliseconds) {
    std::unique_lock lock(mutex_);
    if (milliseconds == kInfinite) {
      condition_.wait(lock, [this] { return IsWoken(); });
    } else {
      condition_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                          [this] { return IsWoken(); });
    }
    return woken_.exchange(false);
  }

  // Wakers pass a napping waiter by, but one that found it awake just before may still end the nap.
  void Nap() {
    napping_ = true;
    {
      std::unique_lock lock(mutex_);
      condition_.wait_for(lock, kNapLength, [this] { return IsWoken(); });
      woken_ = false;
    }
    napping_ = false;
  }

  // The first object to release the waiter lets it through; it is woken all the same.
  void Release(const Waitable* object) {
    const Waitable* none = nullptr;
    released_by_.compare_exchange_strong(none, object);
    Wake();
  }

  // A waiter that is due to look again, or napping, needs no call: it clears each flag before it
  // looks, and looks under each object's mutex, so it sees whatever changed before a call that
  // found either flag still set.
  void Wake() {
    if (woken_ || napping_) return;
    {
      const std::scoped_lock lock(mutex_);
      woken_ = true;
    }
    condition_.notify_one();
  }

 private:
  bool IsWoken() const { return woken_.load(std::memory_order_relaxed); }

  const std::span<Waitable* const> objects_;
  std::mutex mutex_;
  std::condition_variable condition_;
  // Set under `mutex_`, but Wake() reads it without.
  std::atomic<bool> woken_ = false;
  std::atomic<bool> napping_ = false;
  std::atomic<const Waitable*> released_by_ = nullptr;
};

std::optional<size_t> WaitForAny(std::span<Waitable* const> objects, uint32_t timeout) {
  uint32_t sleep = 0;
  if (const auto ready = Waiter::Poll(objects, sleep)) return ready;
  if (timeout == 0) return std::nullopt;

  const Deadline deadline(timeout);
  Waiter waiter(objects);
  int naps_left = 0;
  for (;;) {
    sleep = deadline.Remaining();
    const bool last_look = sleep == 0;
    if (const auto ready = Waiter::Poll(objects, sleep, &waiter)) return ready;
    if (last_look) return std::nullopt;
    if (naps_left > 0) {
      --naps_left;
      waiter.Nap();
    } else if (waiter.Sleep(sleep)) {
      naps_left = kNapsAfterAVainWakeUp;  // Used only if the next look finds nothing.
    }
  }
}

bool Waitable::Wait(uint32_t timeout) { return WaitForAny({this}, timeout).has_value(); }

void Waitable::WakeWaiters() {
  for (Waiter* waiter : waiters_) waiter->Wake();
}

void Waitable::ReleaseWaiters() {
  for (Waiter* waiter : waiters_) waiter->Release(this);
}

// An automatic event lets only one waiter through, the one that finds it set.
void Event::Set() {
  const std::scoped_lock lock(mutex_);
  set_ = true;
  if (mode_ == Mode::kManualReset) {
    ReleaseWaiters();
  } else {
    WakeWaiters();
  }
}

void Event::Reset() {
  const std::scoped_lock lock(mutex_);
  set_ = false;
}

bool Event::IsSet() const {
  const std::scoped_lock lock(mutex_);
  return set_;
}

bool Event::TryAcquire() {
  if (!set_) return false;
  if (mode_ == Mode::kAutoReset) set_ = false;
  return true;
}

bool RecursiveLock::TryAcquire() {
  const uint32_t caller = CurrentThreadId();
  if (owner_ != caller && (owner_ != 0 || !TryTakeOutermost())) return false;
  owner_ = caller;
  ++depth_;
  return true;
}

bool RecursiveLock::Unlock() {
  const std::scoped_lock lock(mutex_);
  if (owner_ != CurrentThreadId()) return false;
  if (--depth_ == 0) {
    owner_ = 0;
    ReleaseOutermost();
    WakeWaiters();
  }
  return true;
}

uint32_t RecursiveLock::Depth() const {
  const std::scoped_lock lock(mutex_);
  return owner_ == CurrentThreadId() ? depth_ : 0;
}

}  // namespace pimora::platform
