/*
 * Runs a function on its own pthread and keeps what the thread and its handle both need in one
 * shared State. Start() stores the body, creates the thread and sleeps until Main() has published
 * the id and the queue. Main() then runs the body, stores its result and sets `ended`, which
 * ExitCode() and the destructor go by. Each side holds its own reference to the State, so either
 * may finish first.
 */
#include "platform/threads/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/process/fault.h"
#include "platform/threads/message_queue.h"
#include "platform/threads/wait.h"

namespace pimora::platform {
namespace {

constexpr size_t kSmallestStack = size_t{8} << 20;

}  // namespace

uint32_t CurrentThreadId() {
  static std::atomic<uint32_t> last_id = 0;
  thread_local uint32_t id = 0;
  if (id == 0) id = ++last_id;
  return id;
}

uint32_t ProcessorCount() {
  cpu_set_t processors;
  if (sched_getaffinity(0, sizeof processors, &processors) != 0) return 0;
  return static_cast<uint32_t>(CPU_COUNT(&processors));
}

void PauseProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

bool SetCurrentThreadPriority(ThreadPriority priority) {
  // Indexed by the enumerator's value: kHighest is 4 and gives -10. Linux keeps niceness per
  // thread, so passing a thread id changes this thread alone.
  constexpr int kNiceness[] = {10, 5, 0, -5, -10};
  const int niceness = kNiceness[static_cast<int>(priority)];
  return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceness) == 0;
}

struct Thread::State {
  static void* Main(void* argument) {
    // Has to be copied before `started` is set: `argument` points to a local of Start(), which
    // moves from it once its wait ends.
    const std::shared_ptr<State> state = *static_cast<std::shared_ptr<State>*>(argument);
    PrepareThreadForFaults();
    state->id = CurrentThreadId();
    state->queue = MessageQueue::Current();
    state->started.Set();

    // Taking the body out of the State destroys it, captures included, before `ended` is set.
    state->exit_code = std::exchange(state->body, nullptr)();
    state->queue->Close();
    state->ended.Set();
    return nullptr;
  }

  std::function<uint32_t()> body;
  pthread_t handle{};
  uint32_t id = 0;
  std::shared_ptr<MessageQueue> queue;
  uint32_t exit_code = 0;
  Event started;  // Publishes `id` and `queue`.
  Event ended;    // Publishes `exit_code`.
};

Thread::Thread(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<Thread> Thread::Start(std::function<uint32_t()> body, size_t stack_size) {
  auto state = std::make_shared<State>();
  state->body = std::move(body);

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, std::max(stack_size, kSmallestStack));
  const int error = pthread_create(&state->handle, &attributes, &State::Main, &state);
  pthread_attr_destroy(&attributes);
  if (error != 0) return nullptr;

  state->started.Wait();
  return std::unique_ptr<Thread>(new Thread(std::move(state)));
}

Thread::~Thread() {
  // An ended thread has only its thread-local destructors left; let them finish.
  if (state_->ended.IsSet() && state_->id != CurrentThreadId()) {
    pthread_join(state_->handle, nullptr);
  } else {
    // Also taken when a thread drops its own handle, since it cannot join itself.
    pthread_detach(state_->handle);
  }
}

uint32_t Thread::id() const { return state_->id; }

const std::shared_ptr<MessageQueue>& Thread::queue() const { return state_->queue; }

Waitable& Thread::ended() const { return state_->ended; }

std::optional<uint32_t> Thread::ExitCode() const {
  if (!state_->ended.IsSet()) return std::nullopt;
  return state_->exit_code;
}

}  // namespace pimora::platform
