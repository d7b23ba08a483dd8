#include "platform/modules/desktop/video_thread.h"

#include <SDL.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/modules/desktop/event_router.h"

#include "platform/modules/desktop/sdl_start.h"

namespace pimora::platform::sdl {
namespace {

// Joysticks and input methods have no descriptor to wait on, so they are looked at this often.
constexpr int kPollPeriodMs = 15;
// Otherwise only SDL's own time-outs and other programs' requests for the clipboard need a look.
constexpr int kIdlePeriodMs = 100;

// Not a thread_local: in a module that is loaded at run time, it would live in the dynamic TLS,
// whose blocks the leak checker misreads.
std::atomic<std::thread::id> video_thread_id;

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

void StartSdl() {
  // The engine decides about capture, closing and minimising.
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_SetHint(SDL_HINT_IME_INTERNAL_EDITING, "1");  // The input method shows the unfinished text.

  // Left to itself on a machine with no desktop, SDL would take over the text console.
  const bool try_display = IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("SDL_VIDEODRIVER");
  if (!try_display || !StartSubsystem(SDL_INIT_VIDEO)) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen,dummy", SDL_HINT_OVERRIDE);
    if (!StartSubsystem(SDL_INIT_VIDEO)) return;
  }

  // A plain shared-memory surface lets a small update cost little. Wayland has none.
  if (std::string_view(SDL_GetCurrentVideoDriver()) != "wayland") {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  SDL_StopTextInput();
}

class VideoThread {
 public:
  // Never destroyed: windows may still be closing while statics are torn down.
  static VideoThread& Instance() {
    static auto* const instance = new VideoThread;
    return *instance;
  }

  void RunAndWait(const std::function<void()>& work) {
    Task task{&work};
    std::unique_lock lock(mutex_);
    tasks_.push_back(&task);
    eventfd_write(wake_, 1);
    task_done_.wait(lock, [&] { return task.done; });
  }

 private:
  struct Task {
    const std::function<void()>* work;
    bool done = false;
  };

  VideoThread() { std::thread(&VideoThread::Run, this).detach(); }

  [[noreturn]] void Run() {
    video_thread_id = std::this_thread::get_id();
    pthread_setname_np(pthread_self(), "video");
    StartSdl();
    for (;;) {
      RunTasks();
      Router().RouteEvents();
      Sleep();
    }
  }

  // Only those that are waiting now, so that busy callers cannot starve the input.
  void RunTasks() {
    std::unique_lock lock(mutex_);
    for (Task* task : std::exchange(tasks_, {})) {
      lock.unlock();
      (*task->work)();
      lock.lock();
      task->done = true;
      task_done_.notify_all();
    }
  }

  void Sleep() const {
    pollfd sources[] = {{wake_, POLLIN, 0}, {Router().DisplayDescriptor(), POLLIN, 0}};
    poll(sources, 2, Router().NeedsPolling() ? kPollPeriodMs : kIdlePeriodMs);
    eventfd_t wake_count = 0;
    if (sources[0].revents != 0) eventfd_read(wake_, &wake_count);
  }

  const int wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::mutex mutex_;
  std::condition_variable task_done_;
  std::deque<Task*> tasks_;
};

}  // namespace

void RunOnVideoThread(const std::function<void()>& task) {
  if (std::this_thread::get_id() == video_thread_id.load()) {
    task();
  } else {
    VideoThread::Instance().RunAndWait(task);
  }
}

bool IsOffScreen() {
  const char* name = SDL_GetCurrentVideoDriver();
  const std::string_view driver = name != nullptr ? name : "dummy";
  return driver == "offscreen" || driver == "dummy";
}

}  // namespace pimora::platform::sdl
