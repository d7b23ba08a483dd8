/*
 * Computes the transforms by repeated halving. A forward transform of N values folds them into
 * sums, which give the even outputs, and weighted differences, which give the odd ones, each
 * through a transform of N / 2, down to size 4. An inverse uses an inverse of N / 2 for its even
 * inputs and a forward one for its odd inputs. The public functions pick a kernel by degree, and
 * all sizes share one table of cosines.
 */
#include "codec/transform/cosine_transform.h"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace pimora {
namespace {

constexpr float kCosQuarterPi = std::numbers::sqrt2_v<float> / 2;
constexpr int kMaxSize = 1 << kMaxTransformDegree;

// The N / 2 twiddle factors of size N, cos((2k + 1) pi / 2N), start at index N / 2.
const float* Twiddles() {
  static const std::array<float, kMaxSize> table = [] {
    std::array<float, kMaxSize> factors{};
    // Starting at N / 2 keeps the sizes apart: N = 4 has entries 2 and 3, cos(pi / 8) and cos(3 pi
    // / 8), and N = 8 has 4 to 7.
    for (int half = 2; half < kMaxSize; half *= 2) {
      for (int k = 0; k < half; ++k) {
        const double angle = (2 * k + 1) * std::numbers::pi / (4 * half);
        factors[half + k] = static_cast<float>(std::cos(angle));
      }
    }
    return factors;
  }();
  return table.data();
}

// The size is a template argument so that the small transforms unroll and the loops vectorise.
template <int kSize>
void Forward(float* __restrict out, ptrdiff_t stride, float* __restrict in, float* __restrict work,
             const float* __restrict twiddles) {
  constexpr int kHalf = kSize / 2;
  const float* twiddle = twiddles + kHalf;
  if constexpr (kSize == 4) {
    const float outer_sum = in[0] + in[3];
    const float inner_sum = in[1] + in[2];
    const float outer = (in[0] - in[3]) * twiddle[0];
    const float inner = (in[1] - in[2]) * twiddle[1];
    out[0] = 0.5f * (outer_sum + inner_sum);
    out[stride] = inner + outer;
    out[2 * stride] = kCosQuarterPi * (outer_sum - inner_sum);
    // Because cos(3 pi / 8) is (sqrt(2) - 1) cos(pi / 8), the last output comes from the two
    // products already made.
    out[3 * stride] = 2 * kCosQuarterPi * (outer - inner) - (inner + outer);
  } else {
    for (int i = 0; i < kHalf; ++i) {
      work[i] = in[i] + in[kSize - 1 - i];
      work[kHalf + i] = (in[i] - in[kSize - 1 - i]) * twiddle[i];
    }
    // `in` has been folded into `work` and can now be scratch. The next call in turn uses the
    // spent sums as scratch, so the order of the two matters.
    Forward<kHalf>(out, 2 * stride, work, in, twiddles);
    Forward<kHalf>(out + stride, 2 * stride, work + kHalf, work, twiddles);

    // The second transform gave the means of neighbouring odd outputs.
    float previous = 0;
    // Zero is the right start because c(0) = 1/2 makes the first mean half of X[1]. Means of 5, 7,
    // 5 become 10, 14 - 10 = 4 and 10 - 4 = 6.
    for (int k = 1; k < kSize; k += 2) {
      previous = 2 * out[k * stride] - previous;
      out[k * stride] = previous;
    }
  }
}

template <int kSize>
void Inverse(float* __restrict out, const float* __restrict in, ptrdiff_t stride,
             float* __restrict work, const float* __restrict twiddles) {
  constexpr int kHalf = kSize / 2;
  const float* twiddle = twiddles + kHalf;
  if constexpr (kSize == 4) {
    const float even_outer = in[0] + kCosQuarterPi * in[2 * stride];
    const float even_inner = in[0] - kCosQuarterPi * in[2 * stride];
    const float first = in[stride] * twiddle[0];
    const float third = in[3 * stride] * twiddle[1];
    const float odd_outer = first + third;
    const float odd_inner = 2 * kCosQuarterPi * (first - third) - odd_outer;
    out[0] = even_outer + odd_outer;
    out[1] = even_inner + odd_inner;
    out[2] = even_inner - odd_inner;
    out[3] = even_outer - odd_outer;
  } else {
    Inverse<kHalf>(out, in, 2 * stride, work, twiddles);
    for (int k = 0; k < kHalf; ++k) work[k] = in[(2 * k + 1) * stride] * twiddle[k];
    // Weighting by the twiddles makes this forward transform yield means of neighbouring odd
    // parts, to be unravelled as in Forward().
    Forward<kHalf>(out + kHalf, 1, work, work + kHalf, twiddles);

    // The results go to `work`, as the mirrored writes below would overwrite the upper half of
    // `out` before it was read.
    float previous = 0;
    for (int i = 0; i < kHalf; ++i) {
      previous = 2 * out[kHalf + i] - previous;
      work[i] = previous;
    }
    for (int i = 0; i < kHalf; ++i) {
      // Must come before the next line, which replaces out[i].
      out[kSize - 1 - i] = out[i] - work[i];
      out[i] += work[i];
    }
  }
}

template <int... kSteps>
constexpr auto ForwardKernels(std::integer_sequence<int, kSteps...>) {
  // Entry 0 is size 4, so degree 10 finds size 1024 at index 8.
  return std::array{&Forward<1 << (kMinTransformDegree + kSteps)>...};
}

template <int... kSteps>
constexpr auto InverseKernels(std::integer_sequence<int, kSteps...>) {
  return std::array{&Inverse<1 << (kMinTransformDegree + kSteps)>...};
}

using Degrees = std::make_integer_sequence<int, kMaxTransformDegree - kMinTransformDegree + 1>;
constexpr auto kForwardKernels = ForwardKernels(Degrees{});
constexpr auto kInverseKernels = InverseKernels(Degrees{});

bool IsSupported(int degree) {
  return degree >= kMinTransformDegree && degree <= kMaxTransformDegree;
}

}  // namespace

void InitTransformTables() { Twiddles(); }

void ForwardFastDCT(float* destination, ptrdiff_t destination_stride, float* source, float* work,
                    int degree) {
  if (!IsSupported(degree)) return;
  const auto kernel = kForwardKernels[degree - kMinTransformDegree];
  kernel(destination, destination_stride, source, work, Twiddles());
}

// Unlike the forward transform this leaves `source` intact. Four ones transform to X[0] = 2 and
// zeros, and come back here as four twos, the factor N / 2.
void InverseFastDCT(float* destination, const float* source, ptrdiff_t source_stride, float* work,
                    int degree) {
  if (!IsSupported(degree)) return;
  const auto kernel = kInverseKernels[degree - kMinTransformDegree];
  kernel(destination, source, source_stride, work, Twiddles());
}

}  // namespace pimora
