/*
 * Finds the corners of a bounding box with one scan, whose comparison selects minimum or maximum.
 */
#include "base/math/vector.h"

#include <algorithm>
#include <functional>

namespace pimora {
namespace {

template <class Before>
void FindCorner(E3DVector& corner, std::span<const E3DVertex> vertices, Before before) {
  if (vertices.empty()) return;
  E3DVector best = vertices.front();
  for (const E3DVertex& vertex : vertices) {
    // Coordinates compete separately, so the corner need not be a vertex: (1, 5, 0) and (3, 2, 0)
    // have the minimum (1, 2, 0).
    best.x = std::min(best.x, vertex.x, before);
    best.y = std::min(best.y, vertex.y, before);
    best.z = std::min(best.z, vertex.z, before);
  }
  corner = best;
}

}  // namespace

void GetMinimumVector(E3DVector& corner, std::span<const E3DVertex> vertices) {
  FindCorner(corner, vertices, std::less());
}

void GetMaximumVector(E3DVector& corner, std::span<const E3DVertex> vertices) {
  FindCorner(corner, vertices, std::greater());
}

}  // namespace pimora
