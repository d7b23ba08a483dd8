// From a caller's input to a primitive on the frame's heap. Each builder fills a record on the
// stack and culls before it allocates anything that it can do without.
#include <algorithm>

#include "engine/render3d/geometry/face_geometry.h"
#include "engine/render3d/geometry/frame_memory.h"
#include "engine/render3d/render_context.h"

namespace pimora {
namespace {

// 3/256, an angle of about two thirds of a degree.
constexpr float kPolygonGrazingSine = 0.01171875F;
// Shifting a 32-bit one by 32 or more is undefined.
constexpr uint32_t kDeepestLevel = 31;
// Neither in view, nor casting a shadow, nor met by rays: such a primitive needs no memory.
constexpr uint32_t kPlacementNowhere = kPlacementNoShadow | kPlacementNoRays;

// The builders index positions and normals without further checks, so one bad corner rejects the
// whole polygon. Normal indices matter only when the contents announce normals.
bool IsUsable(const PolygonInput& input) {
  const bool has_normals = (input.contents & kPrimitiveNormals) != 0;
  return input.surface != nullptr && input.corners.size() >= 3 &&
         std::ranges::all_of(input.corners, [&](const PolygonCorner& corner) {
           return corner.vertex < input.positions.size() &&
                  (!has_normals || corner.normal < input.normals.size());
         });
}

// Says nothing about the faces: their indices are left to ForEachFace(), which is told the number
// of positions.
bool IsUsable(const MeshInput& input) {
  return input.surface != nullptr && input.positions.size() >= 3;
}

// Arrays that are too short cost the mesh that content and do not reject it. Texture coordinates
// and colours share the data array, so they go together: 8 positions with 8 normals and 5 data
// entries keep the normals only.
uint32_t ContentsOf(const MeshInput& input) {
  uint32_t contents = input.contents & kPrimitiveContentsMask;
  if (input.normals.size() < input.positions.size()) contents &= ~kPrimitiveNormals;
  if (input.data.size() < input.positions.size()) contents &= kPrimitiveNormals;
  return contents;
}

// The pointers are borrowed from the surface, which must outlive the primitive. A far level with a
// shift of 2 divides the texture scale by 4, to match an image a quarter of the size.
void ChooseTextureLevel(OXN_PRIMITIVE& primitive, float depth) {
  const E3DSurfaceAttribute& surface = *primitive.surface;
  const bool is_far = depth >= surface.level_distance;
  const TextureLevel& level = is_far ? surface.far_level : surface.near_level;
  primitive.texture = level.texture.get();
  primitive.texture2 = level.texture2.get();
  if (is_far)
    primitive.texture_scale /=
        static_cast<float>(1U << std::min(surface.level_shift, kDeepestLevel));
}

// Callable with each kind of input, so that std::visit can choose the builder. A null result means
// that the input was unusable or culled, not that memory ran out, which throws.
class PrimitiveBuilder {
 public:
  PrimitiveBuilder(const OXN_RENDER_CONTEXT& context, ZAMStackHeap* heap)
      : context_(context), heap_(heap) {}

  OXN_PRIMITIVE* operator()(const PolygonInput& input) const;
  OXN_PRIMITIVE* operator()(const MeshInput& input) const;
  OXN_PRIMITIVE* operator()(const ImageQuadInput& input) const;
  OXN_PRIMITIVE* operator()(const PlaneInput& input) const;

  TracePrimitive ForRays(const MeshInput& input) const;
  TracePrimitive ForRays(const PolygonInput& input) const;

 private:
  OXN_PRIMITIVE Begin(uint32_t type, const E3DSurfaceAttribute& surface) const;
  OXN_PRIMITIVE BeginMesh(const MeshInput& input) const;
  void CopyPolygonVertices(OXN_PRIMITIVE& polygon, const PolygonInput& input) const;
  void CopyMeshVertices(OXN_PRIMITIVE& mesh, const MeshInput& input) const;
  std::span<uint32_t> CopyFaces(const MeshInput& input) const;
  std::span<uint32_t> CopyFacesAsTriangles(const MeshInput& input) const;
  uint32_t PlacementOf(const OXN_PRIMITIVE& mesh) const;

