/*
 * Builds a layered image document in memory and writes it out in two stages. Creation packs the
 * base image, writes the header, palette and resources at once, and remembers the file. Each added
 * layer is packed into two growing buffers, one of records and one of channel data, both in the
 * same layer order, because the reader finds a channel by adding up the lengths before it. The
 * final step writes the sizes, the buffers and the merged image from where the file then stands,
 * so nothing may move the file in between.
 */
#include <algorithm>

#include "base/io/binary_writer.h"
#include "image/formats/psd_file.h"

namespace pimora::PSD {
namespace {

using Bytes = std::vector<uint8_t>;

// Literal codes are 0 to 127 and run codes 129 to 255, so an item covers at most 128 bytes.
constexpr size_t kLongestItem = 128;
constexpr size_t kLongestName = 255;

constexpr char16_t kUnsupportedFormat[] = u"対応していない画像フォーマットです";
constexpr char16_t kCannotWrite[] = u"書き出しに失敗しました";

bool IsSupported(const PIXImageBuffer& image) {
  return image.bits_per_pixel == 8 || image.IsTrueColor();
}

// In the order of the merged image.
std::vector<int16_t> ChannelsOf(const PIXImageBuffer& image) {
  if (image.bits_per_pixel == 8) return {Channel::kRed};
  std::vector<int16_t> ids = {Channel::kRed, Channel::kGreen, Channel::kBlue};
  if (image.bits_per_pixel == 32 && image.HasAlpha()) ids.push_back(Channel::kTransparency);
  return ids;
}

// The compression word, the sizes of all rows, then the rows of one channel after another. False
// when a row is too long for its size field.
bool AppendChannels(Bytes& bytes, const PIXImageBuffer& image, std::span<const int16_t> ids) {
  BinaryWriter out(bytes);
  out.WriteBig(kPackedRows);
  // An offset and not a pointer, since the rows appended below can move the buffer. The zeros hold
  // the table's place until each size is known.
  size_t size_field = bytes.size();
  out.WriteZeros(ids.size() * image.height * sizeof(uint16_t));

  Bytes row(image.width);
  // Twice the row is always enough: the worst case is a lone byte, which becomes two.
  Bytes packed(2 * row.size());
  for (const int16_t id : ids) {
    const int byte = id == Channel::kTransparency ? 3 : Channel::kBlue - id;
    for (int32_t y = 0; y < image.height; ++y) {
      for (int32_t x = 0; x < image.width; ++x) {
        row[x] = image.Address(x, y)[image.IsTrueColor() ? byte : 0];
      }
      const size_t size = File::PackRow(packed, row);
      if (size > UINT16_MAX) return false;
      out.WriteBytes(packed.data(), size);
      StoreBig(&bytes[size_field], static_cast<uint16_t>(size));
      size_field += sizeof(uint16_t);
    }
  }
  return true;
}

void WriteSized(BinaryWriter& out, std::span<const uint8_t> bytes) {
  out.WriteBig(static_cast<uint32_t>(bytes.size()));
  out.WriteBytes(bytes);
}

// The length, the text, and zeros up to an even size: at least one.
void WriteName(BinaryWriter& out, std::string_view name) {
  out.WriteU8(static_cast<uint8_t>(name.size()));
  out.WriteText(name);
  out.WriteZeros(1 + name.size() % 2);
}

void WriteHeader(BinaryWriter& out, const Header& header) {
  out.WriteText(kFileSignature);
  out.WriteBig(header.version);
  out.WriteZeros(6);
  out.WriteBig(header.channel_count);
  out.WriteBig(header.height);
  out.WriteBig(header.width);
  out.WriteBig(header.depth);
  out.WriteBig(header.color_mode);
}

Bytes PlanarPalette(std::span<const Pixel> palette) {
  Bytes planes(3 * kPaletteEntries);
  // A palette shorter than 256 leaves the rest black, as the block must keep its full size for
  // CreateImageFor() to accept it.
  for (size_t i = 0; i < std::min(palette.size(), kPaletteEntries); ++i) {
    planes[i] = static_cast<uint8_t>(RedOf(palette[i]));
    planes[i + kPaletteEntries] = static_cast<uint8_t>(GreenOf(palette[i]));
    planes[i + 2 * kPaletteEntries] = static_cast<uint8_t>(BlueOf(palette[i]));
  }
  return planes;
}

Bytes ImageResources() {
  constexpr uint16_t kResolutionId = 1005;
  constexpr uint16_t kGlobalAltitudeId = 1049;
  constexpr uint32_t kResolution = 72 << 16;
  constexpr uint16_t kPixelsPerInch = 1;
  constexpr uint16_t kCentimetres = 2;
  constexpr uint32_t kAltitude = 30;

  Bytes resources;
  BinaryWriter out(resources);
  const auto begin = [&out](uint16_t id, std::string_view name, uint32_t size) {
    out.WriteText(kBlockSignature);
    out.WriteBig(id);
    WriteName(out, name);
    out.WriteBig(size);
  };
  // The size given must equal what follows: two axes of 4 + 2 + 2 bytes make 16.
  begin(kResolutionId, "Resolution", 16);
  for (int axis = 0; axis < 2; ++axis) {
    out.WriteBig(kResolution);
    out.WriteBig(kPixelsPerInch);
    out.WriteBig(kCentimetres);
  }
  begin(kGlobalAltitudeId, "FX Global Altitude", 4);
  out.WriteBig(kAltitude);
  return resources;
}

Bytes ExtraData(std::string_view name) {
  constexpr uint32_t kRangeCount = 10;
  constexpr uint32_t kWholeRange = 0x0000FFFF;
  Bytes extra;
  BinaryWriter out(extra);
  // ReadExtraData() finds no rectangle in an empty block and falls back to the layer's area.
  WriteSized(out, {});  // No mask.
  out.WriteBig(kRangeCount * 4);
  for (uint32_t i = 0; i < kRangeCount; ++i) out.WriteBig(kWholeRange);
  WriteName(out, name);
  return extra;
}

void WriteLayerRecord(BinaryWriter& out, const LayerInfo& layer) {
  out.WriteBig(layer.area.y);
  out.WriteBig(layer.area.x);
  // The far edges are exclusive: x = 10 and width 5 give 15, from which ReadBox() gets 5 back.
  out.WriteBig(SaturateCoordinate(int64_t{layer.area.y} + layer.area.height));
  out.WriteBig(SaturateCoordinate(int64_t{layer.area.x} + layer.area.width));
  out.WriteBig(static_cast<uint16_t>(layer.channels.size()));
  for (const auto [id, length] : layer.channels) {
    out.WriteBig(id);
    out.WriteBig(length);
  }
  out.WriteText(kBlockSignature);
  out.WriteText(layer.blend_key);
  out.WriteU8(static_cast<uint8_t>((layer.transparency >> 7) - layer.transparency - 1));
  out.WriteZeros(3);  // Clipping, flags and a filler.
  WriteSized(out, ExtraData(layer.name));
}

}  // namespace

size_t File::PackRow(std::span<uint8_t> output, std::span<const uint8_t> input) {
  size_t done = 0;
  while (!input.empty()) {
    const size_t limit = std::min(input.size(), kLongestItem);
    const auto starts_run = [&](size_t i) {
      return i + 1 < input.size() && input[i] == input[i + 1];
    };
    // The first two bytes decide the kind of item, and a literal ends where a pair of equal bytes
    // begins. 5 5 5 1 2 becomes the run 254 5 and the literal 1 1 2.
    const bool run = starts_run(0);
    size_t count = 1;
    while (count < limit && (run ? input[count] == input[0] : !starts_run(count))) ++count;

    const size_t stored = run ? 1 : count;
    if (done + 1 + stored > output.size()) break;
    output[done] = static_cast<uint8_t>(run ? 257 - count : count - 1);
    std::copy_n(input.begin(), stored, &output[done + 1]);
    done += 1 + stored;
    input = input.subspan(count);
  }
  return done;
}

ZAMError File::Create(ZAMFileObject& file, const PIXImageBuffer* base_image) {
  Close();
  if (!base_image) return u"ベース画像がありません";
  if (!IsSupported(*base_image)) return kUnsupportedFormat;
  // Packed before anything is written, so an image it refuses leaves the file as it was.
  RETURN_IF_ERROR(PrepareMergedImage(*base_image));

  header_ = {.version = 1,
             .channel_count = static_cast<uint16_t>(ChannelsOf(*base_image).size()),
             .height = base_image->height,
             .width = base_image->width,
             .depth = 8,
             .color_mode = Header::kRgbMode};
  if (base_image->bits_per_pixel == 8) {
    const bool grey = base_image->format == kImageGrey;
    header_.color_mode = grey ? Header::kGreyMode : Header::kIndexedMode;
    if (!grey) color_mode_data_ = PlanarPalette(base_image->palette);
  }

  BinaryWriter out(file);
  WriteHeader(out, header_);
  WriteSized(out, color_mode_data_);
  WriteSized(out, ImageResources());
  if (out.Failed()) return u"ファイルへの書き出しに失敗しました";
  // Set last, so that Write() refuses after a failed Create().
  file_ = &file;
  return zamErrSuccess;
}

ZAMError File::PrepareMergedImage(const PIXImageBuffer& image) {
  if (AppendChannels(prepared_merged_image_, image, ChannelsOf(image))) return zamErrSuccess;
  return kUnsupportedFormat;
}

ZAMError File::AddLayer(const PIXImageBuffer* image, std::optional<std::string_view> name,
                        Point corner, uint32_t transparency, std::string_view blend_key) {
  if (!image) return u"レイヤー画像がありません";
  if (!IsSupported(*image)) return kUnsupportedFormat;
  const Box area = {corner.x, corner.y, image->width, image->height};
  LayerInfo layer = {
      .area = area,
      .mask_area = area,
      .blend_key = std::string(blend_key),
      .transparency = transparency,
      .name = name ? std::string(name->substr(0, kLongestName))
                   : "Layer " + std::to_string(layers_.size() + 1),
  };
  // The record has room for exactly four characters: "mul" gets a space at its end, and longer
  // keys are cut.
  layer.blend_key.resize(4, ' ');
  // Comes before the record, which stores the channels' lengths. On failure no member has changed.
  RETURN_IF_ERROR(PrepareLayerChannels(*image, layer.channels));

  BinaryWriter out(prepared_records_);
  WriteLayerRecord(out, layer);
  layers_.push_back(std::move(layer));
  return zamErrSuccess;
}

ZAMError File::PrepareLayerChannels(const PIXImageBuffer& image, std::vector<Channel>& channels) {
  std::vector<int16_t> ids = ChannelsOf(image);
  std::ranges::sort(ids);  // A layer's transparency comes first.
  Bytes data;
  for (const int16_t& id : ids) {
    const size_t start = data.size();
    // Each channel of a layer has its own compression word and size table, and the length counts
    // them: 4 rows give 2 + 8 bytes plus the packed rows.
    if (!AppendChannels(data, image, {&id, 1})) return kUnsupportedFormat;
    channels.push_back({id, static_cast<uint32_t>(data.size() - start)});
  }
  prepared_channels_.insert(prepared_channels_.end(), data.begin(), data.end());
  return zamErrSuccess;
}

ZAMError File::Write() {
  if (!file_ || prepared_merged_image_.empty()) return u"書き出しの準備が出来ていません";
  const size_t size = sizeof(int16_t) + prepared_records_.size() + prepared_channels_.size();
  // The count is stored in 16 bits, and the limit on the size leaves room for the additions below
  // in 32.
  if (layers_.size() > INT16_MAX || size > INT32_MAX) return u"書き出し情報が不正です";

  BinaryWriter out(*file_);
  if (layers_.empty()) {
    // The section's length is 8, and its first four bytes are a zero length, which ReadSections()
    // takes as no layers.
    WriteSized(out, Bytes(8));
  } else {
    // A size of 101 is padded to 102, and the outer length is 106, as it also counts the inner
    // length field.
    const auto even_size = static_cast<uint32_t>(size + size % 2);
    out.WriteBig(even_size + 4);
    out.WriteBig(even_size);
    out.WriteBig(static_cast<int16_t>(layers_.size()));
    out.WriteBytes(prepared_records_);
    out.WriteBytes(prepared_channels_);
    out.WriteZeros(size % 2);
  }
  out.WriteBytes(prepared_merged_image_);

  // Emptied whether or not writing succeeded, so a second Write() needs a new Create().
  prepared_records_ = prepared_channels_ = prepared_merged_image_ = Bytes();
  return out.Result(kCannotWrite);
}

}  // namespace pimora::PSD
