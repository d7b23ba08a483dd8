/*
 * Finds a prediction for the macroblocks of a difference frame and records it as modes and
 * vectors. SubtractMotion walks the frame in raster order; for each macroblock ChoosePrediction
 * runs a MotionSearch in the references that have pixels, builds the moved pixels as Patches and
 * picks a mode by comparing what they leave over. The frame is changed in place as the walk
 * proceeds. At the end the vectors are replaced by differences, which MotionCompensation sums up
 * again.
 */
#include "image/codec/motion_estimation.h"

#include <algorithm>
#include <array>
#include <optional>

#include "image/codec/frame_operations.h"
#include "image/codec/payload.h"
#include "image/geometry.h"

namespace pimora {
namespace {

using payload::kMacroblockSide;
using payload::kVectorBytes;

// Steps of 2 from an odd radius try the odd offsets from -17 to 17, which are 18 on each axis.
// With a half step added, the longest component is 2 * 17 + 1 = 35 half pixels, so it fits a
// signed byte.
constexpr int kSearchRadius = 17;

// A prediction is never used above the first variance, and always below the second.
constexpr int64_t kUselessVariance = 0x180000;
// Both limits are sums over a macroblock, as Variance returns them. Over 256 pixels and 3
// channels, 0xC0000 is 1024 a sample, a typical deviation of 32. A macroblock clipped by the edge
// has fewer samples and so passes with larger deviations.
constexpr int64_t kHarmlessVariance = 0xC0000;

// The squared deviations from each colour channel's mean, of `image` or of image - base.
int64_t Variance(const FrameView& image, const FrameView* base = nullptr) {
  int64_t total = 0;
  for (int channel = 0; channel < 3; ++channel) {
    int64_t sum = 0;
    int64_t squares = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const int64_t value = image.Pixel(x, y)[channel] - (base ? base->Pixel(x, y)[channel] : 0);
        sum += value;
        squares += value * value;
      }
    }
    // This is the variance times the pixel count, so a uniform offset costs nothing: a difference
    // of 10 in 256 pixels gives 25600 - 2560 * 2560 / 256 = 0.
    total += squares - sum * sum / (int64_t{image.width} * image.height);
  }
  return total;
}

// A macroblock's worth of pixels of its own.
class Patch {
 public:
  explicit Patch(const FrameView& like) : shape_(like) {}

  // Made afresh on each call because patches are returned and stored by value. A view kept as a
  // member would go on pointing at the pixels of the patch that it was copied from.
  FrameView View() { return shape_.Over(pixels_.data()); }

  // Cannot fail: all patches of one macroblock have the same shape.
  void Average(const FrameView& first, const FrameView& second) {
    AverageFrameImages(View(), first, second).Ignore();
  }

 private:
  FrameView shape_;
  std::array<uint8_t, size_t{kMacroblockSide} * kMacroblockSide * 4> pixels_{};
};

// One macroblock looking for itself in one reference.
class MotionSearch {
 public:
  MotionSearch(const FrameView& block, Point origin, const FrameView& reference)
      : block_(block), origin_(origin), reference_(reference) {}

  // In half pixels.
  Point FindMotionVector() const {
    // A macroblock clipped by the right or bottom edge is not inside even when unmoved, so it gets
    // no motion. The decoder's Predict applies the same test to a full 16 by 16 area.
    if (!IsInside({0, 0})) return {0, 0};
    const Point winner = SearchCoarsely();
    const Point nudge = ChooseHalfStep(winner);
    return {2 * winner.x + nudge.x, 2 * winner.y + nudge.y};
  }

  Patch Predict(Point vector) const {
    // Rounding down and up gives the two pixels that a half lies between: 5 gives 2 and 3, -3
    // gives -2 and -1. A whole position gives the same pixel twice, as 4 gives 2 and 2.
    const Point low = {vector.x >> 1, vector.y >> 1};
    const Point high = {(vector.x + 1) >> 1, (vector.y + 1) >> 1};
    Patch upper(block_);
    Patch lower(block_);
    upper.Average(At(low), At({high.x, low.y}));
    lower.Average(At({low.x, high.y}), At(high));
    upper.Average(upper.View(), lower.View());
    return upper;
  }

 private:
  bool IsInside(Point offset) const {
    const int x = origin_.x + offset.x;
    const int y = origin_.y + offset.y;
    return x >= 0 && y >= 0 && x + kMacroblockSide <= reference_.width &&
           y + kMacroblockSide <= reference_.height;
  }

  FrameView At(Point offset) const {
    return reference_.Area(origin_.x + offset.x, origin_.y + offset.y, block_.width, block_.height);
  }

  int32_t Cost(Point offset) const { return SumAbsoluteDifferences(block_, At(offset)); }

  Point SearchCoarsely() const {
    // The unmoved position is not among the odd offsets, so it is tried first, and it stays when
    // another merely equals its cost.
    Point best = {0, 0};
    int32_t best_cost = Cost(best);
    for (int y = -kSearchRadius; y <= kSearchRadius && best_cost > 0; y += 2) {
      for (int x = -kSearchRadius; x <= kSearchRadius; x += 2) {
        if (!IsInside({x, y})) continue;
        if (const int32_t cost = Cost({x, y}); cost < best_cost) {
          best = {x, y};
          best_cost = cost;
        }
      }
    }
    // Absolute differences also count a uniform change of brightness, which Variance leaves out.
    // The move has to hold up by that measure too, or it is dropped.
    const FrameView moved = At(best);
    const FrameView unmoved = At({0, 0});
    return Variance(block_, &moved) > Variance(block_, &unmoved) ? Point{0, 0} : best;
  }

