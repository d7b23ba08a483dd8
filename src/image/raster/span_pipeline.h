// The general way of drawing an image. A run of the source is read into premultiplied 32-bit
// pixels, toned, and written to the target; because the stages meet in that one format, every
// source combines with every effect, mode and target without a routine for each combination.
#pragma once

#include <vector>

#include "image/raster/draw_param.h"
#include "image/raster/span_kernels.h"

namespace pimora {

// A stage's scratch line. Grows and never shrinks.
class SpanBuffer {
 public:
  uint8_t* Reserve(size_t pixel_count) {
    if (bytes_.size() < 4 * pixel_count) bytes_.resize(4 * pixel_count);
    return bytes_.data();
  }

 private:
  std::vector<uint8_t> bytes_;
};

// The first stage. The pixels it returns last until its next call.
class SpanReader {
 public:
  static bool Supports(const PIXImageBuffer& source);

  // `colors` gives an 8-bit source its pixels, and must outlive the drawing.
  SpanReader(const PIXImageBuffer& source, const ColorTable& colors, SpanBuffer& buffer)
      : source_(source), colors_(colors), buffer_(buffer) {}

  uint8_t* ReadLine(int32_t y) const;
  uint8_t* Sample(const SampleWalk& walk, size_t count, bool smooth) const;

 private:
  template <typename Use>
  void WithDecoder(Use use) const;

  const PIXImageBuffer& source_;
  const ColorTable& colors_;
  SpanBuffer& buffer_;
  const SpanKernels& kernels_ = GetSpanKernels();
};

// The other two stages: tone effect, depth test and blend.
class SpanComposer {
 public:
  // Chooses the kernels for a target of 8, 24 or 32 bits. False when the blend mode does not exist
  // at that depth.
  bool Select(const ESpriteDrawParam& param, const PIXImageBuffer& source,
              const PIXImageBuffer& target);

  // Whether Compose() changes the pixels it is given.
  bool HasEffect() const { return toner_ != nullptr; }

  // `depth` is the matching run of the depth buffer, or null for no test.
  void Compose(uint8_t* target, uint8_t* depth, uint8_t* pixels, size_t count);

 private:
  // Which of the pixels that pass the depth test leave their depth behind.
  enum class DepthWrite { kNever, kOpaque, kVisible, kAlways };

  SpanBlend SelectPlainBlend(const ESpriteDrawParam& param, bool has_effect, bool source_has_alpha);
  void Write(uint8_t* target, const uint8_t* pixels, size_t count);
  void WriteWhereNearer(uint8_t* target, uint8_t* depth, const uint8_t* pixels, size_t count);
  bool LeavesDepth(Pixel pixel) const;

  SpanToner toner_ = nullptr;
  Pixel tone_color_ = 0;
  uint32_t tone_opacity_ = 0;
  Pixel alpha_before_tone_ = 0;

  SpanWriter writer_ = nullptr;
  WriterSettings settings_;
  int target_pixel_size_ = 0;
  SpanBuffer widened_target_;

  bool tests_depth_ = false;
  uint32_t depth_ = 0;
  uint32_t depth_sign_flip_ = 0;
  DepthWrite depth_write_ = DepthWrite::kNever;
};

}  // namespace pimora
