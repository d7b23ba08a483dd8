// The inner loops of the rasteriser. Each works on one run of 32-bit pixels at any alignment.
//
// Ask for the set once per drawing: it is the one compiled for the best instruction set that the
// processor has, and all sets give the same pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "image/image_buffer.h"

namespace pimora {

using ColorTable = std::array<Pixel, 256>;

enum class SpanBlend {
  kCopy,
  kOver,
  kOverColors,
  kOverGrey,
  kAdd,
  kSubtract,
  kMultiply,
  kDodge,
  kLighten,
  kDarken,
  kCrossFade,
  kTransmit,
};

enum class SpanEffect { kNone, kAddColor, kModulate, kPremultiply, kColorKey, kFadeToWhite };

// What a writer does to each source pixel on the way, in this order.
struct WriterSettings {
  Pixel forced_alpha = 0;     // ORed in.
  uint32_t opacity = 256;     // Scales all four channels.
  uint32_t transparency = 0;  // The target's weight in a cross-fade.
};

// A straight walk over a source image in 16.16 coordinates. Outside, the edge pixels repeat.
struct SampleWalk {
  int64_t x = 0;
  int64_t y = 0;
  int64_t step_x = 0;
  int64_t step_y = 0;
};

// Turns a mask value m into clamp(offset + (m * scale + 8) / 16) and multiplies a pixel by it.
struct MaskSettings {
  Pixel forced_alpha = 0;
  int32_t offset = 0;
  int32_t scale = 16;
  bool round_up = false;
};

using SpanWriter = void (*)(uint8_t* target, const uint8_t* source, size_t count,
                            const WriterSettings& settings);
using SpanToner = void (*)(uint8_t* pixels, size_t count, Pixel color, uint32_t opacity);
using SpanSampler = void (*)(uint8_t* pixels, size_t count, const PIXImageBuffer& source,
                             SampleWalk walk);

struct SpanKernels {
  // Without `fades` the writer ignores the opacity.
  SpanWriter (*select_writer)(SpanBlend blend, bool fades);
  // Null for SpanEffect::kNone. Only modulating, premultiplying and fading use the opacity.
  SpanToner (*select_toner)(SpanEffect effect);

  // For 32-bit sources.
  SpanSampler sample_nearest;
  SpanSampler sample_bilinear;

  // Composes colors[coverage] over the target. colors[0] must be 0.
  void (*compose_coverage)(uint8_t* target, const uint8_t* coverage, size_t count,
                           const ColorTable& colors);
  // `target` may be `source`.
  void (*apply_mask)(uint8_t* target, const uint8_t* source, const uint8_t* mask, size_t count,
                     const MaskSettings& settings);
};

const SpanKernels& GetSpanKernels();

// The pixel of `size` that a 16.16 position falls in.
inline ptrdiff_t ClampSample(int64_t position, int32_t size) {
  return std::clamp<int64_t>(position >> 16, 0, size - 1);
}

// Between packed pixels of 1 or 3 bytes and the low bytes of 32-bit ones. `fill` gives the rest.
void WidenPixels(uint8_t* pixels, const uint8_t* packed, size_t count, int pixel_size, Pixel fill);
void NarrowPixels(uint8_t* packed, const uint8_t* pixels, size_t count, int pixel_size);

}  // namespace pimora
