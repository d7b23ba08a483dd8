/*
 * Draws images onto a window's canvas, confined to a list of clip rectangles. Pixels of other
 * depths are converted to 32 bits first, then copied line by line or stretched to the nearest
 * source pixel. drawn_ gathers the bounds of what was touched, and the destructor presents the
 * parts of it inside the clip, so drawing is presented when the DC goes out of scope.
 */
#include "engine/window/window_dc.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/window/native_geometry.h"
#include "platform/desktop/window.h"

namespace pimora {
namespace {

// For both ways of drawing, the image has 32 bits and `area` lies inside the canvas.
void CopyLines(const PIXImageBuffer& image, Point offset, const Rect& area,
               const PIXImageBuffer& canvas) {
  // The offset leads from canvas to image coordinates. With source.x 10 and destination.x 100 it
  // is -90, so canvas column 105 reads image column 15. Parts outside the image are cut off here.
  const Rect from = area.Translated(offset).Intersection(image.Bounds());
  if (from.IsEmpty()) return;
  const size_t bytes = static_cast<size_t>(from.Width()) * sizeof(Pixel);
  for (int32_t y = from.top; y <= from.bottom; ++y) {
    std::memcpy(canvas.Address(from.left - offset.x, y - offset.y), image.Address(from.left, y),
                bytes);
  }
}

// The source column or line under the middle of destination step `step`.
int64_t Nearest(int64_t step, int32_t source_start, int32_t source_length, int32_t length) {
  // Stretching 2 pixels to 4 gives columns 0, 0, 1, 1; shrinking 4 to 2 gives 1 and 3. The 64-bit
  // step keeps the product from overflowing, and length is positive because callers pass only
  // steps inside a non-empty destination.
  return source_start + (step * source_length + source_length / 2) / length;
}

void StretchLines(const PIXImageBuffer& image, const Box& source, const Box& destination,
                  const Rect& area, const PIXImageBuffer& canvas) {
  // Columns only rise, so those that lie inside the image are one run.
  std::vector<uint32_t> offsets;
  int32_t left = area.left;
  for (int64_t x = area.left; x <= area.right; ++x) {
    const int64_t column = Nearest(x - destination.x, source.x, source.width, destination.width);
    if (column < 0) {
      // Canvas columns that fall before the image are skipped by moving the start of the run;
      // those beyond its right edge are simply not added.
      ++left;
    } else if (column < image.width) {
      offsets.push_back(static_cast<uint32_t>(column * 4));
    }
  }
  for (int64_t y = area.top; y <= area.bottom; ++y) {
    const int64_t line = Nearest(y - destination.y, source.y, source.height, destination.height);
    if (line < 0 || line >= image.height) continue;
    const uint8_t* from = image.Line(line);
    uint8_t* to = canvas.Address(left, y);
    for (const uint32_t offset : offsets) {
      StorePixel32(to, LoadPixel32(from + offset));
      to += sizeof(Pixel);
    }
  }
}

}  // namespace

WindowDC::WindowDC(std::shared_ptr<platform::Window> window, std::vector<Rect> clip)
    : window_(std::move(window)), clip_(std::move(clip)) {}

WindowDC::WindowDC(std::shared_ptr<platform::Window> window, std::vector<Rect> clip, bool erase)
    : WindowDC(std::move(window), std::move(clip)) {
  if (!erase || window_ == nullptr) return;
  const platform::Canvas canvas = window_->LockCanvas();
  for (const Rect& rect : clip_) {
    // The clip was gathered earlier and may exceed the canvas as it is now.
    const Rect area = rect.Intersection(Rect::At({}, FromNative(canvas.size)));
    if (area.IsEmpty()) continue;
    for (int32_t y = area.top; y <= area.bottom; ++y) {
      std::fill_n(canvas.Row(y) + area.left, area.Width(), 0);
    }
    drawn_ = drawn_.Union(area);
  }
}

WindowDC::~WindowDC() {
  for (const Rect& rect : clip_) {
    // drawn_ is a single box that can span gaps between clip rectangles, hence the intersection.
    // It stays empty without a window, so window_ is not used when null.
    const Rect area = rect.Intersection(drawn_);
    if (!area.IsEmpty()) window_->Present(ToNative(area));
  }
}

bool WindowDC::DrawPixels(const PIXImageBuffer& image, const Box& source, const Box& destination) {
  if (window_ == nullptr) return false;
  if (image.bits_per_pixel != 32) {
    const ImageRef converted = CreateImageBufferReference(image, nullptr);
    // The second call must find 32 bits, or it would convert again.
    return converted && DrawPixels(*converted, source, destination);
  }
  const bool unscaled = source.width == destination.width && source.height == destination.height;
  const Point offset = Point{source.x, source.y} - Point{destination.x, destination.y};

  const platform::Canvas locked = window_->LockCanvas();
  const PIXImageBuffer canvas = FromNative(locked);
  const Rect visible = destination.ToRect().Intersection(canvas.Bounds());
  for (const Rect& rect : clip_) {
    const Rect area = rect.Intersection(visible);
    if (area.IsEmpty()) continue;
    if (unscaled) {
      CopyLines(image, offset, area, canvas);
    } else {
      StretchLines(image, source, destination, area, canvas);
    }
    drawn_ = drawn_.Union(area);
  }
  // Also true when clipping left nothing to draw; false means no window or a failed conversion.
  return true;
}

}  // namespace pimora
