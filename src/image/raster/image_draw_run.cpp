#include "image/raster/block_routines.h"
#include "image/raster/image_draw.h"
#include "image/raster/image_filters.h"

namespace pimora {
namespace {

// For a box that is known to lie inside.
PIXImageBuffer ViewOf(const PIXImageBuffer& image, const Box& box) {
  return *CreateSubImage(image, box);
}

// The addresses from the first to one past the last byte that a part of an image may touch.
std::pair<uintptr_t, uintptr_t> AddressRange(const PIXImageBuffer& image, const Box& box) {
  const auto top = reinterpret_cast<uintptr_t>(image.Line(box.y));
  const auto bottom = reinterpret_cast<uintptr_t>(image.Line(box.y + box.height - 1));
  return {std::min(top, bottom), std::max(top, bottom) + image.LineBytes()};
}

bool MayOverlap(const PIXImageBuffer& a, const Box& a_part, const PIXImageBuffer& b,
                const Box& b_part) {
  const auto [a_begin, a_end] = AddressRange(a, a_part);
  const auto [b_begin, b_end] = AddressRange(b, b_part);
  return a_begin < b_end && b_begin < a_end;
}

// A blank image of `size` whose pixels mean what those of `model` do.
ImageRef CreateLike(const PIXImageBuffer& model, Size size) {
  ImageRef image = CreateImageBuffer(model.format & ~kImageDoubleWidth, size.width, size.height,
                                     model.bits_per_pixel);
  if (image) {
    image->palette = model.palette;
    image->transparent_index = model.transparent_index;
  }
  return image;
}

}  // namespace

void OXN_DRAW_CONTEXT::ImageDraw::Run() {
  if (routine_ == Routine::kNothing) return;
  const Size size = {source_part_.width, source_part_.height};
  const Box written =
      routine_ == Routine::kSampledSpans
          ? Box{0, spans_.first, target_.width, static_cast<int32_t>(spans_.spans.size())}
          : Box{corner_.x, corner_.y, size.width, size.height};

  // An image drawn onto itself is read from a snapshot, so no routine has to mind its direction.
  // A snapshot also starts on a byte, which a part of a 1- or 4-bit image need not.
  ImageRef snapshot;
  if (source_.bits_per_pixel < 8 || MayOverlap(source_, source_part_, target_, written)) {
    snapshot = CreateLike(source_, size);
    if (!snapshot) return;
    CopyImagePixels(*snapshot, {}, source_, source_part_);
  }
  const PIXImageBuffer source = snapshot ? *snapshot : ViewOf(source_, source_part_);

  if (routine_ == Routine::kSampledSpans) {
    RunSampledSpans(source);
  } else {
    RunUpright(source, written);
  }
}

void OXN_DRAW_CONTEXT::ImageDraw::RunUpright(const PIXImageBuffer& source, const Box& written) {
  const PIXImageBuffer target = ViewOf(target_, written);
  switch (routine_) {
    case Routine::kCopy:
      return CopyImagePixels(target_, corner_, source, Box::From(source.Bounds()));
    case Routine::kCopyIndexes:
      return block_routines::CopyIndexes(target, source);
    case Routine::kExpandPalette:
      return block_routines::ExpandPalette(target, source, colors_, transparency_);
    case Routine::kComposeCoverage:
      return block_routines::ComposeCoverage(target, source, colors_, coverage_->adds);
    case Routine::kConvertFormat:
      return RunConversion(target, source);
    default:
      return RunLines(target, source);
  }
}

void OXN_DRAW_CONTEXT::ImageDraw::RunConversion(const PIXImageBuffer& target,
                                                const PIXImageBuffer& source) {
  if (target.bits_per_pixel >= 8) return ConvertImageFormat(target, source).Ignore();

  // A view of a packed target starts on a byte, which may be left of the clip.
  const ImageRef converted = CreateLike(target_, source.Dimensions());
  if (!converted || ConvertImageFormat(*converted, source).Failed()) return;
  CopyImagePixels(target_, corner_, *converted, Box::From(source.Bounds()));
}

void OXN_DRAW_CONTEXT::ImageDraw::RunLines(const PIXImageBuffer& target,
                                           const PIXImageBuffer& source) {
  const SpanReader reader(source, colors_, span_buffer_);
  const bool in_place = source.bits_per_pixel == 32 && !composer_.HasEffect();
  for (int32_t y = 0; y < source.height; ++y) {
    composer_.Compose(target.Line(y), depth_ ? depth_->Address(corner_.x, corner_.y + y) : nullptr,
                      in_place ? source.Line(y) : reader.ReadLine(y),
                      static_cast<size_t>(source.width));
  }
}

void OXN_DRAW_CONTEXT::ImageDraw::RunSampledSpans(const PIXImageBuffer& source) {
  const SpanReader reader(source, colors_, span_buffer_);
  SampleWalk line_start = walk_;
  int32_t y = spans_.first;
  for (const OXN_SPAN& span : spans_.spans) {
    const int32_t left = std::max(span.left, clip_.left);
    const int32_t right = std::min(span.NearestRight(), clip_.right);
    if (left <= right) {
      SampleWalk walk = line_start;
      walk.x += left * walk.step_x;
      walk.y += left * walk.step_y;
      const auto count = static_cast<size_t>(right - left + 1);
      composer_.Compose(target_.Address(left, y), depth_ ? depth_->Address(left, y) : nullptr,
                        reader.Sample(walk, count, smooth_), count);
    }

    line_start.x += line_step_x_;
    line_start.y += line_step_y_;
    ++y;
  }
}

}  // namespace pimora
