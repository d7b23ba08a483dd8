/*
 * Parses a layered image document and decodes its pixels on request. Opening walks the sections
 * once and keeps the header, the palette bytes, the layer records and two file positions, but no
 * pixels. Reading an image checks its size against the file's length, creates the image, seeks to
 * a position worked out from the records, then unpacks rows one at a time and merges them in,
 * channel by channel. The row decoder starts wherever the file stands, so the seek must come
 * before it.
 */
#include <algorithm>

#include "base/io/binary_reader.h"
#include "base/io/file_object.h"
#include "image/formats/psd_file.h"
#include "image/holder/image.h"

namespace pimora::PSD {
namespace {

constexpr size_t kMostLayerChannels = 24;
constexpr size_t kMostDocumentChannels = 56;
// In PackBits a two-byte run stands for up to 128 bytes, which is 64 to one.
constexpr uint64_t kBestPackingRatio = 64;
constexpr int kAlphaByte = 3;

uint64_t RowSizeOf(int32_t width, uint16_t depth) {
  return (static_cast<uint64_t>(width) * depth + 7) / 8;
}

// Whether a file of that length could hold even one channel of that size.
bool CanHoldPlane(uint64_t file_size, Size size, uint16_t depth) {
  if (size.width < 0 || size.height < 0) return false;
  // Tested before memory is set aside, so that a few bytes cannot ask for a huge image. A
  // 1000-byte file and rows of 100 bytes allow 64000 / 100 = 640 rows. Raising zeros to 1 keeps
  // the division defined.
  const uint64_t row_size = RowSizeOf(std::max(size.width, 1), std::max<uint16_t>(depth, 1));
  return static_cast<uint64_t>(std::max(size.height, 1)) <=
         file_size * kBestPackingRatio / row_size;
}

Box ReadBox(BinaryReader& in) {
  const auto top = in.ReadBig<int32_t>();
  const auto left = in.ReadBig<int32_t>();
  // The far edges are exclusive, so a plain difference is the size. In 64 bits it cannot overflow,
  // and a reversed pair gives a negative size, which CanHoldPlane() refuses.
  const int64_t bottom = in.ReadBig<int32_t>();
  const int64_t right = in.ReadBig<int32_t>();
  return {left, top, SaturateCoordinate(right - left), SaturateCoordinate(bottom - top)};
}

// Whatever the data leaves out keeps its default.
void ReadExtraData(std::span<const uint8_t> bytes, LayerInfo& layer) {
  BinaryReader in(bytes);
  const std::vector<uint8_t> mask_data = in.ReadBlock(in.ReadBig<uint32_t>());
  // The mask has a reader of its own, so an empty or short block fails there and the name after it
  // can still be read.
  BinaryReader mask(mask_data);
  const Box mask_area = ReadBox(mask);
  layer.mask_area = mask.Failed() ? layer.area : mask_area;
  layer.mask_default_color = mask.ReadU8();

  in.Skip(in.ReadBig<uint32_t>());  // The blending ranges.
  layer.name = in.ReadText(in.ReadU8());
}

LayerInfo ReadLayerRecord(BinaryReader& in) {
  LayerInfo layer;
  layer.area = ReadBox(in);
  const auto channel_count = in.ReadBig<uint16_t>();
  if (channel_count > kMostLayerChannels) in.Fail();
  while (layer.channels.size() < channel_count && !in.Failed()) {
    layer.channels.push_back({.id = in.ReadBig<int16_t>(), .length = in.ReadBig<uint32_t>()});
  }

  in.Skip(kBlockSignature.size());
  layer.blend_key = in.ReadText(4);
  const uint32_t opacity = in.ReadU8();
  // Maps 0..255 to 256..0 and passes over 128: 255 gives 256 - 255 - 1 = 0, 128 gives 127, 127
  // gives 129 and 0 gives 256.
  layer.transparency = 256 - opacity - (opacity >> 7);
  in.Skip(1);  // Clipping.
  layer.flags = in.ReadU8();
  in.Skip(1);
  // Taking the block by its own length puts the reader at the next record, however much of it
  // ReadExtraData() uses.
  ReadExtraData(in.ReadBlock(in.ReadBig<uint32_t>()), layer);
  return layer;
}

// The rows that follow one compression word.
class RowReader {
 public:
  RowReader(ZAMFileObject& file, uint64_t row_count, uint64_t row_size)
      : in_(file), row_(row_size) {
    const auto compression = in_.ReadBig<uint16_t>();
    packed_ = compression == kPackedRows;
    if (packed_) packed_sizes_ = in_.ReadBlock(row_count * sizeof(uint16_t));
    if (!packed_ && compression != kRawRows) in_.Fail();
  }

