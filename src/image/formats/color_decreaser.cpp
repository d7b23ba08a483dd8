/*
 * Reduces a true-colour image to a palette and an index for each pixel. Decrease settles how many
 * colours fit, GeneratePalette finds them, and MapPixels runs once the palette is complete. The
 * histogram gathers similar colours into bins; the palette opens with the corners of the colour
 * cube and is filled from the bins, either by picking those far from the colours chosen so far or
 * by merging neighbours. Both methods use up or reorder bins_, so each palette starts from a new
 * histogram. An error from OnProgress ends the work early.
 */
#include "image/formats/color_decreaser.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pimora {
namespace {

constexpr std::array<Pixel, 8> kCubeCorners = {0x000000, 0x0000FF, 0xFF0000, 0xFF00FF,
                                               0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF};

// So many of the most popular colours are never diluted by merging.
constexpr size_t kProtectedRanks = 9;

size_t BinIndexOf(Pixel color) {
  // 4 bits of red, 5 of green and 4 of blue make 13 bits, so 8192 bins. Red 255, green 128, blue
  // 16 gives 15 * 512 + 16 * 16 + 1 = 7937.
  return (RedOf(color) >> 4) << 9 | (GreenOf(color) >> 3) << 4 | BlueOf(color) >> 4;
}

Pixel StraightColor(Pixel pixel) {
  const int alpha = AlphaOf(pixel);
  if (alpha < kLeastVisibleAlpha) return 0;
  // Undoes the multiplication by alpha: 64 at alpha 128 becomes 128. At alpha 255 a full channel
  // comes out as 256, hence the saturation.
  const auto restore = [alpha](int channel) { return SaturateChannel(channel * 256 / alpha); };
  return PackBgra(restore(BlueOf(pixel)), restore(GreenOf(pixel)), restore(RedOf(pixel)), 0);
}

struct SquaredDifference {
  SquaredDifference(Pixel a, Pixel b)
      : blue(Square(BlueOf(a) - BlueOf(b))),
        green(Square(GreenOf(a) - GreenOf(b))),
        red(Square(RedOf(a) - RedOf(b))) {}

  static int Square(int value) { return value * value; }
  // The factors are the squares of 1, 3 and 2, so a step in green counts as three in blue. The
  // largest sum, 14 * 255 * 255, fits an int easily.
  int Weighted() const { return blue + 9 * green + 4 * red; }

  int blue;
  int green;
  int red;
};

}  // namespace

struct PIXColorDecreaser::Tolerances {
  void Widen() {
    // One channel grows per round, green first: 16, 8, 16 for blue, green, red becomes 16, 16, 16,
    // then 24, 16, 16.
    const std::array turns = {&green, &blue, &red};
    *turns[rounds++ % turns.size()] += 8;
  }

  // Comparing squares divides the tolerance by the root of the weight: a tolerance of 16 admits a
  // difference of 16 at weight 1, 5 at weight 9 and 4 at weight 16.
  bool Admit(const SquaredDifference& difference, int weight) const {
    return difference.blue * weight <= blue * blue && difference.green * weight <= green * green &&
           difference.red * weight <= red * red;
  }

  int blue = 16;
  int green = 8;
  int red = 16;
  size_t rounds = 0;
};

// Adds the sums only; `color` stays as it was until Average() runs.
void PIXColorDecreaser::Bin::Add(const Bin& other) {
  blue += other.blue;
  green += other.green;
  red += other.red;
  count += other.count;
}

void PIXColorDecreaser::Bin::Average() {
  // Half the count is added to round to nearest: a sum of 7 over 2 pixels gives 4. An empty bin
  // never gets here, which avoids dividing by zero.
  const auto mean = [this](uint64_t sum) { return static_cast<int>((sum + count / 2) / count); };
  if (count > 0) color = PackBgra(mean(blue), mean(green), mean(red), 0);
}

