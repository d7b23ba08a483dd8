// Tone tables, alpha channels and resizing. ConvertImageFormat() is in format_conversion.cpp.
#include "image/raster/image_filters.h"

#include "image/raster/pixel_ops.h"
#include "image/raster/span_pipeline.h"

namespace pimora {
namespace {

using pixel_ops::PerChannel;
using pixel_ops::WithAlphaOf;

// Entry k is bits 8-15 of start + k * step. Levels and contrast ramps stay inside 0 ... 0xFFFF,
// except contrast 255, whose last entry comes out as -1 and so as 255: an inverting fill with a
// colour byte of 254 leaves white as it is instead of turning it black.
void FillRamp(ToneTable& table, int32_t start, int32_t step) {
  // Unsigned arithmetic lets a negative start or step wrap with a defined result, and the
  // narrowing cast then keeps just bits 8-15.
  auto value = static_cast<uint32_t>(start);
  for (uint8_t& entry : table) {
    entry = static_cast<uint8_t>(value >> 8);
    value += static_cast<uint32_t>(step);
  }
}

// With offsets of -256 to 256 the sum runs from -256 to 511, so it has to be saturated before it
// is stored as a byte.
void FillOffset(ToneTable& table, int32_t offset) {
  for (size_t k = 0; k < table.size(); ++k) {
    table[k] = SaturateChannel(static_cast<int32_t>(k) + offset);
  }
}

// For values that are not negative. Adding 127 rounds to the nearest integer: 127 gives 0 and 128
// gives 1. Ties cannot occur, because 255 is odd.
int DivideBy255(int value) { return (value + 127) / 255; }

// 257 / 65536 stands in for 1 / 255, and 32768 rounds. Channel 255 at alpha 255 gives 16744193 >>
// 16 = 255, and 128 at 128 gives 64. The alpha goes through the same scaling, so WithAlphaOf() has
// to put the old one back.
Pixel Premultiplied(Pixel pixel) {
  const auto scale = [pixel](int channel) {
    return (channel * AlphaOf(pixel) * 257 + 32768) >> 16;
  };
  return WithAlphaOf(PerChannel(scale, pixel), pixel);
}

Pixel Unpremultiplied(Pixel pixel) {
  // Alpha 0 would divide by zero, and at 255 the colours are already at full strength.
  if (AlphaOf(pixel) == 0 || AlphaOf(pixel) == 255) return pixel;
  // This is 256 / alpha in 16.16. At alpha 128 the factor is 131072, so channel 64 becomes 128. A
  // channel larger than its alpha overshoots, as 200 would give 400, and is saturated. The product
  // needs 64 bits, since alpha 1 makes the factor 1 << 24.
  const int64_t factor = (1 << 24) / AlphaOf(pixel);
  const auto scale = [factor](int channel) { return SaturateChannel((channel * factor) >> 16); };
  return WithAlphaOf(PerChannel(scale, pixel), pixel);
}

// Nothing in the image records that this was done, so a second call multiplies the colours by the
// alpha again.
ZAMError PremultiplyInPlace(const PIXImageBuffer& image) {
  if (image.bits_per_pixel != 32 || image.format != kImageRgba) return zamErrGeneral;
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* address = image.Line(y);
    for (int32_t x = 0; x < image.width; ++x, address += 4) {
      StorePixel32(address, Premultiplied(LoadPixel32(address)));
    }
  }
  return zamErrSuccess;
}

// Replaces the alpha and leaves the colours unmultiplied. The mask byte becomes a Pixel before the
// shift, so that values from 128 up do not reach the sign bit of an int.
void AttachMask(uint8_t* target, const uint8_t* colors, const uint8_t* mask, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    StorePixel32(target + 4 * i, WithAlphaOf(LoadPixel32(colors + 4 * i), Pixel{mask[i]} << 24));
  }
}

// Halves round up: 10 and 11 give 11.
Pixel Mean(Pixel a, Pixel b) {
  return PerChannel([](int x, int y) { return (x + y + 1) >> 1; }, a, b);
}

}  // namespace

ZAMError BuildToneTable(ToneTable& table, int32_t parameter, int32_t type) {
  const int32_t amount = std::clamp(parameter, -256, 256);
  // Contrast is tested first because its 0 means flat grey. For the other types, unknown ones
  // included, 0 falls into the offset branch and gives the identity table.
  if (type == kToneContrast) {
    // The ramp turns about the middle. Amount -256 starts at 0 and climbs by 256, 0 stays at 127 *
    // 256, and 256 starts at 255 * 256 and falls by 256, so entry k is 255 - k. The two constants,
    // 127 and 128, make both extremes come out exactly.
    FillRamp(table, ((amount >> 1) + (amount >= 0 ? 127 : 128)) * 256, -amount);
  } else if (type == kToneOffset || amount == 0) {
    FillOffset(table, amount);
  } else if (type == kToneLevels) {
    // Positive amounts raise the dark end and negative ones lower the bright end. Amount 128 runs
    // from 127 to 254, and -128 from 0 to 127.
    FillRamp(table, amount > 0 ? (amount - 1) * 256 : 0, 256 - std::abs(amount));
  } else {
    return zamErrGeneral;
  }
  return zamErrSuccess;
}

