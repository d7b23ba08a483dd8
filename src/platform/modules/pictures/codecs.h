// One pair of functions for each format; see PictureCodecs for their contract.
//
// libpng and libjpeg report errors with longjmp. Their work is therefore done by member functions
// that keep everything with a destructor in the object, where a jump cannot pass over it.
#pragma once

#include "platform/codecs/picture_codecs.h"

namespace pimora::platform {

using FileBytes = std::span<const uint8_t>;

std::optional<PackedPicture> DecodePng(FileBytes file);
std::vector<uint8_t> EncodePng(const PackedPicture& picture);

std::optional<PackedPicture> DecodeJpeg(FileBytes file);
std::vector<uint8_t> EncodeJpeg(const PackedPicture& picture);

std::vector<PackedPicture> DecodeGif(FileBytes file);
std::vector<uint8_t> EncodeGif(const PackedPicture& picture);

std::optional<PackedPicture> DecodeTiff(FileBytes file);
std::vector<uint8_t> EncodeTiff(const PackedPicture& picture);

constexpr uint32_t PackRgb(uint32_t red, uint32_t green, uint32_t blue) {
  return red << 16 | green << 8 | blue;
}
constexpr uint8_t RedPart(uint32_t color) { return static_cast<uint8_t>(color >> 16); }
constexpr uint8_t GreenPart(uint32_t color) { return static_cast<uint8_t>(color >> 8); }
constexpr uint8_t BluePart(uint32_t color) { return static_cast<uint8_t>(color); }

}  // namespace pimora::platform