ZAMError PIXColorDecreaser::Decrease(const Parameters& parameters) {
  SetBuffers(parameters.destination, parameters.source);
  if (!destination_ || !source_ || destination_->palette.size() < 2 ||
      destination_->bits_per_pixel > 8 || !source_->IsTrueColor()) {
    return zamErrGeneral;
  }
  uint32_t options = parameters.options;
  // Without usable alpha the option is dropped, so no palette entry is set aside for transparency.
  if (!source_->HasAlpha() || source_->bits_per_pixel != 32) options &= ~kTransparencyFromAlpha;
  const uint32_t reserved = (options & kTransparencyFromAlpha) ? 1 : 0;

  auto count = static_cast<uint32_t>(
      std::min(size_t{1} << destination_->bits_per_pixel, destination_->palette.size()));
  // A request below 8 is ignored, and the count stays at what the depth and the palette allow.
  if (parameters.color_count >= kCubeCorners.size())
    count = std::min(count, parameters.color_count);
  // An 8-bit image with transparency gets at most 255 colours, which leaves index 255 for the
  // transparent entry.
  count -= reserved;
  RETURN_IF_ERROR(GeneratePalette(destination_->palette, count, options, parameters.exponent));

  // GeneratePalette may have lowered `count`, so the palette is cut to fit and the transparent
  // entry comes right after the last colour.
  destination_->palette = destination_->palette.first(count + reserved);
  if (reserved) {
    destination_->format |= kImageTransparentIndex;
    destination_->transparent_index = count;
    destination_->palette[count] = 0;
  }
  return MapPixels(options, parameters.alpha_threshold);
}

ZAMError PIXColorDecreaser::GeneratePalette(std::span<Pixel> palette, uint32_t& count,
                                            uint32_t options, double exponent) {
  if (!source_ || !source_->IsTrueColor()) return zamErrGeneral;
  const bool has_alpha = source_->HasAlpha() && source_->bits_per_pixel == 32;
  RETURN_IF_ERROR(BuildHistogram(has_alpha && (options & kTransparencyFromAlpha)));

  const size_t wanted = std::min<size_t>(count, palette.size());
  std::vector<Pixel> colors(kCubeCorners.begin(), kCubeCorners.end());
  if (wanted <= colors.size()) {
    colors.resize(wanted);
  } else if ((options & kMethodMask) == kSpreadMethod) {
    RETURN_IF_ERROR(SpreadColors(colors, wanted, exponent));
  } else {
    RETURN_IF_ERROR(MergeColors(colors, wanted));
  }
  std::ranges::copy(colors, palette.begin());
  // Can be less than was asked for when the image has too few distinct bins.
  count = static_cast<uint32_t>(colors.size());
  return zamErrSuccess;
}

ZAMError PIXColorDecreaser::BuildHistogram(bool with_alpha) {
  ClearHistogram();
  for (int32_t y = 0; y < source_->height; ++y) {
    for (int32_t x = 0; x < source_->width; ++x) {
      const Pixel pixel = GetImagePixel(*source_, x, y);
      const Pixel color = with_alpha ? StraightColor(pixel) : pixel;
      // The bin keeps sums rather than one sample, so its colour can later be the true mean of its
      // pixels.
      Bin& bin = bins_[BinIndexOf(color)];
      bin.blue += BlueOf(color);
      bin.green += GreenOf(color);
      bin.red += RedOf(color);
      ++bin.count;
    }
    RETURN_IF_ERROR(OnProgress(Phase::kHistogram, y + 1, source_->height));
  }
  return zamErrSuccess;
}

int PIXColorDecreaser::FindMostPopularBin() const {
  if (bins_.empty()) return -1;
  return static_cast<int>(std::ranges::max_element(bins_, {}, &Bin::count) - bins_.begin());
}

// All bins have been measured against the same colours, so the sum ranks them as the mean does.
int PIXColorDecreaser::FindFarthestBin() const {
  // Empty bins score -1, below any filled one, so the best has a count of 0 only when all are
  // empty.
  const auto score = [](const Bin& bin) { return bin.count ? bin.weight * bin.distance_sum : -1; };
  const auto best = std::ranges::max_element(bins_, {}, score);
  return best == bins_.end() || best->count == 0 ? -1 : static_cast<int>(best - bins_.begin());
}

