// What a model is made of. A primitive names its vertices and normals by their index in the model,
// so it stays valid when the arrays move, and can be looked at through either the source or the
// transformed arrays.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "engine/render3d/primitive_input.h"
#include "image/image_buffer.h"

namespace pimora {

struct ModelPolygon {
  uint32_t contents = 0;  // Within kPrimitiveContentsMask.
  std::vector<PolygonCorner> corners = {};
};

// A run of vertices, a run of normals of the same length, and faces over them.
struct ModelMesh {
  uint32_t contents = 0;
  uint32_t first_vertex = 0;
  uint32_t first_normal = 0;
  std::vector<VertexData> data = {};  // One for each vertex, whatever the contents.
  std::vector<uint32_t> faces = {};   // As in MeshInput; indices count from the first vertex.

  size_t VertexCount() const { return data.size(); }
  bool HasNormals() const { return (contents & kPrimitiveNormals) != 0; }
};

// An endless plane. Its axes are normals, so that joints turn them but do not move them.
struct ModelPlane {
  uint32_t vertex = 0;
  uint32_t u_axis = 0;
  uint32_t v_axis = 0;
  float fog_density = 0;
  Pixel fog_color = 0;
};

// An image that faces the eye.
struct ModelSprite {
  uint32_t vertex = 0;
  uint32_t scale = 0;               // A normal, whose x and y count...
  bool scale_is_auxiliary = false;  // ...or an auxiliary element, which joints leave alone.
  PointF origin = {};
  uint32_t transparency = 0;
  float angle = 0;
  ImageRef image = {};
};

struct ModelPrimitive {
  const E3DSurfaceAttribute* surface = nullptr;  // In the model's library, or in its fallback.
  std::variant<ModelPolygon, ModelMesh, ModelPlane, ModelSprite> shape = {};
};

// The arrays that a primitive's indices refer to.
struct ModelArrays {
  std::span<const E3DVertex> vertices;
  std::span<const E3DVertex> normals;
  std::span<const E3DVertex> auxiliary;
};

// The elements from `first` on, `count` at most, that `array` really has.
template <class Element>
std::span<Element> ClippedRange(std::span<Element> array, size_t first, size_t count) {
  if (first >= array.size()) return {};
  return array.subspan(first, std::min(count, array.size() - first));
}

// Whether every vertex, normal and auxiliary element that the primitive names exists.
bool PrimitiveFits(const ModelPrimitive& primitive, const ModelArrays& arrays);

// The primitive as render contexts and collision meshes take it, with `surface` in place of its
// own. Nothing when it does not fit the arrays.
std::optional<PrimitiveInput> ViewPrimitive(const ModelPrimitive& primitive,
                                            const ModelArrays& arrays,
                                            const E3DSurfaceAttribute* surface);

// Add `delta` to the indices from `low` up to, but without, `high`. A negative `high` is no limit.
void OffsetVertexIndices(ModelPrimitive& primitive, int32_t delta, int32_t low, int32_t high);
void OffsetNormalIndices(ModelPrimitive& primitive, int32_t delta, int32_t low, int32_t high);

void ScaleTextureCoordinates(ModelPrimitive& primitive, float u_scale, float v_scale);

}  // namespace pimora
