/*
 * Compares the fast transform kernels with slow, direct versions of the same sums and rotations,
 * or with small results worked out by hand. Noise supplies repeatable input for the larger cases.
 * Where a kernel has an inverse, the tests also pin down the scaling or show that the input comes
 * back.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "codec/transform/cosine_transform.h"
#include "codec/transform/float_kernels.h"
#include "codec/transform/lapped_transform.h"

namespace pimora {
namespace {

using testing::ElementsAre;
using testing::FloatNear;
using testing::Pointwise;

// The fixed seed gives the same values on each run, in steps of 0.001 from -1 to 1.
std::vector<float> Noise(size_t size) {
  std::mt19937 random(1);
  std::vector<float> values(size);
  for (float& value : values) value = static_cast<float>(random() % 2001) / 1000 - 1;
  return values;
}

TEST(TransformTest, CosineTransformsMatchTheirSums) {
  constexpr size_t kStride = 3;
  for (int degree = kMinTransformDegree; degree <= kMaxTransformDegree; ++degree) {
    const size_t size = size_t{1} << degree;
    const std::vector<float> input = Noise(size * kStride);
    // The forward transform gets a copy as its source because that argument is not const and the
    // sums below still need the input.
    std::vector<float> scratch = input;
    std::vector<float> work(size);
    // The filler 7 shows whether the transform writes between the strided outputs.
    std::vector<float> forward(size * kStride, 7);
    std::vector<float> inverse(size);
    ForwardFastDCT(forward.data(), kStride, scratch.data(), work.data(), degree);
    InverseFastDCT(inverse.data(), input.data(), kStride, work.data(), degree);

    const auto basis = [&](size_t sample, size_t frequency) {
      return std::cos((2.0 * sample + 1) * frequency * std::numbers::pi / (2.0 * size));
    };
    const double tolerance = 1e-6 * size;
    // A direct sum costs size steps per output, so sizes above 256 are sampled. The odd step of 63
    // reaches both even and odd outputs.
    for (size_t out = 0; out<size; out += size> 256 ? 63 : 1) {
      double forward_sum = 0;
      double inverse_sum = 0;
      for (size_t in = 0; in < size; ++in) {
        forward_sum += input[in] * basis(in, out);
        inverse_sum += input[in * kStride] * basis(out, in);
      }
      // Output 0 is halved in the forward direction, while the inverse adds its inputs with equal
      // weight. One after the other therefore scales the data by size / 2.
      ASSERT_NEAR(forward[out * kStride], forward_sum / (out == 0 ? 2 : 1), tolerance) << size;
      ASSERT_EQ(forward[out * kStride + 1], 7);
      ASSERT_NEAR(inverse[out], inverse_sum, tolerance) << size;
    }
  }
}

TEST(TransformTest, RotationsCascadeAlongChainsAndAreUndone) {
  for (int degree = 6; degree <= 12; ++degree) {
    const size_t size = size_t{1} << degree;
    const RotationTable table = CreateRotationTable(degree);
    EXPECT_NEAR(std::atan2(table[0][0].sine, table[0][0].cosine),
                std::atan2(1, std::cos(std::numbers::pi / size)), 1e-6);

    const std::vector<float> original = Noise(size);
    std::vector<float> expected = original;
    for (size_t level = 0, spacing = 2; spacing < size; ++level, spacing *= 8) {
      for (size_t at = spacing - 1; at + spacing < size; at += spacing) {
        const size_t link = at / spacing % 8;
        // The eighth link belongs to the next level. With spacing 2 it would start at 15, which is
        // where the level with spacing 16 begins.
        if (link == 7) continue;
        const auto [sine, cosine] = table[level][link];
        const float first = expected[at];
        // The second value of this pair is the first of the next pair, so the rotations must run
        // in ascending order.
        expected[at] = first * cosine - expected[at + spacing] * sine;
        expected[at + spacing] = first * sine + expected[at + spacing] * cosine;
      }
    }

    std::vector<float> values = original;
    RotateStagesForward(values.data(), table, degree);
    // The match is exact, so the kernel has to do the same float operations in an equivalent
    // order.
    EXPECT_EQ(values, expected);
    RotateStagesInverse(values.data(), table, degree);
    EXPECT_THAT(values, Pointwise(FloatNear(1e-5f), original));
  }
}

TEST(TransformTest, ButterfliesTakeTheRightHalves) {
  const float previous[] = {10, 20};
  const float current[] = {2, 4};
  float result[2];
  InterleaveSumDifference(result, previous, current, 1);
  // The first half of previous meets the second half of current: 10 + 4 and 10 - 4.
  EXPECT_THAT(result, ElementsAre(14, 6));
  InterleaveSumDifferenceHalf(result, previous, current, 1);
  // The other halves are used here, and the results are halved: (20 + 2) / 2 and (2 - 20) / 2.
  EXPECT_THAT(result, ElementsAre(11, -9));
  SumDifferencePairs(result, 1);
  EXPECT_THAT(result, ElementsAre(2, 20));
  SumDifferencePairsHalf(result, 1);
  // The halving version undoes the plain one: (2 + 20) / 2 = 11 and (2 - 20) / 2 = -9.
  EXPECT_THAT(result, ElementsAre(11, -9));
}

TEST(TransformTest, ConversionsRoundToEvenAndClamp) {
  const float values[] = {2.5f, 3.5f, -2.5f, 200, 32767.6f, -1e30f, INFINITY, NAN};
  int16_t words[8];
  uint8_t bytes[8];
  int8_t signed_bytes[8];
  StoreFloatsAsInt16(words, 1, values, 8);
  FloatsToUnsignedBytes(bytes, values, 8);
  FloatsToSignedBytes(signed_bytes, values, 8);
  // Ties go to the even neighbor, so 2.5 gives 2 and 3.5 gives 4. NaN ends at the lower limit of
  // each type.
  EXPECT_THAT(words, ElementsAre(2, 4, -2, 200, 32767, -32768, 32767, -32768));
  EXPECT_THAT(bytes, ElementsAre(2, 4, 0, 200, 255, 0, 255, 0));
  EXPECT_THAT(signed_bytes, ElementsAre(2, 4, -2, 127, 127, -128, 127, -128));
}

}  // namespace
}  // namespace pimora
