// Whole-image operations that need no draw context. They take views as well as full buffers, and
// unless they change the depth or the size, destination and source may be the same image.
#pragma once

#include <array>
#include <cstdint>

#include "base/error.h"
#include "image/image_buffer.h"

namespace pimora {

// Converts between two images of one size, across depths, palettes and colour models. Dithering
// starts afresh with each call, so equal input gives equal output.
ZAMError ConvertImageFormat(const PIXImageBuffer& destination, const PIXImageBuffer& source);

// Entry v is the output for input v.
using ToneTable = std::array<uint8_t, 256>;

// Tone table types and the meaning of their parameter.
constexpr int32_t kToneLevels = 0;    // -256 black, 0 unchanged, 256 white.
constexpr int32_t kToneContrast = 1;  // -256 unchanged, 0 flat grey, 256 inverted.
constexpr int32_t kToneOffset = 2;    // Added to every value.

// An unknown type fails and leaves the table alone, unless the parameter is 0.
ZAMError BuildToneTable(ToneTable& table, int32_t parameter, int32_t type);

// For 8, 24 and 32 bits. An 8-bit image goes through `blue`.
ZAMError ApplyToneTables(const PIXImageBuffer& destination, const PIXImageBuffer& source,
                         const ToneTable& blue, const ToneTable& green, const ToneTable& red,
                         const ToneTable& alpha);
// The same with kToneLevels tables.
ZAMError ApplyToneLevels(const PIXImageBuffer& destination, const PIXImageBuffer& source,
                         int32_t blue, int32_t green, int32_t red, int32_t alpha);

// Flags of MergeAlphaChannel() and SplitAlphaChannel().
constexpr uint32_t kAlphaPremultiplied = 0x1;  // Merging multiplies the colours, splitting divides.
constexpr uint32_t kAlphaMaskOffset = 0x2;     // Adds `offset` to the mask.
constexpr uint32_t kAlphaMaskScale = 0x4;      // Multiplies the mask by `scale` / 16 first.

// Makes a 32-bit `destination` a kImageRgba image from a colour image and an 8-bit mask, as far as
// all three reach. Without either of the two it premultiplies `destination` in place.
ZAMError MergeAlphaChannel(PIXImageBuffer& destination, const PIXImageBuffer* color,
                           const PIXImageBuffer* mask, uint32_t flags, int32_t offset = 0,
                           int32_t scale = 16);
// The reverse. Either output may be null.
ZAMError SplitAlphaChannel(const PIXImageBuffer* color, const PIXImageBuffer* mask,
                           const PIXImageBuffer& source, uint32_t flags);

// The source is half the destination's size, rounded up. 32-bit pixels are interpolated.
ZAMError ExpandImage2x(const PIXImageBuffer& destination, const PIXImageBuffer& source);
// The destination is half the source's size, rounded down. 32-bit colours are averaged.
ZAMError ReduceImageHalf(const PIXImageBuffer& destination, const PIXImageBuffer& source);

// `above` over `below`, with an exact division by 255.
Pixel BlendUnderPixel(Pixel below, Pixel above);

}  // namespace pimora
