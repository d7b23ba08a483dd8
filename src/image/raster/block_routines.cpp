/*
 * Draws 8-bit images and coverage masks line by line, without a transform. Palettes and coverage
 * ramps are first turned into 256-entry tables, which the drawing functions then index with source
 * values. The loops run over the source's size, so the target must be at least as large. A shared
 * loop passes over one skipped value, either the transparent index or zero coverage.
 */
#include "image/raster/block_routines.h"

#include "image/raster/pixel_ops.h"

namespace pimora::block_routines {
namespace {

// No byte can equal 256, so with this value nothing is skipped.
constexpr uint32_t kNoIndex = 256;

uint32_t TransparentIndex(const PIXImageBuffer& source) {
  return source.HasTransparentIndex() ? source.transparent_index : kNoIndex;
}

// Calls paint(target pixel's address, source value) wherever the value is not `skipped`.
template <typename Paint>
void ForEachValue(const PIXImageBuffer& target, const PIXImageBuffer& source, uint32_t skipped,
                  Paint paint) {
  // The step follows the target's depth, while the source is read as one byte per pixel.
  const int pixel_size = target.bits_per_pixel / 8;
  const int32_t width = source.width;
  for (int32_t y = 0; y < source.height; ++y) {
    const uint8_t* values = source.Line(y);
    uint8_t* address = target.Line(y);
    for (int32_t x = 0; x < width; ++x, address += pixel_size) {
      if (values[x] != skipped) paint(address, values[x]);
    }
  }
}

// Rounds a little differently from the span writers, and green and red from blue.
Pixel OverOn24Bits(Pixel color, Pixel target) {
  const auto behind = [color](int channel) {
    return (channel * (255 - AlphaOf(color)) + 127) >> 8;
  };
  const int green = behind(GreenOf(target));
  const int red = behind(RedOf(target));
  return pixel_ops::AddSaturated(
      color, PackBgra(behind(BlueOf(target)), green + (green >> 7), red + (red >> 7), 0));
}

}  // namespace

void ReadPalette(ColorTable& colors, const PIXImageBuffer& source) {
  for (Pixel index = 0; index < colors.size(); ++index) {
    // The product repeats the index in the three colour bytes, 128 giving 0x808080, and leaves the
    // fourth byte 0.
    const Pixel missing = source.palette.empty() ? index * 0x010101 : 0;
    colors[index] = index < source.palette.size() ? source.palette[index] : missing;
  }
}

// `transparency` runs from 0 to kInvisible; beyond that the unsigned difference would wrap. The
// alpha bytes of `dim` and `light` are ignored.
void BuildCoverageTable(ColorTable& colors, Pixel dim, Pixel light, uint32_t transparency) {
  for (int coverage = 0; coverage < 256; ++coverage) {
    // Serves as the alpha in steps of 1/256 and, in the ramp, as a fraction of 65536 that
    // premultiplies the colour. Coverage 0 therefore yields an entry of 0.
    const int opacity = coverage * static_cast<int>(kInvisible - transparency);
    const auto ramp = [coverage, opacity](int from, int to) {
      return ((from + (((to - from) * coverage) >> 8)) * opacity + 32768) >> 16;
    };
    colors[static_cast<size_t>(coverage)] =
        PackBgra(ramp(BlueOf(dim), BlueOf(light)), ramp(GreenOf(dim), GreenOf(light)),
                 ramp(RedOf(dim), RedOf(light)), opacity >> 8);
  }
}

void CopyIndexes(const PIXImageBuffer& target, const PIXImageBuffer& source) {
  ForEachValue(target, source, TransparentIndex(source),
               [](uint8_t* address, uint8_t index) { *address = index; });
}

void ExpandPalette(const PIXImageBuffer& target, const PIXImageBuffer& source,
                   const ColorTable& palette, uint32_t transparency) {
  const uint32_t skipped = TransparentIndex(source);
  if (transparency > 0) {
    ForEachValue(target, source, skipped, [&](uint8_t* address, uint8_t index) {
      // The two weights sum to kInvisible, and the scaled halves are added without saturating.
      StorePixel24(address, pixel_ops::Scale(palette[index], kInvisible - transparency) +
                                pixel_ops::Scale(LoadPixel24(address), transparency));
    });
  } else if (target.bits_per_pixel == 24) {
    ForEachValue(target, source, skipped,
                 [&](uint8_t* address, uint8_t index) { StorePixel24(address, palette[index]); });
  } else {
    // With a transparent index the palette's own fourth byte is the alpha.
    const Pixel alpha = source.HasTransparentIndex() ? 0 : kAlphaMask;
    // Without a transparent index the OR makes each written pixel opaque, including the greys of
    // ReadPalette, whose fourth byte is 0.
    ForEachValue(target, source, skipped, [&](uint8_t* address, uint8_t index) {
      StorePixel32(address, palette[index] | alpha);
    });
  }
}

void ComposeCoverage(const PIXImageBuffer& target, const PIXImageBuffer& source,
                     const ColorTable& colors, bool adds) {
  if (target.bits_per_pixel == 32) {
    // `adds` is not consulted here: a premultiplied colour with alpha 0 already adds when composed
    // over the target.
    const auto compose = GetSpanKernels().compose_coverage;
    for (int32_t y = 0; y < source.height; ++y) {
      compose(target.Line(y), source.Line(y), static_cast<size_t>(source.width), colors);
    }
    return;
  }
  ForEachValue(target, source, 0, [&](uint8_t* address, uint8_t coverage) {
    const Pixel behind = LoadPixel24(address);
    // Adding has its own path because OverOn24Bits would still dim the target slightly at alpha 0.
    StorePixel24(address, adds ? pixel_ops::Add::Apply(colors[coverage], behind)
                               : OverOn24Bits(colors[coverage], behind));
  });
}

}  // namespace pimora::block_routines