  const OXN_RENDER_CONTEXT& context_;
  ZAMStackHeap* heap_;
};

// A texture needs both a surface that has one and vertices that place it.
OXN_PRIMITIVE PrimitiveBuilder::Begin(uint32_t type, const E3DSurfaceAttribute& surface) const {
  // Clears the type bit and the shading flag together, so that later code may test either one. The
  // surface is kept by address.
  OXN_PRIMITIVE primitive;
  primitive.type = type;
  primitive.surface = &surface;
  primitive.shadingFlags = context_.EffectiveShadingFlags(surface.nShadingFlags);
  if ((type & kPrimitiveTextureCoordinates) == 0 || !primitive.Has(kShadingTextured)) {
    primitive.type &= ~kPrimitiveTextureCoordinates;
    primitive.shadingFlags &= ~kShadingTextured;
  }
  return primitive;
}

OXN_PRIMITIVE* PrimitiveBuilder::operator()(const PolygonInput& input) const {
  if (!IsUsable(input)) return nullptr;
  OXN_PRIMITIVE polygon = Begin(input.contents & kPrimitiveContentsMask, *input.surface);

  // Three corners that are spread around the outline stand for the whole.
  const size_t count = input.corners.size();
  // For 3 corners this picks 0, 1 and 2, for 4 it picks 0, 1 and 3, and for 8 it picks 0, 3 and 5.
  // Wide spacing makes the plane and the texture frame less sensitive to short edges.
  const std::array spread = {input.corners[0], input.corners[(5 * count + 8) / 16],
                             input.corners[(5 * count + 4) / 8]};
  Triangle triangle;
  std::array<PointF, 3> texels;
  for (size_t i = 0; i < spread.size(); ++i) {
    triangle[i] = input.positions[spread[i].vertex];
    texels[i] = spread[i].data.TextureCoordinates();
  }

  // Also the first culling step: triangles without area and polygons seen almost edge-on end here,
  // before anything is allocated.
  const std::optional<E3DPlane> plane = PlaneThrough(triangle, kPolygonGrazingSine);
  if (!plane) return nullptr;
  polygon.plane = *plane;
  // Without normals there is no telling front from back, so the plane stays as the winding gives
  // it and even a one-sided polygon is kept.
  if ((polygon.type & kPrimitiveNormals) != 0) {
    const bool front = OrientPlane(polygon.plane, input.normals[spread[0].normal]);
    if (!front && polygon.Has(kShadingOneSided)) return nullptr;
  }

  // The order matters from here on: copying finds the centre, its depth selects the texture level,
  // and the level settles the scale that the frame is solved with.
  CopyPolygonVertices(polygon, input);
  if (polygon.Has(kShadingTextured)) {
    ChooseTextureLevel(polygon, polygon.center.z);
    polygon.frame =
        SolveTextureFrame(triangle, texels, polygon.texture_scale, context_.GetKernelFamily());
    if (input.surface->nDeepness == 0) {
      polygon.transparency = static_cast<uint32_t>(input.surface->nTransparency);
    }
  }
  // The record moves to the heap last, when all its spans and values are set.
  return &AllocateCopy(heap_, polygon);
}

void PrimitiveBuilder::CopyPolygonVertices(OXN_PRIMITIVE& polygon,
                                           const PolygonInput& input) const {
  const size_t count = input.corners.size();
  polygon.positions = AllocateArray<E3DVertex>(heap_, count);
  polygon.vectorAttributes = AllocateArray<E3DVertex>(heap_, count);
  polygon.colourPairs = AllocateArray<E3DColorPair>(heap_, count);
  const bool has_normals = (polygon.type & kPrimitiveNormals) != 0;
  const bool has_colors = (polygon.type & kPrimitiveColors) != 0;
  for (size_t i = 0; i < count; ++i) {
    const PolygonCorner& corner = input.corners[i];
    polygon.positions[i] = input.positions[corner.vertex];
    // Needs the plane, which the caller has set and oriented by now. A flat polygon gets the same
    // normal at every corner.
    polygon.vectorAttributes[i] =
        has_normals ? NormalizeVector(input.normals[corner.normal]) : polygon.plane.normal;
    polygon.colourPairs[i] = has_colors ? corner.data.Colors() : input.surface->Colors();
    polygon.center += polygon.positions[i];
  }
  // The centre is the mean of the corners, while a mesh takes the middle of its box.
  polygon.center /= static_cast<float>(count);
}

OXN_PRIMITIVE PrimitiveBuilder::BeginMesh(const MeshInput& input) const {
  OXN_PRIMITIVE mesh = Begin(kPrimitiveMesh | ContentsOf(input), *input.surface);
  GetMinimumVector(mesh.box_minimum, input.positions);
  GetMaximumVector(mesh.box_maximum, input.positions);
  mesh.center = (mesh.box_minimum + mesh.box_maximum) * 0.5F;
  // Half the box's diagonal, so the sphere around the centre holds the whole box.
  mesh.radius = GetVectorLength(mesh.box_maximum - mesh.box_minimum) * 0.5F;
  // Goes by the nearest depth of the box, so a mesh that reaches into the near range gets the near
  // level as a whole.
  if (mesh.Has(kShadingTextured)) ChooseTextureLevel(mesh, mesh.box_minimum.z);
  return mesh;
}

// Taking the first `count` entries is valid only because ContentsOf() has cleared the bits of
// arrays that are shorter than the positions.
void PrimitiveBuilder::CopyMeshVertices(OXN_PRIMITIVE& mesh, const MeshInput& input) const {
  const size_t count = input.positions.size();
  mesh.positions = CopyArray(heap_, input.positions);
  if ((mesh.type & kPrimitiveNormals) != 0) {
    mesh.vectorAttributes = CopyArray(heap_, input.normals.first(count));
  }
  if (mesh.Has(kShadingTextured)) {
    mesh.texture_coordinates = AllocateArray<PointF>(heap_, count);
    std::ranges::transform(input.data.first(count), mesh.texture_coordinates.begin(),
                           &VertexData::TextureCoordinates);
  }
  mesh.colourPairs = AllocateArray<E3DColorPair>(heap_, count);
  if ((mesh.type & kPrimitiveColors) != 0) {
    std::ranges::transform(input.data.first(count), mesh.colourPairs.begin(), &VertexData::Colors);
  } else {
    // Every vertex gets its own pair even when all are equal, so later steps need no special case.
    std::ranges::fill(mesh.colourPairs, input.surface->Colors());
  }
}

// A face is stored as its number of corners followed by their indices. The input's size is room
// enough for the faces that are passed on, and the result is cut to what was written.
std::span<uint32_t> PrimitiveBuilder::CopyFaces(const MeshInput& input) const {
  const std::span<uint32_t> faces = AllocateArray<uint32_t>(heap_, input.faces.size());
  size_t used = 0;
  ForEachFace(input.faces, input.positions.size(), [&](std::span<const uint32_t> corners) {
    faces[used++] = static_cast<uint32_t>(corners.size());
    for (const uint32_t index : corners) faces[used++] = index;
  });
  return faces.first(used);
}

// Splits each face into a fan around its first corner, so n corners make n - 2 triangles of four
// words. A face 5 6 7 8 becomes 3 5 6 7 and 3 5 7 8. The first pass only counts, so that the array
// can be allocated at its exact size.
std::span<uint32_t> PrimitiveBuilder::CopyFacesAsTriangles(const MeshInput& input) const {
  size_t triangles = 0;
  ForEachFace(input.faces, input.positions.size(),
              [&](std::span<const uint32_t> corners) { triangles += corners.size() - 2; });
  const std::span<uint32_t> faces = AllocateArray<uint32_t>(heap_, 4 * triangles);
  size_t used = 0;
  ForEachFace(input.faces, input.positions.size(), [&](std::span<const uint32_t> corners) {
    for (size_t i = 2; i < corners.size(); ++i) {
      for (const uint32_t word : {3U, corners[0], corners[i - 1], corners[i]}) faces[used++] = word;
    }
  });
  return faces;
}

OXN_PRIMITIVE* PrimitiveBuilder::operator()(const MeshInput& input) const {
  if (!IsUsable(input)) return nullptr;
  OXN_PRIMITIVE mesh = BeginMesh(input);
  // The box is all this test needs, so a mesh out of view costs no heap.
  if (!IsMeshInView(mesh, context_)) return nullptr;
  CopyMeshVertices(mesh, input);
  mesh.faces = CopyFaces(input);
  return &AllocateCopy(heap_, mesh);
}

OXN_PRIMITIVE* PrimitiveBuilder::operator()(const ImageQuadInput& input) const {
  const float depth = input.position.z;
  // The last condition protects the division below when the near plane itself is not above 0.
  const bool in_range = depth >= context_.GetNearZ() && depth < context_.GetFarZ() && depth > 0;
  if (!in_range) return nullptr;

  OXN_PRIMITIVE quad;
  quad.type = kPrimitiveImageQuad;
  quad.transparency = input.transparency;
  quad.surface = input.surface;
  quad.center = input.position;
  quad.texture = input.image;
  // The quad's own image comes first, then the surface's near level. Both may be missing, since a
  // quad needs no surface.
  if (input.image == nullptr && input.surface != nullptr) {
    quad.texture = input.surface->near_level.texture.get();
  }
  // With a view scale of 500, a quad at depth 1000 is drawn at half its size.
  const float perspective = context_.GetView().scale / depth;
  quad.quad.scale = {input.size.x * perspective, input.size.y * perspective};
  quad.quad.center = input.center;
  quad.quad.angle = input.angle;
  return &AllocateCopy(heap_, quad);
}

// Nothing is culled here, so the result is never null. The origin and axes already are a texture
// frame and need no solving.
OXN_PRIMITIVE* PrimitiveBuilder::operator()(const PlaneInput& input) const {
  OXN_PRIMITIVE plane;
  plane.type = kPrimitivePlane;
  plane.surface = input.surface;
  if (input.surface != nullptr) plane.texture = input.surface->near_level.texture.get();
  plane.frame = {E3DRealVector(input.origin), E3DRealVector(input.u_axis),
                 E3DRealVector(input.v_axis)};
  const E3DVector normal = NormalizeVector(CrossVector(input.u_axis, input.v_axis));
  // Chosen so that the normal's dot product with a point, plus the distance, is 0 on the plane.
  plane.plane = {normal, -DotVector(input.origin, normal)};
  plane.fog_density = input.fog_density;
  plane.fog_color = input.fog_color;
  return &AllocateCopy(heap_, plane);
}

// One bit is set for being in view, the other two for being left out of shadows and rays. A mesh
// meets rays only if reflection or refraction is on, it is not hidden from them, and it is a
// backdrop where only backdrops count.
uint32_t PrimitiveBuilder::PlacementOf(const OXN_PRIMITIVE& mesh) const {
  const uint32_t features = context_.GetTraceParameters().flags;
  const bool casts_shadow = (features & kTraceShadows) != 0 && !mesh.Has(kShadingCastsNoShadow);
  const bool meets_rays = (features & (kTraceReflection | kTraceRefraction)) != 0 &&
                          !mesh.Has(kShadingHiddenFromRays) &&
                          ((features & kTraceBackdropOnly) == 0 || mesh.Has(kShadingBackdrop));
  return (IsMeshInView(mesh, context_) ? kPlacementInView : 0) |
         (casts_shadow ? 0 : kPlacementNoShadow) | (meets_rays ? 0 : kPlacementNoRays);
}

// Unlike the plain builder, this keeps a mesh that is out of view as long as it can cast a shadow
// or be met by a ray.
TracePrimitive PrimitiveBuilder::ForRays(const MeshInput& input) const {
  if (!IsUsable(input)) return {};
  OXN_PRIMITIVE mesh = BeginMesh(input);
  const uint32_t placement = PlacementOf(mesh);
  if (placement == kPlacementNowhere) return {};

  CopyMeshVertices(mesh, input);
  // The plain path copies a mesh's normals as they are; here they are brought to unit length.
  // Without normals the span is empty and the loop does nothing.
  for (E3DVertex& normal : mesh.vectorAttributes) normal = NormalizeVector(normal);
  mesh.faces = CopyFacesAsTriangles(input);
  // A separate copy, so that changes to colourPairs leave these colours as they were.
  mesh.unlit_pairs = CopyArray(heap_, mesh.colourPairs);
  return {&AllocateCopy(heap_, mesh), placement};
}

// As a mesh of one face.
TracePrimitive PrimitiveBuilder::ForRays(const PolygonInput& input) const {
  // Checked here as well as in the mesh builder, because the loop below already follows the
  // corners' indices.
  if (!IsUsable(input)) return {};
  const auto count = static_cast<uint32_t>(input.corners.size());
  const auto positions = AllocateArray<E3DVertex>(heap_, count);
  const auto normals = AllocateArray<E3DVertex>(heap_, count);
  const auto data = AllocateArray<VertexData>(heap_, count);
  const auto face = AllocateArray<uint32_t>(heap_, size_t{count} + 1);
  // Corners are not shared, so each becomes a vertex of its own, and the face simply counts them:
  // 4 0 1 2 3 for four corners.
  face[0] = count;
  for (uint32_t i = 0; i < count; ++i) {
    const PolygonCorner& corner = input.corners[i];
    positions[i] = input.positions[corner.vertex];
    // Normals left unset are never read, because the same contents go on to the mesh builder and
    // say that there are none.
    if ((input.contents & kPrimitiveNormals) != 0) normals[i] = input.normals[corner.normal];
    data[i] = corner.data;
    face[i + 1] = i;
  }
  const TracePrimitive result =
      ForRays(MeshInput{input.contents, input.surface, positions, normals, data, face});
  // The positions were allocated first, so going back to them releases the other arrays too. At
  // least three corners are certain by now, so the address is not null.
  if (result.primitive == nullptr) zamStackHeapLeave(heap_, positions.data());
  return result;
}

}  // namespace

// Picks the overload for the input's type; the primitive lasts no longer than the heap's contents.
OXN_PRIMITIVE* OXN_RENDER_CONTEXT::CreatePrimitive(ZAMStackHeap* heap,
                                                   const PrimitiveInput& input) const {
  return std::visit(PrimitiveBuilder(*this, heap), input);
}

// Only meshes and polygons of the SSE family get the triangles, unit normals and unlit colours
// that ForRays() prepares. Everything else is built the usual way, with its view culling, and
// marked as taking no part in shadows or rays.
TracePrimitive OXN_RENDER_CONTEXT::CreateTracePrimitive(ZAMStackHeap* heap,
                                                        const PrimitiveInput& input) const {
  if (family_ == KernelFamily::kSse) {
    const PrimitiveBuilder builder(*this, heap);
    if (const auto* mesh = std::get_if<MeshInput>(&input)) return builder.ForRays(*mesh);
    if (const auto* polygon = std::get_if<PolygonInput>(&input)) return builder.ForRays(*polygon);
  }
  OXN_PRIMITIVE* const primitive = CreatePrimitive(heap, input);
  return {primitive, primitive != nullptr ? kPlacementNowhere : 0};
}

}  // namespace pimora
