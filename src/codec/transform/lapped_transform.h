// The rotations and butterflies that turn the cosine transform into a lapped one, in which
// neighbouring blocks overlap. Vectors hold 2^degree floats.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace pimora {

struct PlaneRotation {
  float sine = 0;
  float cosine = 1;
};

// Level L of a vector is every (2 * 8^L)-th value. It is cut into chains of up to eight values,
// and stage L of the table holds the rotations between the neighbours of such a chain.
using RotationStage = std::array<PlaneRotation, 7>;
using RotationTable = std::vector<RotationStage>;

RotationTable CreateRotationTable(int degree);

// Each undoes the other. Even indices are never touched.
void RotateStagesForward(float* values, const RotationTable& table, int degree);
void RotateStagesInverse(float* values, const RotationTable& table, int degree);

// Each pair (a, b) becomes (a + b, a - b), or half of that.
void SumDifferencePairs(float* values, int degree);
void SumDifferencePairsHalf(float* values, int degree);

// Pair i becomes previous[i] +- current[i + 1].
void InterleaveSumDifference(float* destination, const float* previous, const float* current,
                             int degree);
// Pair i becomes (current[i] +- previous[i + 1]) / 2.
void InterleaveSumDifferenceHalf(float* destination, const float* previous, const float* current,
                                 int degree);

// Turns `count` points (first, second), `step` floats apart, anticlockwise.
void ApplyRotation(float* first, float* second, float sine, float cosine, size_t step,
                   size_t count);

}  // namespace pimora
