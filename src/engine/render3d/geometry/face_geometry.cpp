/*
 * Does the floating-point geometry that comes before drawing: planes, texture frames, clipping
 * against the near plane and tests of bounding boxes against the clip rectangle. Positions are in
 * camera space with the eye at the origin, which is why a plane's distance also tells how the eye
 * lies to it. Nothing here allocates or keeps state; ClipToNearPlane() writes to room that the
 * caller provides.
 */
#include "engine/render3d/geometry/face_geometry.h"

#include "base/math/rounding.h"
#include "engine/render3d/lighting/channels.h"

namespace pimora {
namespace {

constexpr float kSmallestSquaredNormal = 0x1p-24F;

// An edge of a triangle in texture space.
struct TexelStep {
  double u = 0;
  double v = 0;

  double Extent() const { return std::max(std::fabs(u), std::fabs(v)); }
  // A quarter turn, scaled: (3, 4) across 1 is (-4, 3).
  TexelStep Across(double factor) const { return {-v * factor, u * factor}; }
};

// An edge whose ends share a texel is given a direction across the other edge. Returns the
// determinant of the two.
double MendSteps(TexelStep& first, TexelStep& second) {
  constexpr double kNegligible = 0x1p-24;
  if (first.Extent() < kNegligible) {
    // Gives the mended edge a length of one texel: beside (3, 4) it becomes (-0.8, 0.6), and the
    // determinant is -5. If both edges vanish, the division leaves values that are not finite.
    first = second.Across(1 / std::hypot(second.u, second.v));
  } else if (second.Extent() < kNegligible) {
    second = first.Across(1 / std::hypot(first.u, first.v));
  }
  return first.u * second.v - second.u * first.v;
}

// Differs from MendSteps() in that a mended edge has an eighth of the other's length, (-0.5,
// 0.375) beside (3, 4), and that a vanishing determinant becomes 1, so the caller can still divide
// by it.
double MendStepsX87(TexelStep& first, TexelStep& second) {
  constexpr double kNegligible = 0x1p-63;
  constexpr double kNothing = 0x1p-125;
  constexpr double kEighth = 0.125;
  if (first.Extent() <= kNegligible && second.Extent() <= kNothing) {
    first = {kEighth, 0};
    second = {0, kEighth};
  } else if (first.Extent() <= kNegligible) {
    first = second.Across(kEighth);
  } else if (second.Extent() <= kNegligible) {
    second = first.Across(kEighth);
  }
  const double determinant = first.u * second.v - second.u * first.v;
  return std::fabs(determinant) <= kNothing ? 1 : determinant;
}

// Always measured from the inner end, so that two faces cut their common edge at the same point.
FaceVertex CutEdge(const FaceVertex& inner, const FaceVertex& outer, float near_z,
                   int weight_bits) {
  // The ends lie on different sides of near_z, so the divisor is above zero. From z 4 to z 0 with
  // near_z 1 the share is 0.75, and with 8 weight bits the colours use 192.
  const float share = (inner.position.z - near_z) / (inner.position.z - outer.position.z);
  const int64_t weight = RoundFloatToInt(std::ldexp(share, weight_bits));
  const auto between = [&](Pixel from, Pixel to) {
    const Channels start = Channels::Of(from);
    return (start + (((Channels::Of(to) - start) * weight) >> weight_bits)).Pack();
  };
  FaceVertex cut = {inner.position + (outer.position - inner.position) * share,
                    NormalizeVector(inner.normal + (outer.normal - inner.normal) * share),
                    {between(inner.colors.multiplier, outer.colors.multiplier),
                     between(inner.colors.adder, outer.colors.adder)}};
  // Rounding could leave the interpolated z just short of the plane.
  cut.position.z = near_z;
  return cut;
}

}  // namespace

std::optional<E3DPlane> PlaneThrough(const Triangle& corners, float least_sine) {
  const E3DVector across = CrossVector(corners[1] - corners[0], corners[2] - corners[0]);
  const float square = DotVector(across, across);
  // This is the square of twice the area. The check for finite values also catches NaN, which
  // would pass the comparison.
  if (!std::isfinite(square) || square < kSmallestSquaredNormal) return std::nullopt;
  const E3DVector normal = across * (1 / std::sqrt(square));
  const float distance = -DotVector(normal, corners[0]);
  // The plane's distance from the eye over the corner's distance is the sine of the angle between
  // them. Squaring both sides saves a root and ignores which side the eye is on.
  if (distance * distance < least_sine * least_sine * DotVector(corners[0], corners[0])) {
    return std::nullopt;
  }
  return E3DPlane{normal, distance};
}

TextureFrame SolveTextureFrame(const Triangle& corners, const std::array<PointF, 3>& texels,
                               double scale, KernelFamily family) {
  const auto step_to = [&](PointF texel) {
    return TexelStep{(texel.x - texels[0].x) * scale, (texel.y - texels[0].y) * scale};
  };
  TexelStep first = step_to(texels[1]);
  TexelStep second = step_to(texels[2]);
  // Mending changes both steps in place, so it must come before the axes are computed from them.
  const double inverse =
      1 / (family == KernelFamily::kSse ? MendSteps(first, second) : MendStepsX87(first, second));

  const E3DRealVector corner(corners[0]);
  const E3DRealVector first_edge = E3DRealVector(corners[1]) - corner;
  const E3DRealVector second_edge = E3DRealVector(corners[2]) - corner;
  // Inverts the 2x2 matrix of texel steps. For steps (2, 0) and (0, 4) the determinant is 8, and
  // the u axis is half the first edge.
  const E3DRealVector u_axis = (first_edge * second.v - second_edge * first.v) * inverse;
  const E3DRealVector v_axis = (second_edge * first.u - first_edge * second.u) * inverse;
  // Walks back from the first corner to where texel (0, 0) lies.
  return {corner - u_axis * (texels[0].x * scale) - v_axis * (texels[0].y * scale), u_axis, v_axis};
}

std::span<FaceVertex> ClipToNearPlane(std::span<const FaceVertex> face, float near_z,
                                      int weight_bits, std::span<FaceVertex> room) {
  size_t count = 0;
  // Starts with the closing edge, from the last vertex to the first, so the face must not be
  // empty.
  const FaceVertex* from = &face.back();
  for (const FaceVertex& to : face) {
    const bool inside = to.position.z >= near_z;
    // A cut goes in before the vertex that follows it, which keeps the outline in order. A
    // triangle with one corner in front of the near plane comes out with four vertices, and one
    // wholly in front of it with none.
    if (inside != (from->position.z >= near_z)) {
      room[count++] = CutEdge(inside ? to : *from, inside ? *from : to, near_z, weight_bits);
    }
    if (inside) room[count++] = to;
    from = &to;
  }
  return room.first(count);
}

void ScreenExtent::IncludeMesh(const OXN_PRIMITIVE& mesh, const RenderView& view, float near_z) {
  for (const float z : {mesh.box_minimum.z, mesh.box_maximum.z}) {
    // Two opposite corners at each depth are enough, because x and y are projected independently.
    // Raising z to the near plane keeps the projection away from depths at or behind the eye.
    for (const E3DVector& corner : {mesh.box_minimum, mesh.box_maximum}) {
      Include(view.Project({corner.x, corner.y, std::max(z, near_z)}));
    }
  }
}

bool ScreenExtent::Misses(const Rect& clip) const {
  // The clip's right and bottom are its last pixels, so a right of 639 ends at 640. Touching an
  // edge is not a miss.
  return maximum.x < static_cast<float>(clip.left) || maximum.y < static_cast<float>(clip.top) ||
         minimum.x > static_cast<float>(clip.right + 1) ||
         minimum.y > static_cast<float>(clip.bottom + 1);
}

bool IsMeshInView(const OXN_PRIMITIVE& mesh, const OXN_RENDER_CONTEXT& context) {
  // Must come first: the projection below takes it that part of the box lies beyond the near
  // plane.
  if (mesh.box_minimum.z >= context.GetFarZ() || mesh.box_maximum.z <= context.GetNearZ()) {
    return false;
  }
  ScreenExtent extent;
  extent.IncludeMesh(mesh, context.GetViewOnTarget(), context.GetNearZ());
  return !extent.Misses(context.GetClip());
}

}  // namespace pimora
