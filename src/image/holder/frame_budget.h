// An unchanged frame costs a file only a few bytes, so the file's length does not bound the memory
// that loading all of its frames takes. This does.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "image/image_buffer.h"

namespace pimora {

class FrameBudget {
 public:
  // False once the frames so far are more than any animation may hold.
  bool Spend(const PIXImageBuffer& frame) {
    spent_ += std::abs(frame.ByteSize());
    return spent_ <= kMostBytes;
  }

  int64_t Spent() const { return spent_; }

 private:
  static constexpr int64_t kMostBytes = int64_t{1} << 31;

  int64_t spent_ = 0;
};

}  // namespace pimora
