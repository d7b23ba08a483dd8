// Views and pixel access: what works on any header, whoever owns its pixels.
#include "image/image_buffer.h"

namespace pimora {
namespace {

// Where a pixel of 1 or 4 bits lies in its byte.
int PackedShift(const PIXImageBuffer& buffer, int64_t x) {
  // Pixels fill a byte from its high bits down: at 1 bit x = 10 gives shift 5, and at 4 bits x = 3
  // gives shift 0.
  return 8 - buffer.bits_per_pixel - static_cast<int>(x * buffer.bits_per_pixel % 8);
}

uint32_t PackedMask(const PIXImageBuffer& buffer) { return (1U << buffer.bits_per_pixel) - 1; }

}  // namespace

// The view is a copied header over the source's own pixels, so writing through it changes the
// source. A box that hangs over an edge is cut first: x = -10 with width 30 starts at 0 and is 20
// wide.
std::optional<PIXImageBuffer> CreateSubImage(const PIXImageBuffer& source, const Box& box) {
  const int32_t left = std::max(box.x, 0);
  const int32_t top = std::max(box.y, 0);
  // Summed in 64 bits, because x plus width may not fit in an int32_t.
  const int64_t right = std::min<int64_t>(int64_t{box.x} + box.width, source.width);
  const int64_t bottom = std::min<int64_t>(int64_t{box.y} + box.height, source.height);
  if (right < left || bottom <= top) return std::nullopt;

  PIXImageBuffer view = source;
  view.first_line = source.Address(left, top);
  view.width = static_cast<int32_t>(right - left);
  view.height = static_cast<int32_t>(bottom - top);
  return view;
}

std::optional<PIXImageBuffer> GetSecondHalfImageView(const PIXImageBuffer& source) {
  if (!source.IsDoubleWidth()) return std::nullopt;
  PIXImageBuffer view = source;
  // The second half begins `width` pixels into the same lines, so size and pitch stay as they are.
  view.first_line = source.Address(source.width, 0);
  return view;
}

void FlipImageBuffer(PIXImageBuffer& buffer) {
  // The last line must be found while the pitch still has its old sign. Flipping twice restores
  // the header.
  if (buffer.height > 0) buffer.first_line = buffer.Line(buffer.height - 1);
  buffer.pitch = -buffer.pitch;
}

// A result of 0 may be a real pixel, a place outside the image or an unsupported depth.
uint32_t GetImagePixel(const PIXImageBuffer& buffer, int32_t x, int32_t y) {
  if (!buffer.Bounds().Contains(Point{x, y})) return 0;
  const uint8_t* address = buffer.Address(x, y);
  switch (buffer.bits_per_pixel) {
    case 1:
    case 4:
      return static_cast<uint32_t>(*address >> PackedShift(buffer, x)) & PackedMask(buffer);
    case 8:
      return *address;
    case 16:
      return LoadPixel16(address);
    case 24:
      return LoadPixel24(address);
    case 32:
      return LoadPixel32(address);
    default:
      return 0;
  }
}

// Bits of `value` beyond the pixel's depth are dropped, and at 1 or 4 bits the byte's other pixels
// keep their values.
bool SetImagePixel(const PIXImageBuffer& buffer, int32_t x, int32_t y, uint32_t value) {
  if (!buffer.Bounds().Contains(Point{x, y})) return false;
  uint8_t* address = buffer.Address(x, y);
  switch (buffer.bits_per_pixel) {
    case 1:
    case 4: {
      const int shift = PackedShift(buffer, x);
      const uint32_t mask = PackedMask(buffer) << shift;
      *address = static_cast<uint8_t>((*address & ~mask) | ((value << shift) & mask));
      return true;
    }
    case 8:
      *address = static_cast<uint8_t>(value);
      return true;
    case 16:
      StorePixel16(address, value);
      return true;
    case 24:
      StorePixel24(address, value);
      return true;
    case 32:
      StorePixel32(address, value);
      return true;
    default:
      return false;
  }
}

// Both images must have the same depth. From 8 bits up, lines are copied without a bounds check,
// so the part must lie inside both images and the lines must not overlap.
void CopyImagePixels(const PIXImageBuffer& destination, Point corner, const PIXImageBuffer& source,
                     const Box& part) {
  // A negative width would turn into a huge size_t below.
  if (part.width <= 0) return;
  const size_t line_size =
      static_cast<size_t>(part.width) * static_cast<size_t>(source.bits_per_pixel / 8);
  for (int32_t y = 0; y < part.height; ++y) {
    if (source.bits_per_pixel >= 8) {
      std::memcpy(destination.Address(corner.x, corner.y + y), source.Address(part.x, part.y + y),
                  line_size);
      continue;
    }
    // Packed pixels may sit at different shifts in the two images, so they move one at a time.
    for (int32_t x = 0; x < part.width; ++x) {
      SetImagePixel(destination, corner.x + x, corner.y + y,
                    GetImagePixel(source, part.x + x, part.y + y));
    }
  }
}

// `clip` is in target coordinates, while the result is in source coordinates. `position` is where
// the corner of the part lands.
std::optional<Box> ClipImageRectangle(const Rect* clip, const Rect* source_rect, Point position,
                                      const Size* source_size) {
  if (source_rect == nullptr && source_size == nullptr) return std::nullopt;
  Rect part = source_rect != nullptr ? *source_rect : Rect::At({}, *source_size);
  part.left = std::max(part.left, 0);
  part.top = std::max(part.top, 0);
  if (source_size != nullptr) part = part.Intersection(Rect::At({}, *source_size));

  if (clip != nullptr) {
    // Carries the clip over to the source: with part.left 0 and position.x 50, a clip starting at
    // 60 starts at 10 in the image. The sums are 64-bit and saturate on the way back.
    const int64_t to_source_x = int64_t{part.left} - position.x;
    const int64_t to_source_y = int64_t{part.top} - position.y;
    part = part.Intersection({SaturateCoordinate(clip->left + to_source_x),
                              SaturateCoordinate(clip->top + to_source_y),
                              SaturateCoordinate(clip->right + to_source_x),
                              SaturateCoordinate(clip->bottom + to_source_y)});
  }
  if (part.IsEmpty()) return std::nullopt;
  return Box::From(part);
}

}  // namespace pimora
