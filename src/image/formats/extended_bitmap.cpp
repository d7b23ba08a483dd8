/*
 * Decodes bitmap files and icon images into packed pictures that run from the top. One reader
 * walks through the bytes in stored order, headers, masks, palette and then pixels as rows or
 * runs, so each step has to leave it where the next begins. The pixel readers compare the size
 * with the bytes that remain before they allocate a picture. For an icon, the same description is
 * altered and used again to read the mask behind the colours.
 */
#include "image/formats/extended_bitmap.h"

#include <array>

#include "base/io/binary_reader.h"
#include "image/formats/bitmap_file.h"

namespace pimora {
namespace {

using platform::PackedPicture;
using Layout = PackedPicture::Layout;

constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kHeaderSizeWithAlphaMask = 56;

struct ChannelMasks {
  uint32_t red = 0;
  uint32_t green = 0;
  uint32_t blue = 0;
  uint32_t alpha = 0;

  // Scales without shifting, because the mask's position cancels out: 0x4000 under 0x7C00 is 16 of
  // 31 and gives 132. The product needs 64 bits for masks that reach the top byte. An absent mask
  // gives 0.
  Pixel Expand(uint32_t value) const {
    const auto channel = [value](uint32_t mask) {
      return mask == 0 ? 0 : static_cast<int>((uint64_t{value & mask} * 255 + mask / 2) / mask);
    };
    return PackBgra(channel(blue), channel(green), channel(red), channel(alpha));
  }
};

// Everything before the rows.
struct Description {
  BitmapInfoHeader info;
  ChannelMasks masks;
  std::vector<Pixel> palette;
};

// Width and height are unsigned here, so such a bitmap runs from the bottom. Fields that are not
// read keep their defaults.
void ReadCoreHeader(BinaryReader& in, BitmapInfoHeader& info) {
  info.size = in.ReadU32();
  info.width = in.ReadU16();
  info.height = in.ReadU16();
  info.planes = in.ReadU16();
  info.bit_count = in.ReadU16();
}

// The masks follow the plain header's fields, whether or not the header's size counts them.
ChannelMasks ReadMasks(BinaryReader& in, const BitmapInfoHeader& info) {
  const uint64_t before = in.Remaining();
  ChannelMasks masks = info.bit_count == 16 ? ChannelMasks{0x7C00, 0x03E0, 0x001F}
                                            : ChannelMasks{0xFF0000, 0x00FF00, 0x0000FF};
  if (info.compression == BitmapInfoHeader::kBitFields) {
    masks = {in.ReadU32(), in.ReadU32(), in.ReadU32()};
    if (info.size >= kHeaderSizeWithAlphaMask) masks.alpha = in.ReadU32();
  }
  // A header of 40 bytes with bit fields has consumed 52 and skips nothing; one of 124 has
  // consumed 56 and skips 68 to reach the palette.
  const uint64_t consumed = BitmapInfoHeader::kStoredSize + (before - in.Remaining());
  if (info.size > consumed) in.Skip(info.size - consumed);
  return masks;
}

std::optional<Description> ReadDescription(BinaryReader& in) {
  Description bitmap;
  // A copy of the reader peeks at the size, which both branches then read again as the header's
  // first field.
  const bool core = BinaryReader(in).ReadU32() == kCoreHeaderSize;
  if (core) {
    ReadCoreHeader(in, bitmap.info);
  } else {
    bitmap.info.Read(in);
    if (bitmap.info.size < BitmapInfoHeader::kStoredSize) return std::nullopt;
  }
  if (!bitmap.info.HasValidShape()) return std::nullopt;
  bitmap.masks = ReadMasks(in, bitmap.info);

  bitmap.palette.resize(bitmap.info.ColorCount());
  for (Pixel& color : bitmap.palette) {
    // The short header's palette has three bytes per colour, and the Pixel's last byte stays 0.
    // The fourth byte of the longer form is not alpha, so the mask clears it.
    in.ReadBytes(&color, core ? 3 : 4);
    color &= kColorMask;
  }
  if (in.Failed()) return std::nullopt;
  return bitmap;
}

PackedPicture BlankPicture(const Description& bitmap) {
  const Layout colors = bitmap.masks.alpha != 0 ? Layout::kBgra : Layout::kBgrx;
  PackedPicture picture(bitmap.palette.empty() ? colors : Layout::kIndexed, bitmap.info.width,
                        static_cast<int32_t>(bitmap.info.RowCount()));
  picture.palette = bitmap.palette;
  return picture;
}

// A negative height means rows from the top. Otherwise the first stored row is the bottom one: row
// 0 of 3 goes to Row(2).
uint8_t* StoredRow(PackedPicture& picture, const BitmapInfoHeader& info, int64_t row) {
  return picture.Row(info.height < 0 ? row : picture.height - 1 - row);
}

std::optional<PackedPicture> ReadRows(BinaryReader& in, const Description& bitmap) {
  const BitmapInfoHeader& info = bitmap.info;
  if (!in.CanHold(info.RowCount(), info.RowSize())) return std::nullopt;
  PackedPicture picture = BlankPicture(bitmap);
  std::vector<uint8_t> bytes(info.RowSize());
  const PIXImageBuffer stored = {.first_line = bytes.data(),
                                 .width = info.width,
                                 .height = 1,
                                 .bits_per_pixel = info.bit_count};
  for (int32_t row = 0; row < picture.height; ++row) {
    in.ReadBytes(bytes.data(), bytes.size());
    uint8_t* line = StoredRow(picture, info, row);
    for (int32_t x = 0; x < picture.width; ++x) {
      const uint32_t value = GetImagePixel(stored, x, 0);
      if (picture.layout == Layout::kIndexed) {
        line[x] = static_cast<uint8_t>(value);
      } else {
        StorePixel32(line + x * sizeof(Pixel), bitmap.masks.Expand(value));
      }
    }
  }
  return picture;
}

// Pixels that fall outside the picture are dropped, and those passed over keep index 0.
std::optional<PackedPicture> ReadRuns(BinaryReader& in, const Description& bitmap) {
  enum Escape { kEndOfRow, kEndOfBitmap, kMove };
  const BitmapInfoHeader& info = bitmap.info;
  // Runs can be much shorter than their picture, so the exact size test of ReadRows() does not fit
  // here.
  if (!PackedPicture::IsPlausible(info.width, info.RowCount(), in.Remaining())) return std::nullopt;
  PackedPicture picture = BlankPicture(bitmap);

  const bool nibbles = info.bit_count == 4;
  int64_t x = 0;
  int64_t row = 0;
  // The high nibble comes first: 0x12 gives 1, then 2. A run that is too long stops at the row's
  // end and does not wrap. `row` needs no test, because the loop checks it and no run changes it.
  const auto put = [&](uint8_t byte, int position) {
    if (nibbles) byte = position % 2 == 0 ? byte >> 4 : byte & 0x0F;
    if (x < picture.width) StoredRow(picture, info, row)[x++] = byte;
  };
  while (row < picture.height) {
    const uint8_t count = in.ReadU8();
    const uint8_t value = in.ReadU8();
    if (in.Failed()) return std::nullopt;
    if (count > 0) {
      for (int i = 0; i < count; ++i) put(value, i);
    } else if (value == kEndOfBitmap) {
      break;
    } else if (value == kEndOfRow) {
      x = 0;
      ++row;
    } else if (value == kMove) {
      x += in.ReadU8();
      row += in.ReadU8();
    } else {
      std::array<uint8_t, 256> literal{};
      // Literals are padded to 16 bits: 5 nibbles take 4 bytes, and 5 whole bytes take 6. The
      // most, 255 whole bytes, take 256, the size of the array.
      in.ReadBytes(literal.data(), (size_t{value} * info.bit_count + 15) / 16 * 2);
      for (int i = 0; i < value; ++i) put(literal[nibbles ? i / 2 : i], i);
    }
  }
  return picture;
}

// Each compression is tied to its depths. ReadRuns() relies on this, as it treats whatever is not
// 4 bits as 8.
std::optional<PackedPicture> ReadPixels(BinaryReader& in, const Description& bitmap) {
  const int bits = bitmap.info.bit_count;
  switch (bitmap.info.compression) {
    case BitmapInfoHeader::kUncompressed:
      return ReadRows(in, bitmap);
    case BitmapInfoHeader::kBitFields:
      return bits == 16 || bits == 32 ? ReadRows(in, bitmap) : std::nullopt;
    case BitmapInfoHeader::kRunLength8:
      return bits == 8 ? ReadRuns(in, bitmap) : std::nullopt;
    case BitmapInfoHeader::kRunLength4:
      return bits == 4 ? ReadRuns(in, bitmap) : std::nullopt;
    default:
      return std::nullopt;
  }
}

// Alpha that is 0 throughout counts as unused, so that the icon's mask decides instead of hiding
// the whole picture.
bool UsesAlpha(const PackedPicture& picture) {
  if (picture.layout != Layout::kBgra) return false;
  for (size_t alpha = 3; alpha < picture.pixels.size(); alpha += sizeof(Pixel)) {
    if (picture.pixels[alpha] != 0) return true;
  }
  return false;
}

PackedPicture ApplyMask(const PackedPicture& colors, const PackedPicture& mask) {
  std::vector<Pixel> palette = colors.palette;
  // With 256 entries each index byte is valid, even beyond a short palette.
  palette.resize(256);
  PackedPicture icon(Layout::kBgra, colors.width, colors.height);
  for (size_t i = 0; i < mask.pixels.size(); ++i) {
    const Pixel color = colors.layout == Layout::kIndexed
                            ? palette[colors.pixels[i]]
                            : LoadPixel32(&colors.pixels[i * sizeof(Pixel)]);
    StorePixel32(&icon.pixels[i * sizeof(Pixel)], mask.pixels[i] ? 0 : color | kAlphaMask);
  }
  return icon;
}

}  // namespace

std::optional<PackedPicture> DecodeBitmapFile(std::span<const uint8_t> file) {
  BinaryReader in(file);
  BitmapFileHeader header;
  header.Read(in);
  if (header.signature != BitmapFileHeader::kSignature) return std::nullopt;
  const std::optional<Description> bitmap = ReadDescription(in);
  if (!bitmap || header.pixel_offset > file.size()) return std::nullopt;

  // An offset that points into the headers stands for "straight after them".
  const uint64_t position = file.size() - in.Remaining();
  if (header.pixel_offset > position) in.Skip(header.pixel_offset - position);
  return ReadPixels(in, *bitmap);
}

std::optional<PackedPicture> DecodeIconBitmap(std::span<const uint8_t> image) {
  BinaryReader in(image);
  std::optional<Description> bitmap = ReadDescription(in);
  // The height counts colours and mask together, so at least 2 rows are needed. A negative height
  // is refused too.
  if (!bitmap || bitmap->info.height < 2) return std::nullopt;
  bitmap->info.height /= 2;
  if (bitmap->info.bit_count == 32) bitmap->masks.alpha = kAlphaMask;
  std::optional<PackedPicture> colors = ReadPixels(in, *bitmap);
  if (!colors || UsesAlpha(*colors)) return colors;

  // The reader now stands at the mask. A palette of two makes BlankPicture() choose kIndexed, so
  // the mask gets one byte per pixel, in step with the colours.
  bitmap->info.bit_count = 1;
  bitmap->palette.resize(2);
  const std::optional<PackedPicture> mask = ReadRows(in, *bitmap);
  if (!mask) return std::nullopt;
  return ApplyMask(*colors, *mask);
}

}  // namespace pimora
