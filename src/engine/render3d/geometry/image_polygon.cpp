// DrawImagePolygon() takes one polygon through the whole chain, on the context's own heap.
#include <algorithm>

#include "engine/render3d/geometry/frame_memory.h"
#include "engine/render3d/render_context.h"
#include "engine/render3d/spans/primitive_painter.h"

namespace pimora {
namespace {

constexpr size_t kHeapSize = 16384;
// The shading flags a caller may set directly; other bits of the description are masked out.
constexpr uint32_t kTextureShading = kShadingWrap | kShadingAlphaTest | kShadingBilinear;

// The images are left out: a surface would keep them alive, so the primitive is given them later.
E3DSurfaceAttribute MakeSurface(const ImagePolygon& description) {
  const bool uses_depth = (description.flags & kImagePolygonUseDepth) != 0;
  return {.nShadingFlags = (description.flags & kTextureShading) |
                           (description.image != nullptr ? kShadingTextured : 0) |
                           (uses_depth ? 0 : kShadingNoDepth),
          .rgbColorMul = description.colors.multiplier,
          .rgbColorAdd = description.colors.adder,
          .attenuation = description.attenuation};
}

// Moves screen coordinates so that the view's centre becomes 0: with a centre of 320, x 400 turns
// into 80. At a depth equal to the view's scale the perspective factor is 1, so a unit there
// covers one pixel.
E3DVector ToCameraSpace(E3DVector place, uint32_t flags, const RenderView& view) {
  if ((flags & kImagePolygonCentered) == 0) place -= {view.center_x, view.center_y, 0};
  if ((flags & kImagePolygonOnScreenPlane) != 0) place.z = view.scale;
  return place;
}

std::span<const PointF> PointsOnImage(ZAMStackHeap* heap, const ImagePolygon& description) {
  // Too few points for an outline mean the whole image, from its first texel to its last. Without
  // an image the points go back as they are, and creation then turns the polygon down.
  if (description.points.size() >= 3 || description.image == nullptr) return description.points;
  const auto right = static_cast<float>(description.image->width - 1);
  const auto bottom = static_cast<float>(description.image->height - 1);
  // On the heap, because the returned span must outlive this function.
  return AllocateCopy(heap,
                      std::array<PointF, 4>{{{0, 0}, {right, 0}, {right, bottom}, {0, bottom}}});
}

std::span<E3DVertex> PlacePoints(OXN_RENDER_CONTEXT& context, ZAMStackHeap* heap,
                                 const ImagePolygon& description, std::span<const PointF> points) {
  const auto vertices = AllocateArray<E3DVertex>(heap, points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    // Puts the anchor at the origin, so that the matrix turns and scales around it and the
    // translation then says where it lands.
    vertices[i] = {points[i].x - description.anchor.x, points[i].y - description.anchor.y, 0};
  }
  const E3DVector translation =
      ToCameraSpace(description.translation, description.flags, context.GetView());
  if (description.matrix != nullptr) {
    context.SetTransform(*description.matrix, &translation);
    context.TransformVertices(vertices, vertices);
  } else {
    for (E3DVertex& vertex : vertices) vertex += translation;
  }
  return vertices;
}

// In image space the points serve twice, as the outline before it is placed and as the texture
// coordinates. Otherwise the caller's vertices are the outline, copied because they are changed in
// place.
PolygonInput MakeInput(OXN_RENDER_CONTEXT& context, ZAMStackHeap* heap,
                       const ImagePolygon& description, const E3DSurfaceAttribute& surface) {
  std::span<const PointF> points = description.points;
  std::span<E3DVertex> vertices;
  if ((description.flags & kImagePolygonInImageSpace) != 0) {
    points = PointsOnImage(heap, description);
    vertices = PlacePoints(context, heap, description, points);
  } else {
    vertices = CopyArray(heap, description.vertices);
    for (E3DVertex& vertex : vertices) {
      vertex = ToCameraSpace(vertex, description.flags, context.GetView());
    }
  }

  const auto corners = AllocateArray<PolygonCorner>(heap, vertices.size());
  for (uint32_t i = 0; i < corners.size(); ++i) {
    corners[i].vertex = i;
    // Points may be fewer than vertices; the remaining corners keep their default data.
    if (i < points.size()) corners[i].data = VertexData::From(points[i]);
  }
  // There are no normals, so creation neither orients the plane nor culls a one-sided back. The
  // surface is passed by address and must outlive the primitive.
  return {kPrimitiveTextureCoordinates, &surface, vertices, {}, corners};
}

}  // namespace

ZAMError OXN_RENDER_CONTEXT::DrawImagePolygon(const ImagePolygon& description) {
  // The polygon of an earlier call lives on the heap that is emptied below, so the painter comes
  // first. Each call thus ends the life of the polygon before it.
  Painter().PrepareNothing();
  if (!loose_polygon_.heap) loose_polygon_.heap.reset(zamStackHeapCreate(kHeapSize));
  ZAMStackHeap* const heap = loose_polygon_.heap.get();
  zamStackHeapFree(heap);
  loose_polygon_.surface = MakeSurface(description);

  OXN_PRIMITIVE* const polygon =
      CreatePrimitive(heap, MakeInput(*this, heap, description, loose_polygon_.surface));
  // Culled or unusable polygons are no error, there is just nothing to draw.
  if (polygon == nullptr) return zamErrSuccess;
  // Must follow creation, which takes the textures and possibly the transparency from the surface
  // and would overwrite these.
  polygon->texture = description.image;
  polygon->texture2 = description.second_image;
  polygon->transparency = description.transparency;
  // Creation filled every vertex with the surface's colours; the caller's replace them from the
  // front, as far as both lists reach.
  std::copy_n(description.vertex_colors.begin(),
              std::min(description.vertex_colors.size(), polygon->colourPairs.size()),
              polygon->colourPairs.begin());

  return ProcessPrimitive(heap, polygon) != nullptr ? PreparePrimitive(*polygon) : zamErrSuccess;
}

}  // namespace pimora
