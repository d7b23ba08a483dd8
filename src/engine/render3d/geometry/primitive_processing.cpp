// What happens to a primitive between its creation and the sort.
#include <algorithm>

#include "base/math/rounding.h"
#include "engine/render3d/geometry/face_geometry.h"
#include "engine/render3d/geometry/frame_memory.h"
#include "engine/render3d/lighting/channels.h"
#include "engine/render3d/render_context.h"

namespace pimora {
namespace {

constexpr int kPolygonClipWeightBits = 8;
constexpr float kBoundsMargin = 2;  // For smoothed edges and rounding.
constexpr float kFarthestCoordinate = 0x1p29F;

// Both conditions must hold for the skip: with another kernel family even a primitive marked
// kShadingPerPixel is lit here. The surface is dereferenced, so it must not be null.
void LightUnlessPerPixel(const OXN_RENDER_CONTEXT& context, OXN_PRIMITIVE& primitive) {
  if (primitive.Has(kShadingPerPixel) && context.GetKernelFamily() == KernelFamily::kSse) return;
  context.LightVertices(*primitive.surface, primitive.vectorAttributes, primitive.positions,
                        primitive.colourPairs);
}

// Replaces the three arrays together, so that they keep running side by side; the old ones are
// only read.
void ClipPolygon(ZAMStackHeap* heap, OXN_PRIMITIVE& polygon, float near_z) {
  const auto is_inside = [near_z](const E3DVertex& position) { return position.z >= near_z; };
  if (std::ranges::all_of(polygon.positions, is_inside)) return;

  const auto whole = AllocateArray<FaceVertex>(heap, polygon.positions.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    whole[i] = {polygon.positions[i], polygon.vectorAttributes[i], polygon.colourPairs[i]};
  }
  // Cutting at one plane leaves at most a corner and a crossing for each edge, so twice the
  // corners is room enough.
  const auto rest = ClipToNearPlane(whole, near_z, kPolygonClipWeightBits,
                                    AllocateArray<FaceVertex>(heap, 2 * whole.size()));
  polygon.positions = AllocateArray<E3DVertex>(heap, rest.size());
  polygon.vectorAttributes = AllocateArray<E3DVertex>(heap, rest.size());
  polygon.colourPairs = AllocateArray<E3DColorPair>(heap, rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    polygon.positions[i] = rest[i].position;
    polygon.vectorAttributes[i] = rest[i].normal;
    polygon.colourPairs[i] = rest[i].colors;
  }
}

// Clipping comes first, so that no corner nearer than the near plane is projected. Lighting comes
// last, so that a polygon off the screen costs none and the corners made by clipping get theirs.
// False means that there is nothing to draw.
bool ProcessPolygon(const OXN_RENDER_CONTEXT& context, ZAMStackHeap* heap, OXN_PRIMITIVE& polygon) {
  // The centre alone is tested, so a polygon that straddles the far limit is kept or dropped
  // whole.
  if (polygon.center.z > context.GetFarZ()) return false;
  ClipPolygon(heap, polygon, context.GetNearZ());
  if (polygon.positions.size() < 3) return false;

  polygon.screenPoints = AllocateArray<PointF>(heap, polygon.positions.size());
  context.ProjectVertices(polygon.screenPoints, polygon.positions);
  ScreenExtent extent;
  extent.Include(polygon.screenPoints);
  if (extent.Misses(context.GetClip())) return false;

  LightUnlessPerPixel(context, polygon);
  return true;
}

// A plane covers the part of the clip on one side of its horizon.
bool ProcessPlane(const OXN_RENDER_CONTEXT& context, ZAMStackHeap* heap, OXN_PRIMITIVE& plane) {
  const RenderView view = context.GetViewOnTarget();
  // Positive where the ray through a point meets the plane in front of the eye.
  const auto nearness = [&](PointF point) {
    const E3DVector ray = {point.x - view.center_x, point.y - view.center_y, view.scale};
    // A point t * ray lies on the plane at t = -distance / dot(normal, ray). The product has the
    // sign of that quotient and needs no division where the ray runs parallel to the plane. With
    // normal (0, 1, 0) and distance -10, a point 100 lines below the centre gives 10 * 100 = 1000.
    return -double{plane.plane.distance} * DotVector(plane.plane.normal, ray);
  };
  const Rect& clip = context.GetClip();
  const PointF first = {static_cast<float>(clip.left), static_cast<float>(clip.top)};
  // The clip includes its right and bottom, so the outer edge is one further: 639 becomes 640.
  const PointF last = {static_cast<float>(clip.right + 1), static_cast<float>(clip.bottom + 1)};
  const std::array<PointF, 4> corners = {first, {last.x, first.y}, last, {first.x, last.y}};

  std::array<PointF, 2 * corners.size()> outline;
  size_t count = 0;
  PointF from = corners.back();
  // Each edge adds its crossing before its end, which keeps the outline in order. With corners
  // from (0, 0) to (640, 480) and the near side below y = 240, the result is (0, 240), (640, 240),
  // (640, 480), (0, 480).
  for (const PointF to : corners) {
    if ((nearness(from) > 0) != (nearness(to) > 0)) {
      // Just one end is above zero, so the divisor is not zero. Nearness is linear along an edge:
      // 30 and -10 give a share of 30 / 40 = 0.75.
      const auto share = static_cast<float>(nearness(from) / (nearness(from) - nearness(to)));
      outline[count++] = {from.x + (to.x - from.x) * share, from.y + (to.y - from.y) * share};
    }
    if (nearness(to) > 0) outline[count++] = to;
    from = to;
  }
  if (count < 3) return false;

  plane.screenPoints = CopyArray(heap, std::span(outline).first(count));
  plane.colourPairs = AllocateArray<E3DColorPair>(heap, count);
  std::ranges::fill(plane.colourPairs,
                    plane.surface != nullptr ? plane.surface->Colors() : kNeutralColors);
  return true;
}

bool ProcessImageQuad(const OXN_RENDER_CONTEXT& context, OXN_PRIMITIVE& quad) {
  if (quad.center.z < context.GetNearZ() || quad.center.z > context.GetFarZ()) return false;
  quad.quad.position = context.GetView().Project(quad.center);
  return true;
}

// Large enough for any angle.
void IncludeImageQuad(ScreenExtent& extent, const OXN_PRIMITIVE& primitive, Point origin) {
  if (primitive.texture == nullptr) return;
  const auto& quad = primitive.quad;
  // The centre need not be in the middle: at 30 of a width of 100, the farther side is 70 away.
  const auto farther_side = [](float center, int32_t size) {
    return std::max(std::fabs(center), std::fabs(static_cast<float>(size) - center));
  };
  PointF reach = {farther_side(quad.center.x, primitive.texture->width) * quad.scale.x,
                  farther_side(quad.center.y, primitive.texture->height) * quad.scale.y};
  // A turned quad stays within a circle: reaches of 30 and 40 become 50 both ways.
  if (quad.angle != 0) reach.x = reach.y = std::hypot(reach.x, reach.y);
  const float x = quad.position.x + static_cast<float>(origin.x);
  const float y = quad.position.y + static_cast<float>(origin.y);
  extent.Include({x - reach.x, y - reach.y});
  extent.Include({x + reach.x, y + reach.y});
}

int32_t RoundCoordinate(float value) {
  return RoundFloatToInt(std::clamp(value, -kFarthestCoordinate, kFarthestCoordinate));
}

uint32_t OpacityOf(uint32_t transparency) {
  return kInvisible - std::min(transparency, kInvisible);
}

}  // namespace

// Returns the same primitive, altered in place, or null if it is not to be drawn, which the sorter
// and GetPrimitiveBounds skip. New arrays come from `heap`, so it must outlast their use. Meshes
// are lit but not rejected here.
OXN_PRIMITIVE* OXN_RENDER_CONTEXT::ProcessPrimitive(ZAMStackHeap* heap,
                                                    OXN_PRIMITIVE* primitive) const {
  if (primitive == nullptr) return nullptr;
  bool visible = true;
  if (primitive->IsMesh()) {
    LightUnlessPerPixel(*this, *primitive);
  } else if (primitive->IsImageQuad()) {
    visible = ProcessImageQuad(*this, *primitive);
  } else if (primitive->IsPlane()) {
    visible = ProcessPlane(*this, heap, *primitive);
  } else {
    visible = ProcessPolygon(*this, heap, *primitive);
  }
  return visible ? primitive : nullptr;
}

void OXN_RENDER_CONTEXT::ModulatePrimitive(OXN_PRIMITIVE& primitive, const E3DColorPair* colors,
                                           uint32_t transparency) const {
  // Opacities multiply, and the 128 rounds to the nearest: two of 128 give (16384 + 128) / 256 =
  // 64.
  primitive.transparency =
      kInvisible - (OpacityOf(primitive.transparency) * OpacityOf(transparency) + 128) / 256;
  if (colors == nullptr) return;

  // With one added, 255 becomes the 256 that Scale counts as one, so white changes nothing. A
  // multiplier of 127 halves: 200 * 128 >> 8 = 100.
  const Channels factor = Channels::Of(colors->multiplier) + 1;
  const Channels adder = Channels::Of(colors->adder);
  const bool tints_texture =
      family_ == KernelFamily::kSse && (primitive.type & kPrimitiveTextureCoordinates) != 0;
  for (const std::span<E3DColorPair> pairs : {primitive.colourPairs, primitive.unlit_pairs}) {
    for (E3DColorPair& pair : pairs) {
      pair.adder = (Scale(Channels::Of(pair.adder), factor) + adder).Pack();
      if (tints_texture) pair.multiplier = Scale(Channels::Of(pair.multiplier), factor).Pack();
    }
  }
}

Rect OXN_RENDER_CONTEXT::GetPrimitiveBounds(PrimitiveList primitives) const {
  const Rect& clip = GetClip();
  // Starts inside out, so that points can only widen it. If nothing is included it stays so: a
  // clip from 0 to 639 gives a left of 637 and a right of 2.
  ScreenExtent extent = {{static_cast<float>(clip.right), static_cast<float>(clip.bottom)},
                         {static_cast<float>(clip.left), static_cast<float>(clip.top)}};
  for (const OXN_PRIMITIVE* primitive : primitives) {
    if (primitive == nullptr) continue;
    if (primitive->IsMesh()) {
      extent.IncludeMesh(*primitive, GetViewOnTarget(), GetNearZ());
    } else if (primitive->IsImageQuad()) {
      IncludeImageQuad(extent, *primitive, draw_context_.GetOrigin());
    } else {
      extent.Include(primitive->screenPoints);
    }
  }
  return {RoundCoordinate(extent.minimum.x - kBoundsMargin),
          RoundCoordinate(extent.minimum.y - kBoundsMargin),
          RoundCoordinate(extent.maximum.x + kBoundsMargin),
          RoundCoordinate(extent.maximum.y + kBoundsMargin)};
}

}  // namespace pimora
