/*
 * Picks the place where a new particle is born, relative to its source. Next is the way in: it
 * draws from the points that RebuildPoints collected, or generates a fresh one when there are
 * none. Generate spreads points over a rectangle when there is no mask; otherwise it walks in from
 * the border or samples the mask at random, depending on the flags. Both mask methods judge a
 * pixel by MaskValueAt and may give up with nothing, which callers must expect.
 */
#include "host/graphics/particles/particle_origins.h"

#include <algorithm>
#include <cmath>

#include "base/math/rounding.h"

namespace pimora {
namespace {

constexpr int32_t kMaxPoints = 1 << 20;
constexpr int kSampleTries = 256;
constexpr double kNegligible = 0.00001;
constexpr int32_t kMaskLevels = 256;
constexpr int32_t kHalfSpread = 16384;
// Sampled origins lie sixteen times as far out as scanned ones. Scripts make up for it with their
// scale, so the unit must stay.
constexpr double kSampleUnit = 4096;

// The random number runs from -16384 to 16383, so the result goes from -half_size to just under
// half_size. With a half_size of 100, a draw of 24576 gives 8192 * 100 / 16384 = 50.
float Spread(double half_size, ParticleRandom& random) {
  return static_cast<float>((random.Below(2 * kHalfSpread) - kHalfSpread) * half_size /
                            kHalfSpread);
}

// A multiple of `spacing` on a mask of `length` pixels, in 16.16 of the scaled mask.
int64_t PickSample(int32_t length, int32_t scale, int32_t spacing, ParticleRandom& random) {
  // A length of 64 at scale 1.0 with a spacing of 2.0 gives 64 / 2 + 1 = 33 choices. A spacing of
  // 0 would divide by zero, so it leaves one choice, the sample 0.
  const int64_t count = spacing != 0 ? int64_t{length} * scale / spacing + 1 : 1;
  return int64_t{random.Below(count)} * spacing;
}

// Both numbers are 16.16, so the quotient is a whole pixel of the unscaled mask: 131072 / 65536 is
// pixel 2. The test keeps a scale of 0 from dividing by zero.
int32_t PixelOfSample(int64_t sample, int32_t scale) {
  return SaturateCoordinate(scale != 0 ? sample / scale : sample);
}

// Offset and scale are both 16.16, so their product carries 32 fraction bits: an offset of 10.0 at
// scale 1.0 adds 10.
float OriginOfSample(int64_t sample, int32_t scale, int32_t offset) {
  return static_cast<float>(static_cast<double>(sample) / kSampleUnit +
                            static_cast<double>(offset) * scale / 0x1p32);
}

}  // namespace

void ParticleOrigins::RebuildPoints(const ParticleParam& param, ParticleRandom& random) {
  points_.clear();
  // The old points are gone by now, so without either flag Next generates a new origin for each
  // particle.
  if ((mask_param.flags & (kMaskPrecomputed | kMaskScanned)) == 0) return;
  // A try that finds no place is not repeated, so there may be fewer points than asked for. A
  // count of 0 or less collects none.
  for (int32_t tries = std::min(mask_param.point_count, kMaxPoints); tries > 0; --tries) {
    if (const std::optional<PointF> point = Generate(param, random)) points_.push_back(*point);
  }
}

std::optional<PointF> ParticleOrigins::Next(const ParticleParam& param,
                                            ParticleRandom& random) const {
  if (points_.empty()) return Generate(param, random);
  return points_[static_cast<size_t>(random.Below(std::ssize(points_)))];
}

std::optional<PointF> ParticleOrigins::Generate(const ParticleParam& param,
                                                ParticleRandom& random) const {
  if (!mask) return PointF{Spread(param.rGenWidth, random), Spread(param.rGenHeight, random)};
  return (mask_param.flags & kMaskScanned) ? ScanMask(random) : SampleMask(random);
}

// A format that is no mask gives more than any test asks for.
int32_t ParticleOrigins::MaskValueAt(Point point) const {
  // The 256 returned for other formats beats the largest draw in SampleMask, 255, and the
  // threshold of 128 in ScanMask, so such an image accepts any place. It is returned before the
  // inversion, which therefore cannot turn it round.
  const bool grey = mask->bits_per_pixel == 8 && mask->format == kImageGrey;
  if (!grey && !(mask->bits_per_pixel == 32 && mask->HasAlpha())) return kMaskLevels;
  const uint32_t pixel = GetImagePixel(*mask, point.x, point.y);
  const int32_t value = grey ? static_cast<int32_t>(pixel) : AlphaOf(pixel);
  return (mask_param.flags & kMaskInverted) ? kMaskLevels - 1 - value : value;
}

// Walks in from a random point of the border until it meets the mask.
std::optional<PointF> ParticleOrigins::ScanMask(ParticleRandom& random) const {
  const int32_t border = mask->width + mask->height;
  // Numbers below the width stand for a column on the top or bottom edge, the rest for a row on
  // the left or right edge.
  const int32_t start = random.Below(border);
  double step_x = mask_param.direction.x;
  double step_y = mask_param.direction.y;
  const double square = step_x * step_x + step_y * step_y;
  // A direction this short cannot be brought to unit length without dividing by almost nothing.
  if (square < kNegligible) return std::nullopt;
  step_x /= std::sqrt(square);
  step_y /= std::sqrt(square);

  double x = start;
  double y = step_y > 0 ? 0 : mask->height - 1;
  // A level direction can't enter through the top or bottom, so it starts at a side too. On a mask
  // of 100 by 50 with direction (1, 0), a start of 130 enters at row 30, while a start of 40 gives
  // row -60 and the walk ends at once without an origin.
  if (start >= mask->width || std::fabs(step_y) <= kNegligible) {
    if (std::fabs(step_x) <= kNegligible) return std::nullopt;
    x = step_x > 0 ? 0 : mask->width - 1;
    y = start - mask->width;
  }

  // Steps are one pixel long, and no straight line inside the mask is longer than its width plus
  // height, so this limit cuts no walk short.
  for (int32_t steps = 0; steps < border; ++steps) {
    const Point pixel = {RoundDoubleToInt(x), RoundDoubleToInt(y)};
    if (!mask->Bounds().Contains(pixel)) break;
    // The position moves on before the pixel is tested, so the origin returned lies one step past
    // the pixel that matched.
    x += step_x;
    y += step_y;
    if (MaskValueAt(pixel) <= kMaskLevels / 2) continue;
    return PointF{
        static_cast<float>((mask_param.scale.width * x + mask_param.offset.x) / kFixedOne),
        static_cast<float>((mask_param.scale.height * y + mask_param.offset.y) / kFixedOne)};
  }
  return std::nullopt;
}

// Tries random points, and takes each with a chance that grows with the mask's value there.
std::optional<PointF> ParticleOrigins::SampleMask(ParticleRandom& random) const {
  const Size scale = mask_param.scale;
  // The limit ends the search on a mask that is dark nearly everywhere; the particle is then not
  // born.
  for (int tries = 0; tries < kSampleTries; ++tries) {
    const int64_t x = PickSample(mask->width, scale.width, mask_param.sample.width, random);
    const int64_t y = PickSample(mask->height, scale.height, mask_param.sample.height, random);
    const int32_t value =
        MaskValueAt({PixelOfSample(x, scale.width), PixelOfSample(y, scale.height)});
    // A value of 0 is never taken, 128 is taken half the time, and 255 in 255 of 256 draws.
    if (value > random.Below(kMaskLevels)) {
      return PointF{OriginOfSample(x, scale.width, mask_param.offset.x),
                    OriginOfSample(y, scale.height, mask_param.offset.y)};
    }
  }
  return std::nullopt;
}

}  // namespace pimora
