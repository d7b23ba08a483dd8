/*
 * Builds the rotations for one vector size and applies them in place to the odd-indexed values,
 * from the finest level to the coarsest or back again. The sums and differences work on
 * neighbouring pairs, either within one vector or with one half of each pair taken from another
 * block. A table fits only the degree it was made for, since its angles depend on the size.
 */
#include "codec/transform/lapped_transform.h"

#include <algorithm>
#include <cmath>

namespace pimora {
namespace {

constexpr size_t kChainLength = 8;

// Stored sounds were coded with angles made from exactly this value.
constexpr double kTruncatedPi = 3.141592653589;

size_t VectorSize(int degree) { return size_t{1} << degree; }
size_t LevelSpacing(size_t level) { return size_t{2} << (3 * level); }

// Both results need both old values, hence the copies.
void Rotate(float& first, float& second, float sine, float cosine) {
  const float x = first;
  const float y = second;
  first = x * cosine - y * sine;
  second = x * sine + y * cosine;
}

RotationStage MakeStage(double angle_step) {
  RotationStage stage;
  double ordinate = 1;
  for (size_t i = 0; i < stage.size(); ++i) {
    const double abscissa = std::cos(static_cast<double>(i + 1) * angle_step);
    const double angle = std::atan2(ordinate, abscissa);
    stage[i] = {static_cast<float>(std::sin(angle)), static_cast<float>(std::cos(angle))};
    // This is the length of (abscissa, ordinate), which becomes the next link's ordinate. With a
    // tiny step the ordinates run 1, 1.41, 1.73 and the angles 45, 54.7, 60 degrees. The rounded
    // floats take part, so storing them more precisely would alter the later links.
    ordinate = abscissa * stage[i].cosine + stage[i].sine * ordinate;
  }
  return stage;
}

}  // namespace

RotationTable CreateRotationTable(int degree) {
  const size_t size = VectorSize(degree);
  const double unit = kTruncatedPi / static_cast<double>(2 * size);
  RotationTable table;
  // There is at least one stage, even for the smallest vectors. Degree 10 gets three, with
  // spacings 2, 16 and 128, as the next, 1024, is no longer below the size.
  do {
    table.push_back(MakeStage(static_cast<double>(LevelSpacing(table.size())) * unit));
  } while (LevelSpacing(table.size()) < size);
  return table;
}

void RotateStagesForward(float* values, const RotationTable& table, int degree) {
  const size_t size = VectorSize(degree);
  for (size_t level = 0; level < table.size(); ++level) {
    const size_t spacing = LevelSpacing(level);
    const size_t length = std::min(size / spacing, kChainLength);
    // Chains are independent, so one link of all of them is a single strided rotation.
    for (size_t link = 0; link + 1 < length; ++link) {
      // Level 0 links indices 1, 3, ... 15, and level 1 links 15, 31, ... 127. Each link passes a
      // value on to the next, and the end of a chain belongs to the level above, so links and
      // levels must run in ascending order.
      float* first = values + (link + 1) * spacing - 1;
      const PlaneRotation rotation = table[level][link];
      const size_t step = length * spacing;
      ApplyRotation(first, first + spacing, rotation.sine, rotation.cosine, step, size / step);
    }
  }
}

void RotateStagesInverse(float* values, const RotationTable& table, int degree) {
  const size_t size = VectorSize(degree);
  // Undoing takes the levels and links in reverse, each with its sine negated.
  for (size_t level = table.size(); level-- > 0;) {
    const size_t spacing = LevelSpacing(level);
    const size_t length = std::min(size / spacing, kChainLength);
    // Keeps length - 1 from wrapping when the spacing exceeds the vector.
    if (length < 2) continue;
    for (size_t link = length - 1; link-- > 0;) {
      float* first = values + (link + 1) * spacing - 1;
      const PlaneRotation rotation = table[level][link];
      const size_t step = length * spacing;
      ApplyRotation(first, first + spacing, -rotation.sine, rotation.cosine, step, size / step);
    }
  }
}

// Passing one vector three times works because each pair is read before it is written. (5, 3)
// becomes (8, 2), and the halving version restores (5, 3).
void SumDifferencePairs(float* values, int degree) {
  InterleaveSumDifference(values, values, values, degree);
}

void SumDifferencePairsHalf(float* values, int degree) {
  InterleaveSumDifferenceHalf(values, values, values, degree);
}

void InterleaveSumDifference(float* destination, const float* previous, const float* current,
                             int degree) {
  for (size_t i = 0; i + 1 < VectorSize(degree); i += 2) {
    const float even = previous[i];
    const float odd = current[i + 1];
    destination[i] = even + odd;
    destination[i + 1] = even - odd;
  }
}

// The blocks swap roles here: the even value comes from the current one and the odd value from the
// previous.
void InterleaveSumDifferenceHalf(float* destination, const float* previous, const float* current,
                                 int degree) {
  for (size_t i = 0; i + 1 < VectorSize(degree); i += 2) {
    const float even = current[i];
    const float odd = previous[i + 1];
    destination[i] = (even + odd) * 0.5f;
    destination[i + 1] = (even - odd) * 0.5f;
  }
}

void ApplyRotation(float* first, float* second, float sine, float cosine, size_t step,
                   size_t count) {
  for (size_t i = 0; i < count; ++i) Rotate(first[i * step], second[i * step], sine, cosine);
}

}  // namespace pimora
