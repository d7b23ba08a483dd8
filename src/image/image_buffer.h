// The one in-memory raster: decoded pictures, sprite surfaces, glyphs, textures and depth buffers.
//
// A PIXImageBuffer is a description of pixels, and like a std::span it is shallow: a const header
// still gives writable lines. It comes in two forms.
//
//  - A view is a plain value that owns nothing. Fill one in by hand to describe foreign memory, cut
//    one out with CreateSubImage(), or copy any header: the copy of a full buffer is a view of it.
//  - A full buffer lives on the image heap and is counted. Hold it through an ImageRef.
//
// The pitch is signed and lines may be unaligned or have other pixels between them, so always go
// through Line(). Only the reference count is thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "base/error.h"
#include "image/geometry.h"
#include "image/pixel.h"

namespace pimora {

// The format word: a colour model in the low 24 bits, plus flags.
constexpr uint32_t kImageModelMask = 0x00FFFFFF;
constexpr uint32_t kImageRgb = 1;
constexpr uint32_t kImageGrey = 2;
constexpr uint32_t kImageLumaChroma = 4;  // Bytes: Y, Cb, Cr.
constexpr uint32_t kImageHls = 6;         // Bytes: lightness, saturation, hue.
constexpr uint32_t kImageZBuffer = 0x2005;
constexpr uint32_t kImagePalette = 0x01000000;
constexpr uint32_t kImageTransparentIndex = 0x02000000;
constexpr uint32_t kImageAlpha = 0x04000000;
// Each line holds two images of the header's width side by side: a stereo pair.
constexpr uint32_t kImageDoubleWidth = 0x10000000;
constexpr uint32_t kImageRgba = kImageRgb | kImageAlpha;

// Creation flags.
constexpr uint32_t kCreateDeviceImage = 0x01;   // Has a device context; see device_context.h.
constexpr uint32_t kCreateSharedPixels = 0x10;  // CreateImageBufferReference() never converts.

constexpr uint32_t kViewHeaderSize = 48;
constexpr uint32_t kFullHeaderSize = 76;

// Says which form a header has. It belongs to the object and not to its value, so it is never
// copied.
class ImageHeaderTag {
 public:
  ImageHeaderTag() = default;
  ImageHeaderTag(const ImageHeaderTag&) {}
  ImageHeaderTag& operator=(const ImageHeaderTag&) { return *this; }

  uint32_t HeaderSize() const { return header_size_; }

 private:
  friend class FullImageBuffer;
  uint32_t header_size_ = kViewHeaderSize;
};

struct PIXImageBuffer {
  ImageHeaderTag tag = {};
  uint32_t format = 0;
  uint8_t* first_line = nullptr;
  std::span<Pixel> palette = {};
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits_per_pixel = 0;  // 1, 4, 8, 16, 24 or 32. 1 and 4 pack from a byte's top bit.
  ptrdiff_t pitch = 0;
  uint32_t transparent_index = 0;  // Counts only with kImageTransparentIndex.

  bool IsFull() const { return tag.HeaderSize() == kFullHeaderSize; }
  uint32_t Model() const { return format & kImageModelMask; }
  bool IsTrueColor() const { return bits_per_pixel == 24 || bits_per_pixel == 32; }
  bool HasAlpha() const { return (format & kImageAlpha) != 0; }
  bool HasTransparentIndex() const { return (format & kImageTransparentIndex) != 0; }
  bool IsDoubleWidth() const { return (format & kImageDoubleWidth) != 0; }

  Size Dimensions() const { return {width, height}; }
  Rect Bounds() const { return {0, 0, width - 1, height - 1}; }

  uint8_t* Line(ptrdiff_t y) const { return first_line + y * pitch; }
  // The byte that holds the start of a pixel.
  uint8_t* Address(ptrdiff_t x, ptrdiff_t y) const { return Line(y) + x * bits_per_pixel / 8; }
  // What `width` pixels take: one half of a double-width line, and no padding.
  size_t LineBytes() const {
    return (static_cast<size_t>(width) * static_cast<size_t>(bits_per_pixel) + 7) / 8;
  }
  // Signed like the pitch. A full buffer counts its spare line.
  ptrdiff_t ByteSize() const { return (ptrdiff_t{height} + (IsFull() ? 1 : 0)) * pitch; }
};

// Both fail for null and for a view. Prefer ImageRef, which calls them.
ZAMError AddRefImageBuffer(const PIXImageBuffer* buffer);
ZAMError ReleaseImageBuffer(const PIXImageBuffer* buffer);

// A counted handle: copies share one buffer, which goes with the last of them.
class ImageRef {
 public:
  ImageRef() = default;
  ImageRef(std::nullptr_t) {}
  ImageRef(const ImageRef& other) : ImageRef(other.buffer_, other.counted_) {
    if (counted_) AddRefImageBuffer(buffer_).Ignore();
  }
  ImageRef(ImageRef&& other) noexcept
      : ImageRef(std::exchange(other.buffer_, nullptr), std::exchange(other.counted_, false)) {}
  ImageRef& operator=(ImageRef other) noexcept {
    std::swap(buffer_, other.buffer_);
    std::swap(counted_, other.counted_);
    return *this;
  }
  ~ImageRef() {
    if (counted_) ReleaseImageBuffer(buffer_).Ignore();
  }

