// A shape as the rasteriser sees it: one horizontal run on each of a range of consecutive lines.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "image/geometry.h"

namespace pimora {

// Two 32-bit colours, interpolated as eight separate bytes.
using SpanColors = std::array<uint8_t, 8>;
using VertexVector = std::array<float, 4>;
using SpanVector = std::array<int16_t, 4>;

constexpr int32_t kSpanVectorOne = 16384;
constexpr uint32_t kHalfPixelFraction = 0x8000;
constexpr uint32_t kLargestFraction = 0xFFFF;

// Both ends are inclusive columns; the fractions count 1/65536 of a pixel further to the right.
struct OXN_SPAN {
  int32_t left = 0;
  uint32_t left_fraction = 0;
  int32_t right = 0;
  uint32_t right_fraction = 0;
  SpanColors left_colors = {};
  SpanColors right_colors = {};
  SpanVector left_vector = {};
  SpanVector right_vector = {};

  // Rounded by the fractions, which can take them one column past the clip.
  int32_t NearestLeft() const { return left + (left_fraction >= kHalfPixelFraction ? 1 : 0); }
  int32_t NearestRight() const { return right + (right_fraction >= kHalfPixelFraction ? 1 : 0); }
};

// Keeps its storage when cleared, so a list that is reused stops allocating.
struct OXN_SPAN_LIST {
  int32_t first = 0;  // The line of spans[0].
  std::vector<OXN_SPAN> spans;

  bool IsEmpty() const { return spans.empty(); }
  int32_t Last() const { return first + static_cast<int32_t>(spans.size()) - 1; }

  void KeepLines(int32_t top, int32_t bottom) {
    spans.erase(spans.end() - std::clamp<int64_t>(int64_t{Last()} - bottom, 0, std::ssize(spans)),
                spans.end());
    spans.erase(spans.begin(),
                spans.begin() + std::clamp<int64_t>(int64_t{top} - first, 0, std::ssize(spans)));
    first = std::max(first, top);
  }
};

// Fills `list` with the part of a polygon that lies inside `clip`, and says whether there is any.
// The polygon may wind either way, but each line should meet it in one interval. `colors` and
// `vectors` are either empty or have one entry for each vertex; vectors are normalised first.
//
// Lines are sampled along their upper edge, and a polygon owns its bottom edge but not its top:
// one from y = 10 to y = 20 covers lines 11 to 20. Only on the clip's top line is the top edge
// drawn too. A polygon with a coordinate that is not finite covers nothing.
bool ScanConvertPolygon(OXN_SPAN_LIST& list, const Rect& clip, std::span<const PointF> vertices,
                        std::span<const SpanColors> colors = {},
                        std::span<const VertexVector> vectors = {});

}  // namespace pimora
