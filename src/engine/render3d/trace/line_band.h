// A rectangle whose lines are shared out among threads: each goes to whoever claims it first.
// Begin() must be over before any of them starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "image/geometry.h"

namespace pimora {

class LineBand {
 public:
  void Begin(const Rect& area);
  const Rect& Area() const { return area_; }

  // `line` must lie in the area.
  bool Claim(int32_t line) {
    return !claimed_[static_cast<size_t>(line - area_.top)].exchange(true);
  }

  // The next run of free lines, which is empty when there is none or only the reserve is left.
  Rect ClaimRun(int32_t maximum, int32_t reserve);

 private:
  Rect area_;
  std::vector<std::atomic<bool>> claimed_;
  std::atomic<int32_t> next_line_ = 0;  // ClaimRun() has been over every line above it.
};

}  // namespace pimora