ZAMError ApplyToneTables(const PIXImageBuffer& destination, const PIXImageBuffer& source,
                         const ToneTable& blue, const ToneTable& green, const ToneTable& red,
                         const ToneTable& alpha) {
  const int from_size = source.bits_per_pixel / 8;
  const int to_size = destination.bits_per_pixel / 8;
  // 8-bit images pair only with each other, while true colour depths may be mixed.
  const bool fits =
      from_size == 1 ? to_size == 1 : source.IsTrueColor() && destination.IsTrueColor();
  if (!fits || destination.Dimensions() != source.Dimensions()) return zamErrGeneral;

  // The smaller depth decides: going from 24 to 32 bits leaves the destination's fourth byte as it
  // was, and going from 32 to 24 drops the alpha.
  const int channels = std::min(from_size, to_size);
  const int32_t width = source.width;
  for (int32_t y = 0; y < source.height; ++y) {
    const uint8_t* from = source.Line(y);
    uint8_t* to = destination.Line(y);
    for (int32_t x = 0; x < width; ++x, from += from_size, to += to_size) {
      to[0] = blue[from[0]];
      if (channels == 1) continue;
      to[1] = green[from[1]];
      to[2] = red[from[2]];
      if (channels == 4) to[3] = alpha[from[3]];
    }
  }
  return zamErrSuccess;
}

ZAMError ApplyToneLevels(const PIXImageBuffer& destination, const PIXImageBuffer& source,
                         int32_t blue, int32_t green, int32_t red, int32_t alpha) {
  const auto levels = [](int32_t parameter) {
    ToneTable table;
    // kToneLevels is a known type, so this cannot fail and the table is filled for every
    // parameter.
    BuildToneTable(table, parameter, kToneLevels).Ignore();
    return table;
  };
  return ApplyToneTables(destination, source, levels(blue), levels(green), levels(red),
                         levels(alpha));
}

ZAMError MergeAlphaChannel(PIXImageBuffer& destination, const PIXImageBuffer* color,
                           const PIXImageBuffer* mask, uint32_t flags, int32_t offset,
                           int32_t scale) {
  // On this path flags, offset and scale have no effect, and the destination must already be
  // kImageRgba.
  if (color == nullptr || mask == nullptr) return PremultiplyInPlace(destination);
  if (destination.bits_per_pixel != 32 || mask->bits_per_pixel != 8 || !color->IsTrueColor()) {
    return zamErrGeneral;
  }
  // Read before the format is set, since `color` may be the destination's own header.
  const bool has_alpha = color->HasAlpha();
  destination.format = kImageRgba;

  // An image with its own alpha takes the kernel path even without flags, because AttachMask()
  // would overwrite that alpha with the mask.
  const bool adjusts = has_alpha || (flags & (kAlphaMaskOffset | kAlphaMaskScale)) != 0;
  MaskSettings settings = {.forced_alpha = has_alpha ? 0 : kAlphaMask, .round_up = adjusts};
  if ((flags & kAlphaMaskOffset) != 0) settings.offset = offset;
  if ((flags & kAlphaMaskScale) != 0) settings.scale = scale;

  const auto apply_mask = GetSpanKernels().apply_mask;
  // Pixels beyond the smallest of the three keep their old bytes, although the format now applies
  // to them too.
  const auto width = static_cast<size_t>(std::min({destination.width, color->width, mask->width}));
  const int32_t height = std::min({destination.height, color->height, mask->height});
  SpanBuffer widened;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* colors = color->Line(y);
    // AttachMask() steps through the colours four bytes at a time, so 24-bit rows are first
    // widened into a buffer that serves every row.
    if (color->bits_per_pixel == 24) {
      colors = widened.Reserve(width);
      WidenPixels(colors, color->Line(y), width, 3, kAlphaMask);
    }
    if (adjusts || (flags & kAlphaPremultiplied) != 0) {
      apply_mask(destination.Line(y), colors, mask->Line(y), width, settings);
    } else {
      AttachMask(destination.Line(y), colors, mask->Line(y), width);
    }
  }
  return zamErrSuccess;
}

