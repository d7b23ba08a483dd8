/*
 * Keeps the images of an icon file as raw bytes beside their directory entries. Reading fills the
 * list from a directory, or wraps a plain bitmap file as a single image with an added mask; images
 * can also be added one by one. Writing works out sizes and offsets afresh from the list, so those
 * in the stored entries may be out of date.
 */
#include "image/formats/icon_file.h"

#include <algorithm>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "base/io/file_object.h"
#include "image/formats/bitmap_file.h"

namespace pimora {
namespace {

using Entry = EWin32IconFile::Entry;

constexpr uint32_t kHeaderSize = 6;
constexpr uint32_t kEntrySize = 16;

constexpr char16_t kCannotReadImage[] = u"画像データの読み込みに失敗しました。";
constexpr char16_t kInvalidBitmap[] = u"有効なビットマップではありません。";
constexpr char16_t kCannotWriteHeader[] = u"ファイルヘッダの書き出しに失敗しました。";

Entry ReadEntry(BinaryReader& in) {
  // Braces evaluate from left to right, so the fields are read in stored order, 16 bytes in all.
  return {.width = in.ReadU8(),
          .height = in.ReadU8(),
          .color_count = in.ReadU8(),
          .reserved = in.ReadU8(),
          .planes = in.ReadU16(),
          .bit_count = in.ReadU16(),
          .size = in.ReadU32(),
          .offset = in.ReadU32()};
}

void WriteEntry(BinaryWriter& out, const Entry& entry) {
  out.WriteU8(entry.width);
  out.WriteU8(entry.height);
  out.WriteU8(entry.color_count);
  out.WriteU8(entry.reserved);
  out.WriteU16(entry.planes);
  out.WriteU16(entry.bit_count);
  out.WriteU32(entry.size);
  out.WriteU32(entry.offset);
}

BitmapInfoHeader HeaderOf(std::span<const uint8_t> image) {
  BinaryReader in(image);
  BitmapInfoHeader info;
  info.Read(in);
  return info;
}

// A width of 256 wraps to 0, which is how an entry writes it. The image's height includes the
// mask, hence the half. Below 8 bits the colours are counted, 16 for 4 bits. The offset is left to
// WriteIconFile().
Entry EntryFor(std::span<const uint8_t> image) {
  const BitmapInfoHeader info = HeaderOf(image);
  return {.width = static_cast<uint8_t>(info.width),
          .height = static_cast<uint8_t>(info.height / 2),
          .color_count = static_cast<uint8_t>(info.bit_count < 8 ? 1 << info.bit_count : 0),
          .size = static_cast<uint32_t>(image.size())};
}

std::vector<uint8_t> StartImage(BitmapInfoHeader info) {
  // Doubled to take in the mask, in 64 bits so that the product cannot overflow before it is
  // saturated.
  info.height = SaturateCoordinate(int64_t{info.height} * 2);
  std::vector<uint8_t> image;
  BinaryWriter out(image);
  info.Write(out);
  return image;
}

}  // namespace

ZAMError EWin32IconFile::ReadIconFile(ZAMFileObject& file) {
  ClearIconFile();
  const uint64_t start = file.GetLargePosition();
  BinaryReader in(file);
  const uint16_t reserved = in.ReadU16();
  type_ = in.ReadU16();
  const uint16_t count = in.ReadU16();
  if (in.Failed()) return u"ファイルヘッダを読み込めませんでした。";
  // A bitmap file has its signature where an icon file has 0. ImportBitmapFile() reads the file
  // header itself, so the position goes back first.
  if (reserved == BitmapFileHeader::kSignature) {
    file.LargeSeek(static_cast<int64_t>(start));
    return ImportBitmapFile(file);
  }
  if (reserved != 0) return u"アイコンファイルではありません。";

  std::vector<Entry> entries(count);
  for (Entry& entry : entries) entry = ReadEntry(in);
  if (in.Failed()) return u"アイコンエントリテーブルを読み込めませんでした。";

  // Entries may share an image, but not so often that a small file could fill the memory.
  constexpr uint64_t kMostSharing = 16;
  uint64_t total_size = 0;
  for (const Entry& entry : entries) {
    // With a file of 1000 bytes the entries may claim 16015 in sum; at 16016 the quotient is 1001
    // and the reading fails.
    total_size += entry.size;
    const uint64_t length = file.GetLargeLength();
    if (start + entry.offset > length || total_size / kMostSharing > length)
      return kCannotReadImage;
    // Offsets count from where the icon data began, which need not be the file's start.
    file.LargeSeek(static_cast<int64_t>(start + entry.offset));
    std::vector<uint8_t> bytes = in.ReadBlock(entry.size);
    if (in.Failed()) return kCannotReadImage;
    images_.push_back({entry, std::move(bytes)});
  }
  return zamErrSuccess;
}

ZAMError EWin32IconFile::ImportBitmapFile(ZAMFileObject& file) {
  ClearIconFile();
  BinaryReader in(file);
  BitmapFileHeader header;
  header.Read(in);
  if (in.Failed()) return u"ファイルヘッダの読み込みに失敗しました。";
  if (!header.IsPlain()) return u"ビットマップファイルではありません。";

  BitmapInfoHeader info;
  info.Read(in);
  if (in.Failed()) return u"ビットマップヘッダの読み込みに失敗しました。";
  if (!info.IsPlain() || !info.HasValidShape() || info.height < 0) return kInvalidBitmap;

  std::vector<uint8_t> image = StartImage(info);
  BinaryWriter out(image);
  out.WriteBytes(in.ReadBlock(info.ColorCount() * sizeof(Pixel)));
  if (in.Failed()) return u"パレットテーブルの読み込みに失敗しました。";

  // Not the header's image size: the mask has to start where the rows end.
  if (!in.CanHold(info.RowCount(), info.RowSize())) in.Fail();
  out.WriteBytes(in.ReadBlock(info.RowSize() * info.RowCount()));
  if (in.Failed()) return u"ビットマップの読み込みに失敗しました。";
  // A mask of zeros hides nothing. It has one bit per pixel, so 32 by 32 pixels need 128 bytes.
  out.WriteZeros(info.RowSizeAt(1) * info.RowCount());

  // ReadIconFile() fills type_ before it knows the kind of file, so it has to be set here.
  type_ = kIcon;
  AddIconImage(image);
  return zamErrSuccess;
}

void EWin32IconFile::AddIconImage(std::span<const uint8_t> image, const Entry* entry) {
  images_.push_back({entry ? *entry : EntryFor(image), {image.begin(), image.end()}});
}

// The mask area is as large as the pixels, which is more than it needs.
void EWin32IconFile::AddPackedDIB(std::vector<uint8_t> bitmap) {
  const BitmapInfoHeader info = HeaderOf(bitmap);
  // The added bytes are zeros, a mask that hides nothing. The minimum leaves room for the header
  // that is copied over the start with its height doubled.
  bitmap.resize(std::max<size_t>(bitmap.size() + info.image_size, BitmapInfoHeader::kStoredSize));
  std::ranges::copy(StartImage(info), bitmap.begin());
  AddIconImage(bitmap);
}

ZAMError EWin32IconFile::WriteIconFile(ZAMFileObject& file, uint16_t type) const {
  if (images_.empty()) return u"アイコンデータがありません。";
  if (images_.size() > UINT16_MAX) return kCannotWriteHeader;
  const auto count = static_cast<uint16_t>(images_.size());
  BinaryWriter out(file);
  out.WriteU16(0);
  out.WriteU16(type);
  out.WriteU16(count);
  if (out.Failed()) return kCannotWriteHeader;

  // With two images the first starts at 6 + 32 = 38; if it has 1000 bytes, the second is at 1038.
  // The last loop has to write the bytes in this same order.
  uint32_t offset = kHeaderSize + kEntrySize * count;
  for (const Image& image : images_) {
    Entry entry = image.entry;
    entry.size = static_cast<uint32_t>(image.bytes.size());
    entry.offset = offset;
    offset += entry.size;
    WriteEntry(out, entry);
  }
  if (out.Failed()) return u"アイコンエントリの書き出しに失敗しました。";

  for (const Image& image : images_) out.WriteBytes(image.bytes);
  return out.Result(u"画像データの書き出しに失敗しました。");
}

}  // namespace pimora
