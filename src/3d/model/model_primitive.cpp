/*
 * Turns a stored primitive, which holds indices, into the input struct that render contexts and
 * collision meshes take, and edits its indices or texture coordinates in place. ViewPrimitive
 * calls PrimitiveFits first, then lets std::visit pick the Viewer overload for the shape. The
 * plane and sprite overloads index the arrays without a check of their own and rely on that order.
 * The fit test and the index shifts walk a primitive through the same range helpers.
 */
#include "3d/model/model_primitive.h"

#include "3d/model/primitive_ranges.h"

namespace pimora {
namespace {

struct Viewer {
  const ModelArrays& arrays;
  const E3DSurfaceAttribute* surface;

  // Corners count from the start of the model's arrays, so a polygon gets them whole. A mesh gets
  // just its own run, because its faces count from its first vertex.
  PrimitiveInput operator()(const ModelPolygon& polygon) const {
    return PolygonInput{polygon.contents, surface, arrays.vertices, arrays.normals,
                        polygon.corners};
  }

  PrimitiveInput operator()(const ModelMesh& mesh) const {
    const size_t count = mesh.VertexCount();
    // With the normals bit clear the count is 0, so that span is empty whatever first_normal
    // holds.
    return MeshInput{
        .contents = mesh.contents,
        .surface = surface,
        .positions = ClippedRange(arrays.vertices, mesh.first_vertex, count),
        .normals = ClippedRange(arrays.normals, mesh.first_normal, mesh.HasNormals() ? count : 0),
        .data = mesh.data,
        .faces = mesh.faces};
  }

  PrimitiveInput operator()(const ModelPlane& plane) const {
    return PlaneInput{.surface = surface,
                      .origin = arrays.vertices[plane.vertex],
                      .u_axis = arrays.normals[plane.u_axis],
                      .v_axis = arrays.normals[plane.v_axis],
                      .fog_density = plane.fog_density,
                      .fog_color = plane.fog_color};
  }

  PrimitiveInput operator()(const ModelSprite& sprite) const {
    const auto scales = sprite.scale_is_auxiliary ? arrays.auxiliary : arrays.normals;
    return ImageQuadInput{.surface = surface,
                          .position = arrays.vertices[sprite.vertex],
                          .size = {scales[sprite.scale].x, scales[sprite.scale].y},
                          .center = sprite.origin,
                          .transparency = sprite.transparency,
                          .angle = sprite.angle,
                          .image = sprite.image.get()};
  }
};

// Comparing in 64 bits keeps a negative bound from turning into a huge unsigned number. A negative
// delta works through unsigned wraparound: index 10 with delta -3 becomes 7. With low 5 and high
// 8, index 7 moves and 8 stays.
auto IndexShifter(int32_t delta, int64_t low, int64_t high) {
  return [=](uint32_t& index, size_t /*count*/) {
    if (index >= low && (high < 0 || index < high)) index += static_cast<uint32_t>(delta);
  };
}

}  // namespace

bool PrimitiveFits(const ModelPrimitive& primitive, const ModelArrays& arrays) {
  const auto* sprite = std::get_if<ModelSprite>(&primitive.shape);
  // An auxiliary scale is tested here because it indexes neither of the arrays checked below.
  bool fits = !sprite || !sprite->scale_is_auxiliary || sprite->scale < arrays.auxiliary.size();
  ForEachVertexRange(primitive, [&](size_t first, size_t count) {
    fits &= first + count <= arrays.vertices.size();
  });
  ForEachNormalRange(primitive, [&](size_t first, size_t count) {
    fits &= first + count <= arrays.normals.size();
  });
  return fits;
}

std::optional<PrimitiveInput> ViewPrimitive(const ModelPrimitive& primitive,
                                            const ModelArrays& arrays,
                                            const E3DSurfaceAttribute* surface) {
  if (!PrimitiveFits(primitive, arrays)) return std::nullopt;
  return std::visit(Viewer{arrays, surface}, primitive.shape);
}

void OffsetVertexIndices(ModelPrimitive& primitive, int32_t delta, int32_t low, int32_t high) {
  ForEachVertexRange(primitive, IndexShifter(delta, low, high));
}

void OffsetNormalIndices(ModelPrimitive& primitive, int32_t delta, int32_t low, int32_t high) {
  ForEachNormalRange(primitive, IndexShifter(delta, low, high));
}

// Without the contents bit the data are not texture coordinates, and scaling would garble them.
// Planes and sprites are left unchanged.
void ScaleTextureCoordinates(ModelPrimitive& primitive, float u_scale, float v_scale) {
  const auto scale = [=](VertexData& data) {
    const PointF texel = data.TextureCoordinates();
    data = VertexData::From(PointF{texel.x * u_scale, texel.y * v_scale});
  };
  if (auto* polygon = std::get_if<ModelPolygon>(&primitive.shape)) {
    if ((polygon->contents & kPrimitiveTextureCoordinates) == 0) return;
    for (PolygonCorner& corner : polygon->corners) scale(corner.data);
  } else if (auto* mesh = std::get_if<ModelMesh>(&primitive.shape)) {
    if ((mesh->contents & kPrimitiveTextureCoordinates) == 0) return;
    for (VertexData& data : mesh->data) scale(data);
  }
}

}  // namespace pimora