  // Half a pixel towards the best neighbour, when that one is nearly as good as the winner.
  Point ChooseHalfStep(Point winner) const {
    constexpr Point kNeighbors[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                    {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
    Point best = {0, 0};
    // A winner that costs 100 admits neighbours below 125. A perfect winner costs 0, which nothing
    // can undercut, so it gets no half step.
    int32_t best_cost = Cost(winner) * 5 / 4;
    for (const Point step : kNeighbors) {
      const Point neighbor = {winner.x + step.x, winner.y + step.y};
      // The half step interpolates with this neighbour's pixels, so they must lie in the picture
      // as well.
      if (!IsInside(neighbor)) continue;
      if (const int32_t cost = Cost(neighbor); cost < best_cost) {
        best = step;
        best_cost = cost;
      }
    }
    return best;
  }

  FrameView block_;
  Point origin_;
  FrameView reference_;
};

struct Choice {
  payload::Mode mode;
  Point earlier_vector;
  Point later_vector;
  Patch prediction;
};

bool IsWorthPredicting(const FrameView& block, const FrameView& prediction) {
  const int64_t remaining = Variance(block, &prediction);
  // Between the two limits, the prediction must leave less variance than the block has by itself.
  return remaining <= kUselessVariance &&
         (remaining <= kHarmlessVariance || remaining < Variance(block));
}

Choice ChoosePrediction(const FrameView& block, Point origin, const FrameView& earlier,
                        const FrameView& later) {
  const MotionSearch backward(block, origin, earlier);
  const Point earlier_vector = backward.FindMotionVector();
  Patch from_earlier = backward.Predict(earlier_vector);
  if (!later.pixels) {
    if (!IsWorthPredicting(block, from_earlier.View())) {
      return {payload::kNoReference, {}, {}, from_earlier};
    }
    return {payload::kEarlierReference, earlier_vector, {}, from_earlier};
  }

  const MotionSearch forward(block, origin, later);
  const Point later_vector = forward.FindMotionVector();
  Patch from_later = forward.Predict(later_vector);
  Patch from_both(block);
  from_both.Average(from_earlier.View(), from_later.View());

  const int32_t earlier_cost = SumAbsoluteDifferences(block, from_earlier.View());
  const int32_t later_cost = SumAbsoluteDifferences(block, from_later.View());
  const int32_t both_cost = SumAbsoluteDifferences(block, from_both.View());
  if (both_cost <= std::min(earlier_cost, later_cost) && 3 * later_cost < earlier_cost &&
      IsWorthPredicting(block, from_both.View())) {
    return {payload::kBothReferences, earlier_vector, later_vector, from_both};
  }
  // Equal costs go to the earlier reference. The vector of a reference that is not used stays
  // zero.
  if (later_cost < earlier_cost) return {payload::kLaterReference, {}, later_vector, from_later};
  return {payload::kEarlierReference, earlier_vector, {}, from_earlier};
}

void Halve(const FrameView& block) {
  for (int y = 0; y < block.height; ++y) {
    uint8_t* row = block.Row(y);
    for (size_t i = 0; i < block.RowBytes(); ++i) row[i] >>= 1;
  }
}

void DifferenceVectors(std::vector<uint8_t>& vectors, int columns) {
  const size_t line_bytes = static_cast<size_t>(columns) * kVectorBytes;
  for (size_t i = vectors.size(); i-- > 0;) {
    if (i % line_bytes >= kVectorBytes) vectors[i] -= vectors[i - kVectorBytes];
  }
  for (size_t i = vectors.size(); i-- > line_bytes;) vectors[i] -= vectors[i - line_bytes];
}

}  // namespace

MotionTables SubtractMotion(const FrameView& frame, const FrameView& earlier,
                            const FrameView& later) {
  MotionTables tables;
  tables.bidirectional = later.pixels != nullptr;
  std::optional<int> change;
  // The references must not share pixels with the frame, because later searches would then find
  // macroblocks that have already been altered.
  for (int y = 0; y < frame.height; y += kMacroblockSide) {
    for (int x = 0; x < frame.width; x += kMacroblockSide) {
      const FrameView block = frame.Area(x, y, kMacroblockSide, kMacroblockSide);
      Choice choice = ChoosePrediction(block, {x, y}, earlier, later);
      if (choice.mode == payload::kNoReference) {
        // Brings unpredicted pixels to the half scale of the residual: 200 becomes 100.
        Halve(block);
      } else {
        // The maximum starts from 0 at the first predicted macroblock. If there is none,
        // kNothingPredicted keeps that case apart from a prediction with no change.
        change = std::max(change.value_or(0), MeasureFrameChange(block, choice.prediction.View()));
      }
      tables.modes.push_back(choice.mode);
      for (const Point vector : {choice.earlier_vector, choice.later_vector}) {
        tables.vectors.push_back(static_cast<uint8_t>(vector.x));
        tables.vectors.push_back(static_cast<uint8_t>(vector.y));
      }
    }
  }
  DifferenceVectors(tables.vectors, payload::DivideRoundingUp(frame.width, kMacroblockSide));
  tables.change = change.value_or(MotionTables::kNothingPredicted);
  return tables;
}

}  // namespace pimora
