// The engine's one millisecond clock. Animation, timers and random seeds all read TickCount(), so
// a test can put a ManualClock in its place and step time instead of sleeping. Time-outs of waits
// are the exception: they always run in real time, so that a stopped clock cannot hang anything.
#pragma once

#include <cstdint>

namespace pimora::platform {

// Milliseconds since an arbitrary moment. Wraps after 49 days, so compare differences only.
uint32_t TickCount();

// Like TickCount(), but never replaced and never wrapping.
uint64_t RealMilliseconds();

// Blocks the calling thread in real time; 0 only yields the processor.
void Sleep(uint32_t milliseconds);

// While one exists, TickCount() stands still except when it is stepped. They do not nest.
class ManualClock {
 public:
  explicit ManualClock(uint32_t start = 0);
  ~ManualClock();
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  void Set(uint32_t ticks);
  void Advance(uint32_t milliseconds);

  static bool IsInstalled();
};

}  // namespace pimora::platform
