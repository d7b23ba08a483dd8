/*
 * Keeps a task open around the thread's body and computes a linear progress from the time since
 * that body began.
 */
#include "image/engine_thread.h"

#include <algorithm>

#include "image/library.h"
#include "platform/threads/clock.h"

namespace pimora {

uint32_t EOXNThread::GetElapsedTime() const { return platform::TickCount() - start_time_; }

void EOXNThread::StartProgress(int32_t duration, int32_t target) {
  progress_start_ = GetElapsedTime();
  progress_target_ = target;
  progress_duration_ = duration;
}

int32_t EOXNThread::GetProgress() const {
  // Read once, so that the zero test, the clamp and the division agree even if the owner starts
  // another progress meanwhile.
  const int32_t duration = progress_duration_;
  if (duration <= 0) return 0;
  const auto elapsed = static_cast<int32_t>(GetElapsedTime() - progress_start_);
  return static_cast<int32_t>(int64_t{progress_target_} * std::clamp(elapsed, 0, duration) /
                              duration);
}

void EOXNThread::OnBeginThread() {
  oxnInitializeTask();
  start_time_ = platform::TickCount();
}

void EOXNThread::OnEndThread() { oxnCloseTask(); }

}  // namespace pimora