  // Adds a reference to a full buffer. A view cannot be kept alive, so it is only borrowed.
  static ImageRef Share(PIXImageBuffer* buffer) {
    return {buffer, AddRefImageBuffer(buffer).Succeeded()};
  }
  // Takes over a reference that the caller holds.
  static ImageRef Adopt(PIXImageBuffer* buffer) {
    return {buffer, buffer != nullptr && buffer->IsFull()};
  }
  // Hands the reference to the caller, who must pass it to ReleaseImageBuffer().
  [[nodiscard]] PIXImageBuffer* Detach() {
    counted_ = false;
    return std::exchange(buffer_, nullptr);
  }

  PIXImageBuffer* get() const { return buffer_; }
  PIXImageBuffer* operator->() const { return buffer_; }
  PIXImageBuffer& operator*() const { return *buffer_; }
  explicit operator bool() const { return buffer_ != nullptr; }
  friend bool operator==(const ImageRef& a, const ImageRef& b) { return a.buffer_ == b.buffer_; }

 private:
  ImageRef(PIXImageBuffer* buffer, bool counted) : buffer_(buffer), counted_(counted) {}

  PIXImageBuffer* buffer_ = nullptr;
  bool counted_ = false;
};

// Is told when the full buffer it is attached to loses its last reference.
class ImageReleaseHook {
 public:
  ImageReleaseHook() = default;
  ImageReleaseHook(const ImageReleaseHook&) = delete;
  ImageReleaseHook& operator=(const ImageReleaseHook&) = delete;
  virtual ~ImageReleaseHook() { DetachImageBuffer(); }

  // A view has no end to report, so attaching to one only detaches.
  void AttachImageBuffer(PIXImageBuffer* buffer);
  void DetachImageBuffer();

 protected:
  // The hook is already detached and may delete itself. The pixels are still there.
  virtual void OnImageReleased(PIXImageBuffer& buffer) = 0;

 private:
  friend class FullImageBuffer;
  PIXImageBuffer* buffer_ = nullptr;
  ImageReleaseHook* next_ = nullptr;
};

// A cleared buffer with a positive pitch, lines aligned to 16 bytes and one spare line beside them.
// A size below 1 becomes 1. Up to 8 bits it has a palette whose entry i is the grey i. Null when
// the depth is not in 1 ... 32 or there is no room; sizes that come from a file must be checked
// against the file first.
ImageRef CreateImageBuffer(uint32_t format, int32_t width, int32_t height, int32_t bits_per_pixel,
                           uint32_t creation_flags = 0);

// A full buffer for the part of `source` inside `rect` (null: all of it), or null when there is no
// such part. With a 32-bit source or kCreateSharedPixels it shares the pixels, and keeps a full
// source alive; otherwise it is a copy converted to 32 bits.
ImageRef CreateImageBufferReference(const PIXImageBuffer& source, const Rect* rect,
                                    uint32_t creation_flags = 0);

// Same format, size, orientation, palette, transparent index and pixels.
ImageRef CopyImageBuffer(const PIXImageBuffer& source, uint32_t creation_flags = 0);

// A view of the part of `box` that lies inside the source. It may have no columns, but not no
// lines. Below 8 bits the left edge moves to the start of its byte.
std::optional<PIXImageBuffer> CreateSubImage(const PIXImageBuffer& source, const Box& box);

// A view of the right-hand image of a double-width buffer.
std::optional<PIXImageBuffer> GetSecondHalfImageView(const PIXImageBuffer& source);

// Turns the image upside down by negating its pitch. No pixel moves.
void FlipImageBuffer(PIXImageBuffer& buffer);

// Sets every pixel of a full buffer of 8 bits or more, in both halves at double width.
ZAMError FillImageBuffer(const PIXImageBuffer& buffer, uint32_t value);

// The raw value at any depth. Outside the image reading gives 0 and writing false.
uint32_t GetImagePixel(const PIXImageBuffer& buffer, int32_t x, int32_t y);
bool SetImagePixel(const PIXImageBuffer& buffer, int32_t x, int32_t y, uint32_t value);

// Copies the `part` of `source`, bit for bit, to `corner` in an image of the same depth. The block
// must lie inside both images, and the two blocks must not overlap.
void CopyImagePixels(const PIXImageBuffer& destination, Point corner, const PIXImageBuffer& source,
                     const Box& part);

// The part of a source, in its own coordinates, that shows inside `clip` when the corner of
// `source_rect` (null: the whole source) is put at `position`. Null pointers impose no limit, but
// one of `source_rect` and `source_size` is needed.
std::optional<Box> ClipImageRectangle(const Rect* clip, const Rect* source_rect, Point position,
                                      const Size* source_size);

}  // namespace pimora
