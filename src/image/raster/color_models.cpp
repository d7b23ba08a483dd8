/*
 * Converts pixels to and from a luma and chroma model and a hue, lightness and saturation model,
 * in integer arithmetic. The three results take the places of blue, green and red in that order,
 * clamped to a byte, and alpha passes through. The way to hue first measures lightness and
 * saturation, then removes both from the channels, and reads the hue from what remains. Rounding
 * makes the trip lossy: pure red (255, 0, 0) returns from HLS as red 254, green 5, blue 0.
 */
#include "image/raster/color_models.h"

#include <array>
#include <cstdlib>

namespace pimora {
namespace {

using Channels = std::array<int, 3>;  // Blue, green, red.

struct LightnessSaturation {
  int lightness;
  int saturation;
};

Pixel WithColor(Pixel pixel, int first, int second, int third) {
  return PackBgra(SaturateChannel(first), SaturateChannel(second), SaturateChannel(third),
                  AlphaOf(pixel));
}

// Rounds halves up, for negative values too: -3 shifted by 1 gives -1.
int ShiftRounded(int value, int bits) { return (value >> bits) + ((value >> (bits - 1)) & 1); }

// For operands that are not negative. An exact half rounds down, so 5 / 2 gives 2.
int DivideRounded(int dividend, int divisor) {
  return dividend / divisor + (divisor / 2 < dividend % divisor ? 1 : 0);
}

LightnessSaturation MeasureLightness(int largest, int smallest) {
  constexpr int kMiddleGrey = 128 * 255;
  constexpr int kWhite = 255 * 255;
  // The weights sum to 255, so this is 255 times a mean of the two extremes.
  const int grey = 128 * largest + 127 * smallest;
  const bool colored = largest != smallest;

  if (grey > kMiddleGrey) {
    const int below_white = (grey - kWhite) * 128 / (kWhite - kMiddleGrey);
    const int lightness = below_white + 255;
    if (below_white == 0 || !colored) return {lightness, 0};
    // Rounding the lightness can push this below zero for light colours that are nearly grey.
    return {lightness,
            SaturateChannel((128 * smallest - 127 * lightness) * 256 / (128 * below_white))};
  }
  // 257 / 65536 stands in for 1 / 255: a grey of 100 gives 25500 here and comes back as 100.
  const int lightness = ShiftRounded(257 * grey, 16);
  if (lightness == 0 || !colored) return {lightness, 0};
  return {lightness, SaturateChannel((lightness - smallest) * 255 / lightness)};
}

// The colour of the same hue at middle lightness and full saturation.
Channels PureHue(Channels channels, LightnessSaturation measured) {
  const auto [lightness, saturation] = measured;
  // Dark colours are scaled from black and light ones towards white. Lightness 64 gives factor
  // 512, which doubles each channel. Lightness 0 and 255 fit neither branch, which keeps the
  // divisor above zero.
  if (lightness >= 1 && lightness <= 128) {
    const int factor = DivideRounded(32768, lightness);
    for (int& channel : channels) channel = (channel * factor) >> 8;
  } else if (lightness > 128 && lightness < 255) {
    const int factor = DivideRounded(32768, 255 - lightness);
    for (int& channel : channels) channel = ((factor * (channel - 255)) >> 8) + 255;
  }
  // Spreads the channels around 128. Saturation 0 has no hue to bring out and would divide by
  // zero.
  if (saturation != 0) {
    const int factor = DivideRounded(65280, saturation);
    for (int& channel : channels) channel = ShiftRounded(factor * (channel - 128), 8) + 128;
  }
  return channels;
}

// From a primary's hue, towards whichever neighbouring primary is stronger.
int HueAround(int primary, int next, int previous) {
  constexpr int kSixthOfCircle = 43;
  // Steps back on the circle of 256, so red's result may be negative: magenta gives 0 - 43, which
  // RgbToHls wraps to 213.
  if (next < previous) return primary - ShiftRounded(kSixthOfCircle * previous, 8);
  const int turn = kSixthOfCircle * next;
  return primary + turn / 256 + ((turn >> 7) & 1);
}

int HueOf(Channels pure) {
  const auto [blue, green, red] = pure;
  if (green <= red && blue <= red) return HueAround(0, green, blue);
  if (red < green && blue <= green) return HueAround(85, blue, red);
  return HueAround(171, red, green);
}

int ChannelFromHue(int hue_distance, int lightness, int saturation) {
  // Full strength up to a distance of 42, then a fall to 0 at 86, and clamped at 0 beyond that.
  const int pure = SaturateChannel(((86 - hue_distance) * 1518) >> 8);
  const int from_grey = ((pure - 128) * saturation) >> 8;
  if (lightness > 128) return (((from_grey - 127) * (255 - lightness)) >> 7) + 255;
  return ((from_grey + 128) * lightness) >> 7;
}

}  // namespace

Pixel RgbToLumaChroma(Pixel pixel) {
  const auto weigh = [pixel](int blue, int green, int red) {
    // The luma weights sum to 16384, that is 1 after the shift. Each chroma row sums to 0, so
    // greys have chroma 128.
    return (blue * BlueOf(pixel) + green * GreenOf(pixel) + red * RedOf(pixel)) >> 14;
  };
  return WithColor(pixel, weigh(2048, 9557, 4779), weigh(8192, -5461, -2731) + 128,
                   weigh(-1365, -6372, 7737) + 128);
}

Pixel LumaChromaToRgb(Pixel pixel) {
  const int luma = BlueOf(pixel);
  const int chroma_blue = GreenOf(pixel);
  const int chroma_red = RedOf(pixel);
  // Left rounded down because green uses it too; red adds the lost half back through the low bit
  // of chroma_red.
  const int red_excess = (3 * chroma_red - 384) >> 1;
  // The last term rounds the quarter: for chroma_blue 130, 14 >> 2 is 3 and the term adds 1, since
  // 3.5 rounds to 4.
  return WithColor(pixel, luma + ((7 * chroma_blue - 896) >> 2) + ((-chroma_blue >> 1) & 1),
                   luma - ShiftRounded(red_excess, 1) - ShiftRounded(3 * chroma_blue - 384, 3),
                   luma + red_excess + (chroma_red & 1));
}

Pixel RgbToHls(Pixel pixel) {
  const Channels channels = {BlueOf(pixel), GreenOf(pixel), RedOf(pixel)};
  const auto [smallest, largest] = std::ranges::minmax(channels);
  const LightnessSaturation measured = MeasureLightness(largest, smallest);
  return WithColor(pixel, measured.lightness, measured.saturation,
                   HueOf(PureHue(channels, measured)) & 0xFF);
}

Pixel HlsToRgb(Pixel pixel) {
  const int lightness = BlueOf(pixel);
  const int saturation = GreenOf(pixel);
  const int hue = RedOf(pixel);
  // Only red lies at the ends of the circle and needs its distance wrapped. For blue and green a
  // plain distance that is too long is past 86 anyway, where the channel is 0.
  return WithColor(pixel, ChannelFromHue(std::abs(hue - 170), lightness, saturation),
                   ChannelFromHue(std::abs(hue - 85), lightness, saturation),
                   ChannelFromHue(hue > 128 ? 256 - hue : hue, lightness, saturation));
}

}  // namespace pimora
