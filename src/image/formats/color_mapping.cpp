// The colour decreaser's last step: an index for every pixel. Each pixel's error, in all four
// channels, is passed to its right neighbour and to the three pixels below it. A third of what a
// pixel inherits is forgotten, so errors stay bounded even where the palette cannot reach a colour.
#include <array>

#include "image/formats/color_decreaser.h"
#include "platform/threads/clock.h"

namespace pimora {
namespace {

enum Channel { kBlue, kGreen, kRed, kAlpha, kChannelCount };
using Channels = std::array<int, kChannelCount>;

// Divides towards zero, after moving a negative error one step closer to it: Share(3, 3) is 1,
// Share(-3, 3) is 0 and Share(-4, 3) is -1.
int Share(int error, int parts) { return (error >= 0 ? error : error + 1) / parts; }

Channels Opaque(Pixel color) { return {BlueOf(color), GreenOf(color), RedOf(color), 255}; }

// MapLine() has to run once for each line, from the top, because `below_` holds what the line
// before has passed down. The destination's palette must be final before the first call.
class PixelMapper {
 public:
  PixelMapper(const PIXImageBuffer& destination, const PIXImageBuffer& source, uint32_t options,
              int alpha_threshold)
      : destination_(destination),
        source_(source),
        options_(options),
        alpha_threshold_(alpha_threshold),
        below_(source.width) {}

  void MapLine(int32_t y) {
    const std::vector<Channels> above = std::exchange(below_, std::vector<Channels>(below_.size()));
    Channels carry{};
    for (int32_t x = 0; x < source_.width; ++x) {
      Channels inherited{};
      for (int i = 0; i < kChannelCount; ++i) inherited[i] = above[x][i] + carry[i];
      const Channels error = MapPixel({x, y}, inherited);

      for (int i = 0; i < kChannelCount; ++i) {
        // The shares add up to the whole: a total of 90 gives 30 to the right, 30 below and 15 to
        // each lower diagonal. What would fall outside the image's sides is lost.
        const int total = error[i] + Share(2 * inherited[i], 3);
        carry[i] = Share(total, 3);
        below_[x][i] += carry[i];
        if (x > 0) below_[x - 1][i] += Share(carry[i], 2);
        if (x + 1 < source_.width) below_[x + 1][i] += Share(carry[i], 2);
      }
    }
  }

 private:
  static constexpr int kSolidAlpha = 0xC0;

  bool Has(uint32_t option) const { return (options_ & option) != 0; }

  // Writes the index, and gives what it shows less what the source has.
  Channels MapPixel(Point at, const Channels& inherited) {
    const Pixel pixel = GetImagePixel(source_, at.x, at.y);
    Channels color = Opaque(pixel);
    if (Has(PIXColorDecreaser::kTransparencyFromAlpha)) {
      const int alpha = AlphaOf(pixel);
      if (!IsOpaque(at, alpha, inherited[kAlpha] / 2)) {
        SetImagePixel(destination_, at.x, at.y, destination_.transparent_index);
        // Nothing is shown, so the alpha error is negative and, where noise decides, makes the
        // neighbours likelier to stay visible. Alpha 136 gives -120 * 256 / 240 = -128.
        return {0, 0, 0, -std::max(alpha - kLeastVisibleAlpha, 0) * 256 / 240};
      }
      // Takes the premultiplication out. IsOpaque() has refused alpha below 16, so the divisor is
      // not 0; a full channel can reach 256, which an int holds.
      for (const Channel i : {kBlue, kGreen, kRed}) color[i] = color[i] * 256 / alpha;
    }

    Channels wanted = color;
    if (Has(PIXColorDecreaser::kErrorDiffusion)) {
      for (const Channel i : {kBlue, kGreen, kRed}) wanted[i] -= inherited[i] / 2;
    }
    const uint32_t index = NearestEntry(wanted);
    SetImagePixel(destination_, at.x, at.y, index);

    // The error is measured from the source's colour, not from `wanted`; MapLine() adds the
    // inherited part. Alpha is 255 on both sides and cancels out.
    Channels error = Opaque(destination_.palette[index]);
    for (int i = 0; i < kChannelCount; ++i) error[i] -= color[i];
    return error;
  }

  // Faint pixels on the outline are dropped, which keeps a fringe off the shape.
  bool IsOpaque(Point at, int alpha, int inherited) {
    if (alpha < kLeastVisibleAlpha) return false;
    const auto [x, y] = at;
    const bool enclosed = GetImagePixel(source_, x - 1, y) && GetImagePixel(source_, x + 1, y) &&
                          GetImagePixel(source_, x, y - 1) && GetImagePixel(source_, x, y + 1);
    if (alpha < kSolidAlpha && !enclosed) return false;
    if (Has(PIXColorDecreaser::kFixedAlphaThreshold)) return alpha >= alpha_threshold_;

    noise_ = 9 * noise_ + 0x4B1976A1;
    const auto noise = static_cast<int>(noise_ >> 16);
    const int checker = ((x ^ y) & 1) ? 64 : 0;
    // On even squares alpha 200 without inherited error passes, as 200 - 31 is over 144; on odd
    // squares it needs at least 208 and fails.
    if (alpha >= 128) return alpha - inherited - (noise & 31) >= 144 + checker;
    // Odd squares ask for 256 more. On even ones alpha 64 passes when the noise is at most 64,
    // about one time in four.
    return alpha - inherited - 4 * checker >= (noise & 255);
  }

  uint32_t NearestEntry(const Channels& color) const {
    uint32_t nearest = 0;
    int64_t least_distance = 0xFFFFF;
    for (uint32_t index = 0; index < destination_.palette.size(); ++index) {
      if (Has(PIXColorDecreaser::kTransparencyFromAlpha) &&
          index == destination_.transparent_index) {
        continue;
      }
      const Pixel entry = destination_.palette[index];
      const int64_t blue = BlueOf(entry) - color[kBlue];
      const int64_t green = GreenOf(entry) - color[kGreen];
      const int64_t red = RedOf(entry) - color[kRed];
      // Green weighs most: an error of 10 in one channel alone costs 1700 in green, 500 in red and
      // 300 in blue. The last of equal entries wins.
      const int64_t distance = (red - blue) * (red - blue) + (green - blue) * (green - blue) +
                               4 * red * red + 16 * green * green + blue * blue;
      if (distance <= least_distance) {
        least_distance = distance;
        nearest = index;
      }
    }
    return nearest;
  }

  const PIXImageBuffer& destination_;
  const PIXImageBuffer& source_;
  const uint32_t options_;
  const int alpha_threshold_;
  std::vector<Channels> below_;
  // Seeded by the clock, so two runs can differ along soft edges unless kFixedAlphaThreshold is
  // set.
  uint32_t noise_ = static_cast<uint32_t>(platform::TickCount()) ^ 0x8AB761C5;
};

}  // namespace

ZAMError PIXColorDecreaser::MapPixels(uint32_t options, int alpha_threshold) {
  PixelMapper mapper(*destination_, *source_, options, alpha_threshold);
  for (int32_t y = 0; y < source_->height; ++y) {
    mapper.MapLine(y);
    RETURN_IF_ERROR(OnProgress(Phase::kMapping, y + 1, source_->height));
  }
  return zamErrSuccess;
}

}  // namespace pimora
