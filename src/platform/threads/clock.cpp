/*
 * Supplies milliseconds from the steady clock, or from a process-wide counter while a ManualClock
 * exists. Real time and sleeping ignore that counter.
 */
#include "platform/threads/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace pimora::platform {
namespace {

std::atomic<bool> manual_clock_installed = false;
std::atomic<uint32_t> manual_ticks = 0;

}  // namespace

uint32_t TickCount() {
  // The cast keeps the low 32 bits, which is where the wrap comes from.
  return manual_clock_installed ? manual_ticks.load() : static_cast<uint32_t>(RealMilliseconds());
}

uint64_t RealMilliseconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void Sleep(uint32_t milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

ManualClock::ManualClock(uint32_t start) {
  // The ticks are stored before the flag, so a thread that sees the clock installed cannot read a
  // value left by an earlier one.
  manual_ticks = start;
  manual_clock_installed = true;
}

ManualClock::~ManualClock() { manual_clock_installed = false; }

void ManualClock::Set(uint32_t ticks) { manual_ticks = ticks; }

void ManualClock::Advance(uint32_t milliseconds) { manual_ticks += milliseconds; }

bool ManualClock::IsInstalled() { return manual_clock_installed; }

}  // namespace pimora::platform