ZAMError SplitAlphaChannel(const PIXImageBuffer* color, const PIXImageBuffer* mask,
                           const PIXImageBuffer& source, uint32_t flags) {
  const Size size = source.Dimensions();
  // Everything is checked before the first write, so a failure leaves both outputs untouched.
  if (source.bits_per_pixel != 32 ||
      (mask != nullptr && (mask->bits_per_pixel != 8 || mask->Dimensions() != size)) ||
      (color != nullptr && (!color->IsTrueColor() || color->Dimensions() != size))) {
    return zamErrGeneral;
  }
  for (int32_t y = 0; y < size.height; ++y) {
    for (int32_t x = 0; x < size.width; ++x) {
      // The whole pixel is read before either output is written, which is what allows `color` to
      // be the source itself.
      const Pixel pixel = LoadPixel32(source.Address(x, y));
      if (mask != nullptr) mask->Line(y)[x] = static_cast<uint8_t>(AlphaOf(pixel));
      if (color == nullptr) continue;
      StorePixel24(color->Address(x, y),
                   (flags & kAlphaPremultiplied) != 0 ? Unpremultiplied(pixel) : pixel);
    }
  }
  return zamErrSuccess;
}

ZAMError ExpandImage2x(const PIXImageBuffer& destination, const PIXImageBuffer& source) {
  const auto [width, height] = destination.Dimensions();
  // Subtracting the rounded-down half rounds up: a destination 5 wide needs a source 3 wide.
  if (source.Dimensions() != Size{width - width / 2, height - height / 2} ||
      source.bits_per_pixel != destination.bits_per_pixel) {
    return zamErrInvalidParam;
  }
  // At an even position, and past the last pixel, both neighbours are the same one.
  const auto expanded = [&](int32_t x, int32_t line) {
    // For a destination 4 wide, x = 1 averages source columns 0 and 1, while x = 3 would need
    // column 2 and is held at column 1.
    const int32_t right = std::min((x + 1) / 2, source.width - 1);
    return Mean(LoadPixel32(source.Address(x / 2, line)), LoadPixel32(source.Address(right, line)));
  };
  for (int32_t y = 0; y < height; ++y) {
    const int32_t below = std::min((y + 1) / 2, source.height - 1);
    for (int32_t x = 0; x < width; ++x) {
      // Averaging first across and then down rounds up twice, so neighbours 0, 0, 0 and 1 give 1.
      // Other depths repeat the nearest source pixel, since their values may be palette indexes.
      SetImagePixel(destination, x, y,
                    source.bits_per_pixel == 32 ? Mean(expanded(x, y / 2), expanded(x, below))
                                                : GetImagePixel(source, x / 2, y / 2));
    }
  }
  return zamErrSuccess;
}

ZAMError ReduceImageHalf(const PIXImageBuffer& destination, const PIXImageBuffer& source) {
  if (destination.Dimensions() != Size{source.width / 2, source.height / 2} ||
      source.bits_per_pixel != destination.bits_per_pixel) {
    return zamErrInvalidParam;
  }
  const auto block_mean = [&](int32_t x, int32_t y) {
    const uint8_t* upper = source.Address(x, y);
    // The lower row exists, because the destination height is rounded down: a source 5 high gives
    // 2 rows, which read rows 0 to 3 and skip the last.
    const uint8_t* lower = upper + source.pitch;
    // The sum of four channels is at most 1020, and the shift truncates: 1, 1, 1 and 0 give 0.
    return PerChannel([](auto... channels) { return (channels + ...) >> 2; }, LoadPixel32(upper),
                      LoadPixel32(upper + 4), LoadPixel32(lower), LoadPixel32(lower + 4));
  };
  // The bytes of a depth value cannot be averaged.
  const bool averages = source.bits_per_pixel == 32 && source.format != kImageZBuffer;
  for (int32_t y = 0; y < destination.height; ++y) {
    for (int32_t x = 0; x < destination.width; ++x) {
      SetImagePixel(destination, x, y,
                    averages ? block_mean(2 * x, 2 * y) : GetImagePixel(source, 2 * x, 2 * y));
    }
  }
  return zamErrSuccess;
}

// The alpha is handled inverted, as what still shows through, so one scaling serves all four
// channels. Over an alpha of 0, an alpha of 128 gives 255 * 127 / 255 = 127, which flips back to
// 128. The colours of `above` are added unscaled, so they must be premultiplied.
Pixel BlendUnderPixel(Pixel below, Pixel above) {
  const auto behind = [above](int channel) {
    return DivideBy255(channel * (255 - AlphaOf(above)));
  };
  return pixel_ops::AddSaturated(PerChannel(behind, below ^ kAlphaMask), above & kColorMask) ^
         kAlphaMask;
}

}  // namespace pimora
