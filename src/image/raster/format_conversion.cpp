/*
 * Rewrites an image in another pixel format, pixel by pixel, into a buffer of the same size.
 * ConvertImageFormat picks one path from the colour models and depths of both images, and its
 * tests depend on their order, since later ones rely on what earlier ones took away. Each path
 * gives MapPixels a function from raw source value to raw target value. The two dithers carry
 * noise from pixel to pixel, so the reading order is part of their result.
 */
#include "image/raster/color_models.h"
#include "image/raster/image_filters.h"

namespace pimora {
namespace {

// Writes convert(raw source value) to every pixel, in reading order.
template <typename Convert>
ZAMError MapPixels(const PIXImageBuffer& destination, const PIXImageBuffer& source,
                   Convert convert) {
  // The size is 0 below 8 bits and 2 at 16 bits. Both cases go through GetImagePixel and
  // SetImagePixel, which take the column, so the moving pointers do not matter to them.
  const int from_size = source.bits_per_pixel / 8;
  const int to_size = destination.bits_per_pixel / 8;
  const int32_t width = source.width;
  for (int32_t y = 0; y < source.height; ++y) {
    const uint8_t* from = source.Line(y);
    uint8_t* to = destination.Line(y);
    for (int32_t x = 0; x < width; ++x, from += from_size, to += to_size) {
      const uint32_t value = convert(from_size == 4   ? LoadPixel32(from)
                                     : from_size == 3 ? LoadPixel24(from)
                                     : from_size == 1 ? *from
                                                      : GetImagePixel(source, x, y));
      if (to_size == 4) {
        StorePixel32(to, value);
      } else if (to_size == 3) {
        StorePixel24(to, value);
      } else {
        SetImagePixel(destination, x, y, value);
      }
    }
  }
  return zamErrSuccess;
}

// Repeats the top bits of each field, so that white stays white. The alpha byte is 0.
Pixel Expand555(uint32_t value) {
  // 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
  const auto field = [value](int shift) {
    const int bits = static_cast<int>(value >> shift) & 31;
    return bits << 3 | bits >> 2;
  };
  return PackBgra(field(0), field(5), field(10), 0);
}

// Rounds each channel up with a probability equal to the fraction it loses.
class Dither555 {
 public:
  uint32_t operator()(Pixel pixel) {
    // Blue and green are reduced in statements of their own, because each call advances noise_ and
    // the order of calls within one expression is not fixed.
    const uint32_t blue = Reduce(BlueOf(pixel));
    const uint32_t green = Reduce(GreenOf(pixel));
    return blue | green << 5 | Reduce(RedOf(pixel)) << 10;
  }

 private:
  uint32_t Reduce(int channel) {
    noise_ = 9 * noise_ - 0x7BC54AC7;
    const auto value = static_cast<uint32_t>(channel);
    // The shift by 29 puts the three lost bits at the top of the word, to be compared with the
    // noise. A channel of 13 gives 1, or 2 in five cases of eight; one of 16 stays exactly 2. The
    // limit keeps 255 from becoming 32 and spilling into the next field.
    return std::min((value >> 3) + (noise_ < value << 29 ? 1 : 0), 31U);
  }

  uint32_t noise_ = 0x87654321;
};

// Picks the nearest entry, or now and then the second nearest: the worse the match, the more often.
class PaletteDither {
 public:
  explicit PaletteDither(std::span<const Pixel> palette) : palette_(palette) {}

  uint32_t operator()(Pixel pixel) {
    Match nearest;
    Match second;
    for (uint32_t index = 0; index < palette_.size(); ++index) {
      const Match match = {index, SquaredDistance(pixel, palette_[index])};
      if (match.distance < nearest.distance) {
        second = std::exchange(nearest, match);
      } else if (match.distance < second.distance) {
        second = match;
      }
    }
    noise_ = 5 * noise_ + 890907123;
    // The low 18 bits of the noise run from 0 to 262143, so a nearest distance of 65536 gives way
    // to the second entry a quarter of the time, and an exact match keeps its own. A palette of
    // one entry works too, since `second` then still holds index 0.
    return (noise_ & kFarthest) < nearest.distance ? second.index : nearest.index;
  }

 private:
  // Above the largest possible distance, 3 * 255 * 255 = 195075, so that a real entry beats an
  // empty Match. It is also the noise mask, and so has to stay an unbroken row of set bits.
  static constexpr uint32_t kFarthest = 0x3FFFF;

  struct Match {
    uint32_t index = 0;
    uint32_t distance = kFarthest;
  };

  static uint32_t SquaredDistance(Pixel a, Pixel b) {
    const int blue = BlueOf(a) - BlueOf(b);
    const int green = GreenOf(a) - GreenOf(b);
    const int red = RedOf(a) - RedOf(b);
    return static_cast<uint32_t>(blue * blue + green * green + red * red);
  }

