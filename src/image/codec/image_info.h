// The record that says how the frames of a file are coded. It travels unchanged from the file to
// the decoder, and from whoever saves an image to the encoder and the file.
#pragma once

#include <array>
#include <cstdint>

namespace pimora {

class BinaryReader;
class BinaryWriter;

struct YAVImageInfoHeader {
  static constexpr uint32_t kStoredSize = 68;

  // version
  static constexpr uint32_t kVersionStandard = 0x20100;
  static constexpr uint32_t kVersionAdaptive = 0x20200;  // Block codes have their own model.
  static constexpr uint32_t kVersionPreset = 0x20300;

  // transformation
  static constexpr uint32_t kCosineTransform = 1;
  static constexpr uint32_t kLappedTransform = 5;
  static constexpr uint32_t kLossless = 0x3020000;

  // architecture: the entropy coder of a lossless image
  static constexpr int32_t kGammaCoder = -1;
  static constexpr int32_t kHuffmanCoder = -4;
  static constexpr int32_t kArithmeticCoder = -16;

  // sampling: the resolution of a lossy image's colour difference
  static constexpr uint32_t kSampling444 = 0x40404;
  static constexpr uint32_t kSampling411 = 0x40101;

  // A flat picture of any size codes into a few bytes, so a file's length says nothing about the
  // memory that its header asks for. These limits do.
  static constexpr int64_t kMaxPixels = int64_t{1} << 28;
  static constexpr int64_t kMaxSide = int64_t{1} << 20;
  static constexpr uint32_t kMaxBlockingDegree = 10;

  uint32_t version = 0;
  uint32_t transformation = 0;
  int32_t architecture = 0;
  uint32_t format = 0;  // The format flags of an image buffer.
  int32_t width = 0;    // Covers both halves of a double-width image.
  int32_t height = 0;   // Negative when the last line is coded first.
  uint32_t bits_per_pixel = 0;
  uint32_t transparent_index = 0;
  uint32_t sampling = 0;
  std::array<uint32_t, 4> reserved_before_degree{};
  uint32_t blocking_degree = 0;  // Log2 of the block side.
  std::array<uint32_t, 3> reserved_after_degree{};

  void Read(BinaryReader& in);
  void Write(BinaryWriter& out) const;

  bool IsLossless() const { return transformation == kLossless; }
  bool IsLossy() const {
    return transformation == kCosineTransform || transformation == kLappedTransform;
  }

  // Whether the codec can work with these values. Ask before allocating for them.
  bool IsSupported() const;

  // The number of coded planes: 1, 3 or 4, or 0 for an unknown colour type.
  int ChannelCount() const;

  // |height|, for a supported header.
  int LineCount() const { return static_cast<int>(height < 0 ? -int64_t{height} : height); }

  // The depth of a buffer that receives the frames.
  uint32_t DecodedBitsPerPixel() const { return bits_per_pixel == 24 ? 32 : bits_per_pixel; }
};

}  // namespace pimora