  // Null after a failure.
  const uint8_t* Next() {
    // The pointer is into row_ and holds until the next call. At most row_count calls are allowed,
    // since the size table ends there.
    if (in_.Failed()) return nullptr;
    if (packed_) {
      const auto size = LoadBig<uint16_t>(&packed_sizes_[sizeof(uint16_t) * rows_read_++]);
      if (File::UnpackRow(row_, in_.ReadBlock(size)) < row_.size()) in_.Fail();
    } else {
      in_.ReadBytes(row_.data(), row_.size());
    }
    return in_.Failed() ? nullptr : row_.data();
  }

 private:
  BinaryReader in_;
  std::vector<uint8_t> row_;
  bool packed_ = false;
  std::vector<uint8_t> packed_sizes_;
  size_t rows_read_ = 0;
};

// Gathers channels into an image.
class ChannelMerger {
 public:
  ChannelMerger(const PIXImageBuffer& image, uint16_t depth) : image_(image), depth_(depth) {
    if (image.bits_per_pixel == 32) FillImageBuffer(image, kAlphaMask).Ignore();
  }

  bool Wants(int16_t id) const {
    if (image_.bits_per_pixel != 32) return id == Channel::kRed;
    return id >= Channel::kUserMask && id <= Channel::kBlue;
  }

  // `area` is where the channel lies in the image; only a mask differs from the image's bounds.
  bool Merge(RowReader& rows, int16_t id, const Box& area) const {
    const Rect visible = area.ToRect().Intersection(image_.Bounds());
    // Rows have to be read in order, so those outside the image are read and dropped. The 64-bit
    // counter keeps the end from overflowing.
    for (int64_t y = area.y; y < int64_t{area.y} + area.height; ++y) {
      const uint8_t* row = rows.Next();
      if (!row) return false;
      if (visible.IsEmpty() || y < visible.top || y > visible.bottom) continue;
      if (image_.bits_per_pixel == 32) {
        MergeBytes(image_.Address(visible.left, y), row + (visible.left - area.x), visible.Width(),
                   id);
      } else {
        // Here the area has to match the image exactly, as the whole line is filled. It does,
        // since Wants() lets no mask through.
        StoreGreys(image_.Line(y), row);
      }
    }
    return true;
  }

  void ClearAlphaOutside(const Box& area) const {
    const Rect inside = area.ToRect();
    for (int32_t y = 0; y < image_.height; ++y) {
      for (int32_t x = 0; x < image_.width; ++x) {
        if (!inside.Contains(Point{x, y})) image_.Address(x, y)[kAlphaByte] = 0;
      }
    }
  }

 private:
  // Alpha starts at 255, so the first channel that multiplies it is stored as it is.
  static void MergeBytes(uint8_t* pixel, const uint8_t* values, int32_t count, int16_t id) {
    for (const uint8_t value : std::span(values, count)) {
      if (id >= Channel::kRed) {
        pixel[Channel::kBlue - id] = value;
      } else {
        // With 255 in place, a value of 128 gives 255 * 129 >> 8 = 128, and a mask value of 128 on
        // top gives 128 * 129 >> 8 = 64. The + 1 lets 255 leave alpha unchanged.
        pixel[kAlphaByte] = static_cast<uint8_t>(pixel[kAlphaByte] * (value + 1) >> 8);
      }
      pixel += sizeof(Pixel);
    }
  }

  // Of 16-bit greys, the high bytes.
  void StoreGreys(uint8_t* line, const uint8_t* row) const {
    const size_t step = depth_ == 16 ? 2 : 1;
    for (size_t i = 0; i < image_.LineBytes(); ++i) line[i] = row[i * step];
  }