  std::span<const Pixel> palette_;
  uint32_t noise_ = 0;
};

bool IsTransparent(const PIXImageBuffer& image, uint32_t value) {
  return image.HasTransparentIndex() && value == image.transparent_index;
}

Pixel PaletteEntry(const PIXImageBuffer& image, uint32_t index, Pixel alpha) {
  return index < image.palette.size() ? image.palette[index] | alpha : 0;
}

Pixel ColorOf(const PIXImageBuffer& image, uint32_t value) {
  if (IsTransparent(image, value)) return 0;
  if (!image.palette.empty()) return PaletteEntry(image, value, kAlphaMask);
  if (image.bits_per_pixel == 16) value = Expand555(value);
  return image.HasAlpha() ? value : value | kAlphaMask;
}

ZAMError ConvertColorModel(const PIXImageBuffer& destination, const PIXImageBuffer& source) {
  Pixel (*convert)(Pixel) = nullptr;
  if (source.Model() == kImageRgb) {
    if (destination.Model() == kImageLumaChroma) convert = RgbToLumaChroma;
    if (destination.Model() == kImageHls) convert = RgbToHls;
  } else if (destination.Model() == kImageRgb) {
    if (source.Model() == kImageLumaChroma) convert = LumaChromaToRgb;
    if (source.Model() == kImageHls) convert = HlsToRgb;
  }
  // Without RGB on one side no function is chosen, so luma-chroma to HLS is refused here.
  if (convert == nullptr || !source.IsTrueColor() || !destination.IsTrueColor())
    return zamErrGeneral;

  const Pixel alpha = source.bits_per_pixel == 24 ? kAlphaMask : 0;
  return MapPixels(destination, source, [&](Pixel pixel) { return convert(pixel | alpha); });
}

ZAMError ConvertIndexed(const PIXImageBuffer& destination, const PIXImageBuffer& source) {
  if (source.palette.empty()) return zamErrGeneral;
  const Pixel alpha = destination.HasAlpha() ? kAlphaMask : 0;
  // Where it cannot be transparent, an 8-bit image shows the colour of its transparent index.
  const bool keyed = source.bits_per_pixel < 8 || (destination.bits_per_pixel == 32 && alpha != 0);
  return MapPixels(destination, source, [&](uint32_t index) -> uint32_t {
    if (keyed && IsTransparent(source, index)) return 0;
    return destination.IsTrueColor() ? PaletteEntry(source, index, alpha) : index;
  });
}

// To 16 bits or fewer.
ZAMError ReduceColors(const PIXImageBuffer& destination, const PIXImageBuffer& source) {
  // `reduce` is taken by value, so a dither starts from its initial noise in each conversion and
  // the same image gives the same result.
  const auto map_colors = [&](auto reduce) {
    return MapPixels(destination, source,
                     [&](uint32_t value) { return reduce(ColorOf(source, value)); });
  };
  if (destination.bits_per_pixel == 16) {
    if (source.bits_per_pixel != 16) return map_colors(Dither555());
    return MapPixels(destination, source, [](uint32_t value) { return value; });
  }
  if (destination.format == kImageGrey) {
    return map_colors([](Pixel pixel) -> uint32_t {
      // The weights add up to 258, so white reaches 65790 >> 8 = 256 and needs the limit.
      return SaturateChannel((43 * BlueOf(pixel) + 129 * GreenOf(pixel) + 86 * RedOf(pixel)) >> 8);
    });
  }
  if (!destination.palette.empty()) return map_colors(PaletteDither(destination.palette));
  return map_colors([](Pixel pixel) { return pixel; });
}

}  // namespace

ZAMError ConvertImageFormat(const PIXImageBuffer& destination, const PIXImageBuffer& source) {
  if (destination.Dimensions() != source.Dimensions()) return zamErrGeneral;

  const bool to_grey = destination.Model() == kImageGrey;
  const bool from_rgb = source.Model() == kImageRgb;
  if (to_grey && destination.bits_per_pixel == 8 && from_rgb && source.IsTrueColor()) {
    return MapPixels(destination, source, [](Pixel pixel) {
      const int sixths = BlueOf(pixel) + 3 * GreenOf(pixel) + 2 * RedOf(pixel);
      // 10922 is about 65536 / 6, and 32768 rounds to nearest. White has 1530 sixths and gives
      // 255, pure red has 510 and gives 85, so no limit is needed.
      return static_cast<uint32_t>((sixths * 10922 + 32768) >> 16);
    });
  }
  const bool both_rgb = from_rgb && destination.Model() == kImageRgb;
  if (!both_rgb && !to_grey && source.Model() != kImageGrey) {
    return ConvertColorModel(destination, source);
  }

  // Low depths go first, so that an indexed target gets their index instead of a colour match.
  if (source.bits_per_pixel < 8) return ConvertIndexed(destination, source);
  if (!destination.IsTrueColor()) return ReduceColors(destination, source);
  if (source.bits_per_pixel == 8) return ConvertIndexed(destination, source);
  if (source.bits_per_pixel == 16) return MapPixels(destination, source, Expand555);

  const Pixel alpha = source.HasAlpha() && source.bits_per_pixel == 32 ? 0 : kAlphaMask;
  return MapPixels(destination, source, [alpha](Pixel pixel) { return pixel | alpha; });
}

}  // namespace pimora