ZAMError PIXColorDecreaser::SpreadColors(std::vector<Pixel>& colors, size_t wanted,
                                         double exponent) {
  const auto largest_count = static_cast<double>(bins_[FindMostPopularBin()].count);
  for (Bin& bin : bins_) {
    if (bin.count == 0) continue;
    bin.Average();
    // With an exponent of 1, a bin a quarter as full as the largest weighs 128 * 0.5 = 64. An
    // exponent of 0 gives all bins the same weight.
    const double share = static_cast<double>(bin.count) / largest_count;
    bin.weight = static_cast<float>(128 * std::pow(share, exponent / 2));
  }

  for (size_t measured = 0; colors.size() < wanted;) {
    // `measured` outlives the round, so each palette colour is added to the distance sums once,
    // the corners first and then each new pick.
    for (; measured < colors.size(); ++measured) {
      for (Bin& bin : bins_) {
        if (bin.count == 0) continue;
        bin.distance_sum += std::sqrt(SquaredDifference(bin.color, colors[measured]).Weighted());
      }
    }
    const int farthest = FindFarthestBin();
    if (farthest < 0) break;
    // Emptying the bin as it is taken keeps it from being chosen again.
    colors.push_back(std::exchange(bins_[farthest], {}).color);
    RETURN_IF_ERROR(OnProgress(Phase::kPalette, colors.size(), wanted));
  }
  return zamErrSuccess;
}

// Drops the empty bins, and puts the others in order of popularity.
void PIXColorDecreaser::RankBins() {
  // From here on a position in bins_ is a popularity rank, and BinIndexOf() no longer finds a bin.
  std::erase_if(bins_, [](const Bin& bin) { return bin.count == 0; });
  std::ranges::stable_sort(bins_, std::greater(), &Bin::count);
  for (Bin& bin : bins_) bin.Average();
}

// The more popular a colour, the closer a partner must be to take it in.
PIXColorDecreaser::Bin* PIXColorDecreaser::FindPartner(size_t rank, size_t target,
                                                       const Tolerances& tolerances) {
  // With a target of 240, ranks below 120 weigh 16, those up to 239 weigh 9, and the surplus
  // weighs 1 and so merges most readily.
  const int weight = rank < target / 2 ? 16 : rank < target ? 9 : 1;
  Bin* partner = nullptr;
  int least_distance = INT32_MAX;
  for (size_t other = kProtectedRanks; other < std::min(rank, target); ++other) {
    const SquaredDifference difference(bins_[rank].color, bins_[other].color);
    // The strict comparison gives a tie to the more popular partner.
    if (difference.Weighted() < least_distance && tolerances.Admit(difference, weight)) {
      least_distance = difference.Weighted();
      partner = &bins_[other];
    }
  }
  return partner;
}

ZAMError PIXColorDecreaser::MergeColors(std::vector<Pixel>& colors, size_t wanted) {
  // The corners already take 8 places, so 256 colours leave 248 for bins. The caller makes sure
  // that `wanted` is above 8.
  const size_t target = wanted - colors.size();
  RankBins();
  // With only protected bins to merge into, the rest can only be dropped.
  if (target <= kProtectedRanks) bins_.resize(std::min(bins_.size(), target));

  const size_t at_first = bins_.size();
  // The loop ends because tolerances keep growing: once each reaches 255, every rank from `target`
  // on finds a partner.
  for (Tolerances tolerances; bins_.size() > target;) {
    tolerances.Widen();
    size_t left = bins_.size();
    // Going from the least popular up, emptied bins lie behind `rank`, where FindPartner does not
    // look. The test on `left` stops the merging exactly at the target.
    for (size_t rank = left - 1; rank > kProtectedRanks && left > target; --rank) {
      if (Bin* partner = FindPartner(rank, target, tolerances)) {
        partner->Add(std::exchange(bins_[rank], {}));
        --left;
      }
    }
    // Removes the emptied bins and averages the grown ones, so the next round compares their new
    // colours.
    RankBins();
    RETURN_IF_ERROR(OnProgress(Phase::kPalette, at_first - left, at_first - target));
  }
  for (const Bin& bin : bins_) colors.push_back(bin.color);
  return zamErrSuccess;
}

}  // namespace pimora
