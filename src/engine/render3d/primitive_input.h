// Geometry as callers hand it to the render context or to a collision mesh.
//
// An input is a view: it owns nothing and is cheap to make for a single call, which copies the
// geometry. Only surfaces and images stay borrowed. Indices are checked, so that an input may come
// straight from a file.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <variant>

#include "base/math/vector.h"
#include "engine/render3d/color_pair.h"
#include "image/geometry.h"

namespace pimora {

struct E3DSurfaceAttribute;
struct PIXImageBuffer;

// Primitive types, as model files store them. A polygon's type is its contents alone.
constexpr uint32_t kPrimitiveNormals = 0x1;
constexpr uint32_t kPrimitiveTextureCoordinates = 0x2;
constexpr uint32_t kPrimitiveColors = 0x4;
constexpr uint32_t kPrimitiveContentsMask = 0x7;
constexpr uint32_t kPrimitivePlane = 10;
constexpr uint32_t kPrimitiveMesh = 0x10;  // A bit, beside the contents.
constexpr uint32_t kPrimitiveImageQuad = 0x100;

// Two words for each vertex: texture coordinates in texels, or a colour pair.
struct VertexData {
  uint32_t first = 0;
  uint32_t second = 0;

  static constexpr VertexData From(PointF texel) { return std::bit_cast<VertexData>(texel); }
  static constexpr VertexData From(E3DColorPair pair) { return std::bit_cast<VertexData>(pair); }
  constexpr PointF TextureCoordinates() const { return std::bit_cast<PointF>(*this); }
  constexpr E3DColorPair Colors() const { return std::bit_cast<E3DColorPair>(*this); }

  friend constexpr bool operator==(VertexData, VertexData) = default;
};

struct PolygonCorner {
  uint32_t vertex = 0;  // Into `positions`.
  uint32_t normal = 0;  // Into `normals`; read only with kPrimitiveNormals.
  VertexData data = {};
};

// Flat and convex.
struct PolygonInput {
  uint32_t contents = 0;  // Bits outside kPrimitiveContentsMask are ignored.
  const E3DSurfaceAttribute* surface = nullptr;
  std::span<const E3DVertex> positions = {};
  std::span<const E3DVertex> normals = {};
  std::span<const PolygonCorner> corners = {};
};

// The arrays run side by side. One that is shorter than `positions` counts as absent.
struct MeshInput {
  uint32_t contents = 0;
  const E3DSurfaceAttribute* surface = nullptr;
  std::span<const E3DVertex> positions = {};
  std::span<const E3DVertex> normals = {};
  std::span<const VertexData> data = {};
  // For each face the number of its corners, then that many indices.
  std::span<const uint32_t> faces = {};
};

// An image that faces the eye and shrinks with distance.
struct ImageQuadInput {
  const E3DSurfaceAttribute* surface = nullptr;  // Optional.
  E3DVector position = {};
  PointF size = {1, 1};  // Of one pixel of the image.
  PointF center = {};    // The point of the image that lies on `position`.
  uint32_t transparency = 0;
  float angle = 0;                        // Radians.
  const PIXImageBuffer* image = nullptr;  // Null: the surface's near texture.
};

// An endless tiled plane that fades into fog: a floor or a sky.
struct PlaneInput {
  const E3DSurfaceAttribute* surface = nullptr;
  E3DVector origin = {};
  E3DVector u_axis = {};  // One texel each.
  E3DVector v_axis = {};
  float fog_density = 0;  // The reciprocal of the depth at which only fog is left.
  Pixel fog_color = 0;
};

using PrimitiveInput = std::variant<PolygonInput, MeshInput, ImageQuadInput, PlaneInput>;

// Calls `visit` with the indices of each face that has three corners or more, all of them below
// `vertex_count`. A face that is cut short ends the list.
template <class Visitor>
void ForEachFace(std::span<const uint32_t> faces, size_t vertex_count, Visitor&& visit) {
  while (!faces.empty() && faces[0] < faces.size()) {
    const std::span<const uint32_t> corners = faces.subspan(1, faces[0]);
    faces = faces.subspan(1 + corners.size());
    bool usable = corners.size() >= 3;
    for (const uint32_t index : corners) usable &= index < vertex_count;
    if (usable) visit(corners);
  }
}

}  // namespace pimora
