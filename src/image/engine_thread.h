// A thread that may draw and decode: its task is open for as long as its body runs. It also times
// one animation, such as a fade.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/thread/thread.h"

namespace pimora {

class EOXNThread : public ZAMThread {
  ZAM_CLASS(EOXNThread, ZAMObject);

  // Milliseconds since the thread began.
  uint32_t GetElapsedTime() const;

  // From now GetProgress() runs evenly from 0 to `target` in `duration` milliseconds, then stays.
  void StartProgress(int32_t duration, int32_t target);
  int32_t GetProgress() const;

 protected:
  void OnBeginThread() override;
  void OnEndThread() override;

 private:
  // The owner starts a progress while the thread reads it.
  std::atomic<uint32_t> start_time_{0};
  std::atomic<uint32_t> progress_start_{0};
  std::atomic<int32_t> progress_target_{0};
  std::atomic<int32_t> progress_duration_{0};
};

}  // namespace pimora
