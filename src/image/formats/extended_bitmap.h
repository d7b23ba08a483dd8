// Bitmaps of every common kind: the short and the long headers, run lengths, bit fields with or
// without alpha, and the masked images inside icon files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/codecs/packed_picture.h"

namespace pimora {

std::optional<platform::PackedPicture> DecodeBitmapFile(std::span<const uint8_t> file);

// A packed bitmap of doubled height whose rows are followed by a one-bit mask. Gives kBgra.
std::optional<platform::PackedPicture> DecodeIconBitmap(std::span<const uint8_t> image);

}  // namespace pimora
