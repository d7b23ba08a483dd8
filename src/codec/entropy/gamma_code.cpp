// The gamma code. 1 is the bit 0; any other value is a 1 and then its bits below the highest, each
// followed by a bit that says whether another comes.
//
// Bytes are coded as alternating runs of zeros and of other values, after one bit for the kind of
// the first. A run is its length and then, for other values, a sign bit and a magnitude each.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <span>

#include "codec/entropy/decode_context.h"
#include "codec/entropy/encode_context.h"

namespace pimora {
namespace {

constexpr int32_t kLargestExtensibleValue = 0x3FFFFFFF;

// The run of zeros, or of other values, that `bytes` starts with.
std::span<const int8_t> LeadingRun(std::span<const int8_t> bytes) {
  const bool zeros = bytes.front() == 0;
  const auto end = std::ranges::find_if(bytes, [&](int8_t byte) { return (byte == 0) != zeros; });
  return {bytes.begin(), end};
}

}  // namespace

int32_t TOVAKDecodeContext::ReadGammaCode() {
  if (!HaveBits(1)) return kNoGammaCode;
  int32_t value = 1;
  for (bool more = TakeBits(1) != 0; more;) {
    if (value > kLargestExtensibleValue || !HaveBits(2)) return kNoGammaCode;
    const uint32_t pair = TakeBits(2);
    value = value << 1 | static_cast<int32_t>(pair >> 1);
    more = (pair & 1) != 0;
  }
  return value;
}

void TOVAKDecodeContext::PrepareGammaDecoder() { Select(&TOVAKDecodeContext::DecodeGammaBytes); }

void TOVAKDecodeContext::InitializeGammaDecoder() {
  run_is_nonzero_ = ReadBit() != 0;
  pending_ = 0;
}

size_t TOVAKDecodeContext::DecodeGammaBytes(void* destination, size_t count) {
  auto* bytes = static_cast<uint8_t*>(destination);
  size_t done = 0;
  while (done < count) {
    if (pending_ == 0) {
      const int32_t length = ReadGammaCode();
      if (length == kNoGammaCode) break;
      pending_ = static_cast<size_t>(length);
    }

    const size_t piece = std::min(pending_, count - done);
    if (run_is_nonzero_) {
      for (size_t i = 0; i < piece; ++i) {
        const bool negative = ReadBit() != 0;
        const int32_t magnitude = ReadGammaCode();
        if (magnitude == kNoGammaCode) return done + i;
        bytes[done + i] = static_cast<uint8_t>(negative ? -magnitude : magnitude);
      }
    } else {
      std::fill_n(bytes + done, piece, 0);
    }
    done += piece;
    pending_ -= piece;
    if (pending_ == 0) run_is_nonzero_ = !run_is_nonzero_;
  }
  return done;
}

int TOVAKEncodeContext::GammaCodeLength(uint32_t value) {
  return 2 * static_cast<int>(std::bit_width(value)) - 1;
}

size_t TOVAKEncodeContext::EstimateGammaBytesLength(const void* data, size_t count) {
  size_t bits = 1;
  for (std::span rest(static_cast<const int8_t*>(data), count); !rest.empty();) {
    const auto run = LeadingRun(rest);
    bits += GammaCodeLength(static_cast<uint32_t>(run.size()));
    if (run.front() != 0) {
      for (const int8_t value : run) bits += 1 + GammaCodeLength(std::abs(value));
    }
    rest = rest.subspan(run.size());
  }
  return bits;
}

void TOVAKEncodeContext::PutGammaCode(uint32_t value) {
  PutBits(value > 1 ? 1 : 0, 1);
  for (int bit = static_cast<int>(std::bit_width(value)) - 2; bit >= 0; --bit) {
    PutBits((value >> bit & 1) << 1 | (bit > 0 ? 1 : 0), 2);
  }
}

ZAMError TOVAKEncodeContext::WriteGammaCode(uint32_t value) {
  PutGammaCode(value);
  return Status();
}

void TOVAKEncodeContext::PrepareGammaEncoder() {
  routine_ = &TOVAKEncodeContext::EncodeGammaBytes;
  finish_routine_ = &TOVAKEncodeContext::FlushBits;
}

size_t TOVAKEncodeContext::EncodeGammaBytes(const void* data, size_t count) {
  std::span rest(static_cast<const int8_t*>(data), count);
  PutBits(!rest.empty() && rest.front() != 0 ? 1 : 0, 1);
  while (!rest.empty()) {
    const auto run = LeadingRun(rest);
    PutGammaCode(static_cast<uint32_t>(run.size()));
    if (run.front() != 0) {
      for (const int8_t value : run) {
        PutBits(value < 0 ? 1 : 0, 1);
        PutGammaCode(std::abs(value));
      }
    }
    if (output_failed_) break;
    rest = rest.subspan(run.size());
  }
  return count - rest.size();
}

}  // namespace pimora
