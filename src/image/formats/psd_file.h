// The part of the PSD format that games need: the merged image, and layers with their masks, stored
// raw or as PackBits rows. Every field in the file is big-endian.
//
// To read: Open(), then any of the images in any order. To write: Create(), AddLayer() from the
// bottom layer up, Write(). The file is borrowed until Close(). Pixels pass through unchanged, so
// images with alpha are straight here, not premultiplied.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/object.h"
#include "image/image_buffer.h"

namespace pimora {

class BinaryReader;
class PIXImage;
class ZAMFileObject;

namespace PSD {

inline constexpr std::string_view kFileSignature = "8BPS";
inline constexpr std::string_view kBlockSignature = "8BIM";

inline constexpr uint16_t kRawRows = 0;
inline constexpr uint16_t kPackedRows = 1;

// The colour-mode data of an indexed document: 256 reds, then the greens, then the blues.
inline constexpr size_t kPaletteEntries = 256;

struct Header {
  static constexpr uint16_t kGreyMode = 1;
  static constexpr uint16_t kIndexedMode = 2;
  static constexpr uint16_t kRgbMode = 3;

  uint16_t version = 0;
  uint16_t channel_count = 0;
  int32_t height = 0;
  int32_t width = 0;
  uint16_t depth = 0;  // Of one channel.
  uint16_t color_mode = 0;
};

struct Channel {
  static constexpr int16_t kRed = 0;
  static constexpr int16_t kGreen = 1;
  static constexpr int16_t kBlue = 2;
  static constexpr int16_t kTransparency = -1;
  static constexpr int16_t kUserMask = -2;

  int16_t id = 0;
  uint32_t length = 0;
};

struct LayerInfo {
  Box area;
  Box mask_area;  // The layer's own when it has no mask.
  std::vector<Channel> channels;
  std::string blend_key;      // Four characters.
  uint32_t transparency = 0;  // 0 is opaque, 256 invisible.
  uint8_t flags = 0;
  uint8_t mask_default_color = 0;
  std::string name;
};

class File : public ZAMObject {
 public:
  static constexpr char kClassName[] = "PSD::File";
  using NamedClass = File;
  const char* GetClassName() const override { return kClassName; }
  void* DynamicCast(std::string_view name) override {
    return CastByName<File, ZAMObject>(this, name);
  }

  static constexpr int kMergedImage = -1;

  ZAMError Open(ZAMFileObject& file);
  void Close() { *this = {}; }

  const Header& GetHeader() const { return header_; }
  int GetLayerCount() const { return static_cast<int>(layers_.size()); }
  ZAMError GetLayerInfo(LayerInfo& info, int index) const;
  // Moves the colour-mode data to the end of `bytes`.
  void TakeColourModeData(std::vector<uint8_t>& bytes);

  // One or two channels give a grey or palette image, three a 32-bit one, and more one with alpha.
  ZAMError ReadLayerImage(PIXImage& holder, int index);
  ZAMError ReadMergedImage(PIXImage& holder);

  // Images have 8, 24 or 32 bits. An unnamed layer is called "Layer " and its number.
  ZAMError Create(ZAMFileObject& file, const PIXImageBuffer* base_image);
  ZAMError AddLayer(const PIXImageBuffer* image, std::optional<std::string_view> name = {},
                    Point corner = {}, uint32_t transparency = 0,
                    std::string_view blend_key = "norm");
  ZAMError Write();

  // PackBits. Both stop when the output is full or the input ends, and give the bytes produced.
  static size_t UnpackRow(std::span<uint8_t> output, std::span<const uint8_t> input);
  static size_t PackRow(std::span<uint8_t> output, std::span<const uint8_t> input);

 private:
  using Bytes = std::vector<uint8_t>;

  // psd_reading.cpp
  bool ReadSections(BinaryReader& in);
  bool SeekTo(uint64_t position);
  PIXImageBuffer* CreateImageFor(PIXImage& holder, Size size, size_t channel_count) const;

  // psd_writing.cpp
  ZAMError PrepareMergedImage(const PIXImageBuffer& image);
  ZAMError PrepareLayerChannels(const PIXImageBuffer& image, std::vector<Channel>& channels);

  ZAMFileObject* file_ = nullptr;
  Header header_;
  Bytes color_mode_data_;
  std::vector<LayerInfo> layers_;

  uint64_t channel_data_position_ = 0;
  uint64_t merged_image_position_ = 0;

  // The sections' lengths come first in the file, so all of this waits for Write().
  Bytes prepared_records_;
  Bytes prepared_channels_;
  Bytes prepared_merged_image_;
};

}  // namespace PSD
}  // namespace pimora