  const PIXImageBuffer& image_;
  uint16_t depth_;
};

}  // namespace

size_t File::UnpackRow(std::span<uint8_t> output, std::span<const uint8_t> input) {
  size_t done = 0;
  while (done < output.size() && input.size() >= 2) {
    const size_t code = input[0];
    const size_t room = output.size() - done;
    if (code >= 128) {
      const size_t count = std::min(257 - code, room);
      std::fill_n(&output[done], count, input[1]);
      done += count;
      input = input.subspan(2);
    } else {
      // Code 2 copies the next 3 bytes, or fewer if the row or the input ends first.
      const size_t count = std::min({code + 1, room, input.size() - 1});
      std::copy_n(&input[1], count, &output[done]);
      done += count;
      input = input.subspan(1 + count);
    }
  }
  return done;
}

ZAMError File::Open(ZAMFileObject& file) {
  Close();
  BinaryReader in(file);
  const std::string signature = in.ReadText(kFileSignature.size());
  header_.version = in.ReadBig<uint16_t>();
  in.Skip(6);
  header_.channel_count = in.ReadBig<uint16_t>();
  header_.height = in.ReadBig<int32_t>();
  header_.width = in.ReadBig<int32_t>();
  header_.depth = in.ReadBig<uint16_t>();
  header_.color_mode = in.ReadBig<uint16_t>();
  if (in.Failed()) return u"ファイルヘッダを読み込めませんでした。";
  if (signature != kFileSignature) return u"ファイルシグネチャが一致しません。";

  file_ = &file;
  // ReadSections() needs file_ for its positions. Clearing it on failure makes the image readers
  // refuse, though the header and the layers read so far remain.
  if (!ReadSections(in)) {
    file_ = nullptr;
    return u"読み込みに失敗しました。";
  }
  return zamErrSuccess;
}

bool File::ReadSections(BinaryReader& in) {
  color_mode_data_ = in.ReadBlock(in.ReadBig<uint32_t>());
  in.Skip(in.ReadBig<uint32_t>());  // The image resources.
  const auto layer_section_size = in.ReadBig<uint32_t>();
  merged_image_position_ = file_->GetLargePosition() + layer_section_size;

  if (layer_section_size != 0 && in.ReadBig<uint32_t>() != 0) {
    // A negative count says that the merged image's first extra channel is its transparency.
    const int layer_count = std::abs(in.ReadBig<int16_t>());
    while (GetLayerCount() < layer_count) {
      LayerInfo layer = ReadLayerRecord(in);
      if (in.Failed()) return false;
      layers_.push_back(std::move(layer));
    }
  }
  channel_data_position_ = file_->GetLargePosition();
  return !in.Failed() &&
         CanHoldPlane(file_->GetLargeLength(), {header_.width, header_.height}, header_.depth);
}

ZAMError File::GetLayerInfo(LayerInfo& info, int index) const {
  if (index < 0 || index >= GetLayerCount()) return zamErrGeneral;
  info = layers_[index];
  return zamErrSuccess;
}

// Once the bytes are taken, an indexed document reads as grey, since CreateImageFor() no longer
// finds its palette. Read the images first.
void File::TakeColourModeData(std::vector<uint8_t>& bytes) {
  bytes.insert(bytes.end(), color_mode_data_.begin(), color_mode_data_.end());
  color_mode_data_.clear();
}

bool File::SeekTo(uint64_t position) {
  return position <= file_->GetLargeLength() &&
         file_->LargeSeek(static_cast<int64_t>(position)) == position;
}

PIXImageBuffer* File::CreateImageFor(PIXImage& holder, Size size, size_t channel_count) const {
  const uint16_t depth = header_.depth;
  const bool color = channel_count >= 3;
  // Colour needs 8 bits per channel; grey and palette images may also have 1 or 16.
  if (channel_count == 0 || (depth != 8 && (color || (depth != 1 && depth != 16)))) return nullptr;
  if (!file_ || !CanHoldPlane(file_->GetLargeLength(), size, depth)) return nullptr;

  const uint32_t format = !color ? kImageGrey : channel_count == 3 ? kImageRgb : kImageRgba;
  PIXImageBuffer* image =
      holder.CreateImage(format, size.width, size.height, color ? 32 : std::min<int>(depth, 8));
  if (!image) return nullptr;
  FlipImageBuffer(*image);

  if (depth == 1) {
    image->format = kImageRgb | kImagePalette;
    image->palette[0] = kColorMask;  // A set bit is ink.
    image->palette[1] = 0;
  } else if (!color && header_.color_mode == Header::kIndexedMode &&
             color_mode_data_.size() >= 3 * kPaletteEntries) {
    image->format = kImageRgb | kImagePalette;
    for (size_t i = 0; i < kPaletteEntries; ++i) {
      // Entry 5 has its red at byte 5, its green at 261 and its blue at 517.
      const uint8_t* red = &color_mode_data_[i];
      image->palette[i] = PackBgra(red[2 * kPaletteEntries], red[kPaletteEntries], *red, 0);
    }
  }
  return image;
}

ZAMError File::ReadLayerImage(PIXImage& holder, int index) {
  if (index == kMergedImage) return ReadMergedImage(holder);
  if (index < 0 || index >= GetLayerCount()) return zamErrGeneral;
  const LayerInfo& layer = layers_[index];
  const Size size = {layer.area.width, layer.area.height};
  const PIXImageBuffer* image = CreateImageFor(holder, size, layer.channels.size());
  if (!image) return zamErrGeneral;
  if (size.IsEmpty()) return zamErrSuccess;

  uint64_t next_channel = channel_data_position_;
  // Channel data lies in layer order without an index, so the start is the sum of all channel
  // lengths in the layers below.
  for (const LayerInfo& below : std::span(layers_).first(index)) {
    for (const Channel& channel : below.channels) next_channel += channel.length;
  }

  const ChannelMerger merger(*image, header_.depth);
  for (const auto [id, length] : layer.channels) {
    // Moves on before any channel is skipped, and by the stated length, not by what the decoder
    // used.
    const uint64_t position = std::exchange(next_channel, next_channel + length);
    if (!merger.Wants(id)) continue;

    const Box& stored = id == Channel::kUserMask ? layer.mask_area : layer.area;
    // Both rectangles are in document coordinates. A mask at x = 90 on a layer at x = 100 becomes
    // -10.
    const Point corner = Point{stored.x, stored.y} - Point{layer.area.x, layer.area.y};
    const Box area = {corner.x, corner.y, stored.width, stored.height};
    // CreateImageFor() has checked the layer's size, but a mask brings its own.
    if (!CanHoldPlane(file_->GetLargeLength(), {area.width, area.height}, header_.depth) ||
        !SeekTo(position)) {
      return zamErrGeneral;
    }
    if (area.width > 0) {
      RowReader rows(*file_, area.height, RowSizeOf(area.width, header_.depth));
      if (!merger.Merge(rows, id, area)) return zamErrGeneral;
    }
    if (id == Channel::kUserMask) merger.ClearAlphaOutside(area);
  }
  return zamErrSuccess;
}

ZAMError File::ReadMergedImage(PIXImage& holder) {
  const Size size = {header_.width, header_.height};
  if (size.IsEmpty() || header_.channel_count > kMostDocumentChannels) return zamErrGeneral;
  const PIXImageBuffer* image = CreateImageFor(holder, size, header_.channel_count);
  if (!image || !SeekTo(merged_image_position_)) return zamErrGeneral;

  // The merged image has one compression word and one size table for all channels: 100 rows of 3
  // channels make 300 sizes. Hence one reader serves the whole loop.
  RowReader rows(*file_, static_cast<uint64_t>(size.height) * header_.channel_count,
                 RowSizeOf(size.width, header_.depth));
  const ChannelMerger merger(*image, header_.depth);
  for (int16_t channel = 0; channel < header_.channel_count; ++channel) {
    const int16_t id = channel <= Channel::kBlue ? channel : Channel::kTransparency;
    if (!merger.Wants(id)) break;
    if (!merger.Merge(rows, id, Box::From(image->Bounds()))) return zamErrGeneral;
  }
  return zamErrSuccess;
}

}  // namespace pimora::PSD
