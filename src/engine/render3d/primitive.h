// A primitive as the render context keeps it for one frame, in camera space.
//
// The record and its arrays live on a stack heap of the caller's and vanish with it, so nothing
// here has a destructor. The surface and the images are borrowed until then. Once sorted, a
// primitive is only read, and any number of threads may draw it.
#pragma once

#include <cstdint>
#include <span>

#include "base/math/vector.h"
#include "engine/render3d/primitive_input.h"

namespace pimora {

struct TraceMesh;

// The points p with normal . p + distance = 0. The distance is positive when the normal faces the
// eye.
struct E3DPlane {
  E3DVector normal;
  float distance = 0;
};

// The texel (u, v) lies at origin + u * u_axis + v * v_axis.
struct TextureFrame {
  E3DRealVector origin;
  E3DRealVector u_axis;
  E3DRealVector v_axis;
};

struct OXN_PRIMITIVE {
  uint32_t type = 0;
  uint32_t transparency = 0;
  const E3DSurfaceAttribute* surface = nullptr;
  uint32_t shadingFlags = 0;  // The surface's, under the context's render flags.
  E3DVector center;           // Its z is the depth by which primitives are sorted.

  // The level that suits the distance. For an image quad `texture` is the image.
  const PIXImageBuffer* texture = nullptr;
  const PIXImageBuffer* texture2 = nullptr;
  float texture_scale = 1;  // From near-level texels to this level's.

  // One entry for each vertex. Only a mesh may lack normals.
  std::span<E3DVertex> positions;
  std::span<E3DVertex> vectorAttributes;  // The normals.
  std::span<E3DColorPair> colourPairs;

  // Polygons and planes.
  E3DPlane plane;
  TextureFrame frame;
  std::span<PointF> screenPoints;  // Set by ProcessPrimitive().
  float fog_density = 0;
  Pixel fog_color = 0;

  // Meshes.
  E3DVector box_minimum;
  E3DVector box_maximum;
  float radius = 0;
  std::span<PointF> texture_coordinates;
  std::span<uint32_t> faces;            // As in MeshInput, with only the usable ones left.
  std::span<E3DColorPair> unlit_pairs;  // Kept for rays, which do their own lighting.
  const TraceMesh* trace = nullptr;     // Set by BuildTraceScene().

  // Image quads.
  struct {
    PointF position;  // On the screen, without the context's origin.
    PointF scale;
    PointF center;
    float angle = 0;
  } quad;

  bool IsMesh() const { return (type & kPrimitiveMesh) != 0; }
  bool IsImageQuad() const { return type == kPrimitiveImageQuad; }
  bool IsPlane() const { return type == kPrimitivePlane; }
  bool Has(uint32_t flags) const { return (shadingFlags & flags) != 0; }
};

}  // namespace pimora
