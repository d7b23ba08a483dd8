// Uncompressed device-independent bitmaps, as a BMP file and packed in memory. The other kinds of
// BMP are read by extended_bitmap.h.
//
// Bitmap rows run bottom-up. Reading gives an image whose line 0 is the top row; writing takes the
// rows in memory order, which is upright for such an image and upside down for a new buffer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/image_buffer.h"

namespace pimora {

class BinaryReader;
class BinaryWriter;
class ZAMFileObject;

struct BitmapFileHeader {
  static constexpr uint32_t kStoredSize = 14;
  static constexpr uint16_t kSignature = 0x4D42;  // "BM"

  uint16_t signature = kSignature;
  uint32_t file_size = 0;
  uint32_t reserved = 0;
  uint32_t pixel_offset = 0;

  void Read(BinaryReader& in);
  void Write(BinaryWriter& out) const;
  // Whether it can be followed by a BitmapInfoHeader.
  bool IsPlain() const;
};

struct BitmapInfoHeader {
  static constexpr uint32_t kStoredSize = 40;

  // compression
  static constexpr uint32_t kUncompressed = 0;
  static constexpr uint32_t kRunLength8 = 1;
  static constexpr uint32_t kRunLength4 = 2;
  static constexpr uint32_t kBitFields = 3;

  uint32_t size = kStoredSize;
  int32_t width = 0;
  int32_t height = 0;  // Negative when the rows run top-down.
  uint16_t planes = 1;
  uint16_t bit_count = 0;
  uint32_t compression = kUncompressed;
  uint32_t image_size = 0;
  int32_t x_pixels_per_metre = 0;
  int32_t y_pixels_per_metre = 0;
  uint32_t colors_used = 0;
  uint32_t colors_important = 0;

  void Read(BinaryReader& in);
  void Write(BinaryWriter& out) const;

  bool IsPlain() const { return size == kStoredSize && compression == kUncompressed; }
  // Whether it has pixels, a known depth, and no more colours than that depth can name.
  bool HasValidShape() const;

  uint32_t RowCount() const {
    return static_cast<uint32_t>(height < 0 ? -int64_t{height} : height);
  }
  uint64_t RowSize() const { return RowSizeAt(bit_count); }
  uint64_t RowSizeAt(uint64_t bits) const {
    return (static_cast<uint32_t>(width) * bits + 31) / 32 * 4;
  }
  // The entries of the colour table that pixels refer to.
  uint32_t ColorCount() const {
    if (bit_count > 8) return 0;
    return colors_used != 0 ? colors_used : 1U << bit_count;
  }
};

// Reads the file that starts at the position. Null for any other kind of file, or a damaged one.
ImageRef ReadPlainBitmap(ZAMFileObject& file);
// `resolution` is in hundredths of a dot per inch.
ZAMError WritePlainBitmap(ZAMFileObject& file, const PIXImageBuffer& image, int32_t resolution);

// The info header, the colour table and the rows. `pixel_offset` receives where the rows start.
std::vector<uint8_t> PackBitmap(const PIXImageBuffer& image, size_t* pixel_offset = nullptr);
// `pixels` holds the rows when they do not follow the table. Null when either span is too short.
ImageRef UnpackBitmap(std::span<const uint8_t> packed, std::span<const uint8_t> pixels = {},
                      uint32_t creation_flags = 0);

}  // namespace pimora
