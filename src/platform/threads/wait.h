// One way to wait for anything. Events, locks, the end of a thread or a process and a thread's own
// message queue are all Waitables, and WaitForAny() sleeps until the first of them is ready.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace pimora::platform {

// The time-out that never expires. Time-outs are milliseconds of real time.
inline constexpr uint32_t kInfinite = 0xFFFFFFFF;

// A time-out that is spent over several waits.
class Deadline {
 public:
  explicit Deadline(uint32_t timeout);

  uint32_t Remaining() const;  // kInfinite stays kInfinite.
  bool Expired() const { return Remaining() == 0; }

 private:
  uint32_t timeout_;
  uint64_t start_nanoseconds_;
};

// Something a thread can sleep on. It must outlive every wait on it, but a woken thread may destroy
// it at once, even while the call that woke it is still returning.
class Waitable {
 public:
  Waitable() = default;
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;
  virtual ~Waitable() = default;

  // False when the time ran out.
  bool Wait(uint32_t timeout = kInfinite);

 protected:
  // The next three run with `mutex_` held.

  // Whether the object is ready. Also takes whatever a successful wait takes, such as ownership.
  virtual bool TryAcquire() = 0;
  // How soon the object may turn ready without anybody calling WakeWaiters().
  virtual uint32_t RecheckInterval() { return kInfinite; }
  void WakeWaiters();
  // Also lets each of them through should it look only once the object is no longer ready.
  void ReleaseWaiters();

  // Guards the list of waiters and the derived class's state.
  mutable std::mutex mutex_;

 private:
  friend class Waiter;
  std::vector<class Waiter*> waiters_;
};

// The index of the first ready object, or nothing on time-out. Only that object is acquired. Null
// entries are never ready.
std::optional<size_t> WaitForAny(std::span<Waitable* const> objects, uint32_t timeout = kInfinite);

inline std::optional<size_t> WaitForAny(std::initializer_list<Waitable*> objects,
                                        uint32_t timeout = kInfinite) {
  return WaitForAny(std::span(objects.begin(), objects.size()), timeout);
}

// A flag that threads wait for.
class Event final : public Waitable {
 public:
  enum class Mode {
    // Stays set until Reset(), and lets through every waiter, also each that was waiting when it
    // was set and that looks only after it has been reset.
    kManualReset,
    kAutoReset,  // Lets one waiter through and clears itself.
  };

  explicit Event(Mode mode = Mode::kManualReset, bool set = false) : mode_(mode), set_(set) {}

  void Set();
  void Reset();
  bool IsSet() const;

 private:
  bool TryAcquire() override;

  const Mode mode_;
  bool set_;
};

// A lock that its owner may take again, and that can be waited for with a time-out or together with
// other things: a successful wait takes one level.
class RecursiveLock : public Waitable {
 public:
  bool Lock(uint32_t timeout = kInfinite) { return Wait(timeout); }
  // Gives up one level. False when the calling thread is not the owner.
  bool Unlock();
  // The levels that the calling thread holds.
  uint32_t Depth() const;

  // For std::scoped_lock.
  void lock() { Lock(); }
  void unlock() { Unlock(); }

 protected:
  // Called for the outermost level only, to extend the lock beyond this object.
  virtual bool TryTakeOutermost() { return true; }
  virtual void ReleaseOutermost() {}

 private:
  bool TryAcquire() override;

  uint32_t owner_ = 0;
  uint32_t depth_ = 0;
};

}  // namespace pimora::platform
