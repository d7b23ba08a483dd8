/*
 * Converts between image buffers and uncompressed bitmaps, either in a file or packed in memory.
 * Both readers parse the info header, check its shape, load the colour table and leave the pixels
 * to ReadRows. Both writers derive the header with Describe and share WriteBitmap. The shape check
 * has to come before the table and the rows, because their sizes are computed from the header's
 * fields.
 */
#include "image/formats/bitmap_file.h"

#include <algorithm>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "base/io/file_object.h"

namespace pimora {
namespace {

// 14 + 40 = 54 bytes, the least offset at which pixels can start.
constexpr uint32_t kHeadersSize = BitmapFileHeader::kStoredSize + BitmapInfoHeader::kStoredSize;

std::vector<Pixel> GreyRamp() {
  std::vector<Pixel> ramp;
  for (int level = 0; level < 256; ++level) ramp.push_back(PackBgra(level, level, level, 0));
  return ramp;
}

// The fourth byte of a stored entry is masked off before comparing. A table of any length but 256
// is no ramp, so only 8-bit images can match.
bool IsGreyRamp(std::span<const Pixel> table) {
  return std::ranges::equal(table, GreyRamp(), {}, [](Pixel color) { return color & kColorMask; });
}

// Needs a header that passed HasValidShape, which holds the count to 256 at most. Depths above 8
// bits give an empty table.
std::vector<Pixel> ReadColorTable(BinaryReader& in, const BitmapInfoHeader& info) {
  std::vector<Pixel> table(info.ColorCount());
  for (Pixel& color : table) color = in.ReadU32();
  return table;
}

// A file that lacks rows cannot show that its header's size is honest. It may ask for this much,
// or for a few times what it holds, so that a damaged header of a few bytes costs little memory
// while a large picture cut in half still loads.
constexpr uint64_t kMostShortFileBytes = uint64_t{64} << 20;
constexpr uint64_t kMostShortFileGrowth = 16;

// With 1 MB left the floor of 64 MB applies; with 10 MB left the rows may ask for 160 MB.
bool MayHaveMissingRows(uint64_t asked, uint64_t held) {
  return asked <= std::max(kMostShortFileBytes, held * kMostShortFileGrowth);
}

enum class MissingRows { kRefused, kBlank };

// Some writers leave out the padding of the last row. A file cut short keeps the rows it has, and
// the rest of the image stays as created, blank.
ImageRef ReadRows(BinaryReader& in, const BitmapInfoHeader& info, std::span<const Pixel> table,
                  uint32_t creation_flags, MissingRows missing = MissingRows::kRefused) {
  // The bytes of a row that carry pixels, without padding: 5 pixels of 24 bits use 15 bytes of a
  // 16-byte row.
  const uint64_t used = (uint64_t{info.bit_count} * static_cast<uint32_t>(info.width) + 7) / 8;
  const bool whole = in.CanHold(info.RowCount() - 1, info.RowSize()) && in.CanHold(1, used);
  // This comes before the image is created, so a refused header costs no pixel memory.
  if (!whole && (missing == MissingRows::kRefused ||
                 !MayHaveMissingRows(info.RowCount() * info.RowSize(), in.Remaining()))) {
    return nullptr;
  }
  const uint32_t format = table.empty() ? kImageRgb : kImageRgb | kImagePalette;
  ImageRef image = CreateImageBuffer(format, info.width, static_cast<int32_t>(info.RowCount()),
                                     info.bit_count, creation_flags);
  if (!image) return nullptr;
  std::ranges::copy(table, image->palette.begin());

  FlipImageBuffer(*image);
  uint64_t left = in.Remaining();
  for (int32_t row = 0; row < image->height && left > 0; ++row) {
    // Padding is skipped before a row rather than after it, so none is needed behind the last one.
    if (row > 0) {
      const uint64_t padding = std::min(info.RowSize() - used, left);
      in.Skip(padding);
      left -= padding;
    }
    const uint64_t present = std::min(used, left);
    uint8_t* const line = image->Line(info.height < 0 ? row : image->height - 1 - row);
    if (present > 0 && !in.ReadBytes(line, present)) return nullptr;
    left -= present;
  }
  return image;
}

BitmapInfoHeader Describe(const PIXImageBuffer& image) {
  BitmapInfoHeader info = {.width = image.width,
                           .height = image.height,
                           .bit_count = static_cast<uint16_t>(image.bits_per_pixel)};
  // RowSize() and RowCount() use the width, height and depth, so those must be set first.
  info.image_size = static_cast<uint32_t>(info.RowSize() * info.RowCount());
  return info;
}

void WriteBitmap(BinaryWriter& out, const BitmapInfoHeader& info, std::span<const Pixel> table,
                 PIXImageBuffer image) {
  info.Write(out);
  for (const Pixel color : table) out.WriteU32(color);
  // `image` is a copy of the caller's descriptor, turned here so that its lines run from the
  // lowest address up.
  if (image.pitch < 0) FlipImageBuffer(image);
  // Starts as zeros, and the copy below touches only the first LineBytes() bytes, so whatever
  // follows them in a row is written as zero.
  std::vector<uint8_t> row(info.RowSize());
  for (int32_t y = 0; y < image.height; ++y) {
    std::copy_n(image.Line(y), image.LineBytes(), row.begin());
    out.WriteBytes(row);
  }
}

}  // namespace

// Field order is the stored layout, 2 + 4 + 4 + 4 = 14 bytes, and Write must match it. A short
// read is left for the caller to find through Failed().
void BitmapFileHeader::Read(BinaryReader& in) {
  signature = in.ReadU16();
  file_size = in.ReadU32();
  reserved = in.ReadU32();
  pixel_offset = in.ReadU32();
}

void BitmapFileHeader::Write(BinaryWriter& out) const {
  out.WriteU16(signature);
  out.WriteU32(file_size);
  out.WriteU32(reserved);
  out.WriteU32(pixel_offset);
}

bool BitmapFileHeader::IsPlain() const {
  return signature == kSignature && reserved == 0 && pixel_offset >= kHeadersSize;
}

// 12 bytes of size and dimensions, 4 of planes and depth and 24 for the rest make the 40 of
// kStoredSize.
void BitmapInfoHeader::Read(BinaryReader& in) {
  size = in.ReadU32();
  width = in.ReadI32();
  height = in.ReadI32();
  planes = in.ReadU16();
  bit_count = in.ReadU16();
  compression = in.ReadU32();
  image_size = in.ReadU32();
  x_pixels_per_metre = in.ReadI32();
  y_pixels_per_metre = in.ReadI32();
  colors_used = in.ReadU32();
  colors_important = in.ReadU32();
}

void BitmapInfoHeader::Write(BinaryWriter& out) const {
  out.WriteU32(size);
  out.WriteI32(width);
  out.WriteI32(height);
  out.WriteU16(planes);
  out.WriteU16(bit_count);
  out.WriteU32(compression);
  out.WriteU32(image_size);
  out.WriteI32(x_pixels_per_metre);
  out.WriteI32(y_pixels_per_metre);
  out.WriteU32(colors_used);
  out.WriteU32(colors_important);
}

bool BitmapInfoHeader::HasValidShape() const {
  // INT32_MIN is refused because its row count, 2^31, does not fit the image's signed height.
  if (width < 1 || height == 0 || height == INT32_MIN) return false;
  // A 4-bit image may name up to 16 colours; 0 passes too, and ColorCount() then takes it as all
  // 16.
  if (bit_count == 1 || bit_count == 4 || bit_count == 8) return colors_used <= 1U << bit_count;
  return bit_count == 16 || bit_count == 24 || bit_count == 32;
}

ImageRef ReadPlainBitmap(ZAMFileObject& file) {
  const uint64_t start = file.GetLargePosition();
  BinaryReader in(file);
  BitmapFileHeader header;
  header.Read(in);
  BitmapInfoHeader info;
  info.Read(in);
  if (in.Failed() || !header.IsPlain() || !info.IsPlain() || !info.HasValidShape()) return nullptr;
  const std::vector<Pixel> table = ReadColorTable(in, info);

  // Offsets count from where the bitmap starts, which need not be the start of the file.
  if (start + header.pixel_offset > file.GetLargeLength()) return nullptr;
  file.LargeSeek(static_cast<int64_t>(start + header.pixel_offset));
  ImageRef image = ReadRows(in, info, table, 0, MissingRows::kBlank);
  // With a full ramp each index equals its grey level, so the format can change without touching a
  // pixel.
  if (image && IsGreyRamp(table)) image->format = kImageGrey;
  return image;
}

ZAMError WritePlainBitmap(ZAMFileObject& file, const PIXImageBuffer& image, int32_t resolution) {
  BitmapInfoHeader info = Describe(image);
  // There are 39.37 inches in a metre, so 9600, or 96 dots per inch, becomes 3779. The product is
  // taken in 64 bits because it can exceed 32.
  info.x_pixels_per_metre = static_cast<int32_t>(int64_t{resolution} * 3937 / 10000);
  info.y_pixels_per_metre = info.x_pixels_per_metre;
  info.colors_used = static_cast<uint32_t>(image.palette.size());

  BitmapFileHeader header;
  header.pixel_offset = kHeadersSize + static_cast<uint32_t>(image.palette.size_bytes());
  const uint64_t file_size = header.pixel_offset + info.RowSize() * info.RowCount();
  // The size fields hold 32 bits. Refusing here, before the first write, leaves the file
  // untouched.
  if (file_size > UINT32_MAX) return zamErrGeneral;
  header.file_size = static_cast<uint32_t>(file_size);

  BinaryWriter out(file);
  header.Write(out);
  WriteBitmap(out, info, image.palette, image);
  return out.Result();
}

std::vector<uint8_t> PackBitmap(const PIXImageBuffer& image, size_t* pixel_offset) {
  const BitmapInfoHeader info = Describe(image);
  std::vector<Pixel> table(image.palette.begin(), image.palette.end());
  if (image.format == kImageGrey) table = GreyRamp();
  // A 4-bit image with 10 colours gets 6 zero entries more, since a reader takes a count of 0 as
  // 16. Above 8 bits the table becomes empty.
  table.resize(info.ColorCount());  // The header gives no count, so the table must be whole.

  std::vector<uint8_t> packed;
  BinaryWriter out(packed);
  WriteBitmap(out, info, table, image);
  // Counted from the info header, as there is no file header in front: 40 + 256 * 4 = 1064 for an
  // 8-bit image.
  if (pixel_offset) *pixel_offset = BitmapInfoHeader::kStoredSize + table.size() * sizeof(Pixel);
  return packed;
}

ImageRef UnpackBitmap(std::span<const uint8_t> packed, std::span<const uint8_t> pixels,
                      uint32_t creation_flags) {
  BinaryReader in(packed);
  BitmapInfoHeader info;
  info.Read(in);
  if (!info.IsPlain() || !info.HasValidShape()) return nullptr;
  const std::vector<Pixel> table = ReadColorTable(in, info);
  // A true-colour bitmap may carry a table too, as a hint for displays with a palette.
  if (table.empty() && pixels.empty()) in.Skip(uint64_t{info.colors_used} * sizeof(Pixel));
  // One test covers the header, the table and the skipped hint.
  if (in.Failed()) return nullptr;

  BinaryReader separate_rows(pixels);
  return ReadRows(pixels.empty() ? in : separate_rows, info, table, creation_flags);
}

}  // namespace pimora
