// Threads that can be waited for together with other things, and that have a message queue from
// their first instruction on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pimora::platform {

class MessageQueue;
class Waitable;

// Never 0, and never reused within the process.
uint32_t CurrentThreadId();

// The processors this process may run on; 0 when that cannot be found out.
uint32_t ProcessorCount();

// A moment's rest in a loop that watches for another processor to change something, which spares
// that processor and the memory bus.
void PauseProcessor();

enum class ThreadPriority { kLowest, kBelowNormal, kNormal, kAboveNormal, kHighest };

// Best effort: most users may lower a priority but not raise it.
bool SetCurrentThreadPriority(ThreadPriority priority);

// The handle of a thread. Dropping it neither stops a running thread nor waits for it.
class Thread {
 public:
  // Null when the system refuses. The stack is `stack_size` bytes, but at least 8 MB.
  static std::unique_ptr<Thread> Start(std::function<uint32_t()> body, size_t stack_size = 0);
  ~Thread();

  uint32_t id() const;
  const std::shared_ptr<MessageQueue>& queue() const;
  // Ready from the moment the body has returned.
  Waitable& ended() const;
  // The body's result; nothing while it runs.
  std::optional<uint32_t> ExitCode() const;

 private:
  struct State;
  explicit Thread(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
};

}  // namespace pimora::platform
