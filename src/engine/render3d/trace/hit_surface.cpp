/*
 * Turns the bare hit of a ray into what lighting needs: position, normals, unlit colours and
 * texel. FindSurface() searches the bounce targets, then the backdrop, and hands the nearest hit
 * to GetHitSurface(), which works out where in the triangle the point lies and blends the vertex
 * values by those shares. The result points to the mesh, which must outlive it.
 */
#include "engine/render3d/trace/hit_surface.h"

#include "base/math/rounding.h"
#include "engine/render3d/primitive.h"
#include "engine/render3d/spans/span_state.h"
#include "engine/render3d/surface_attribute.h"
#include "engine/render3d/trace/trace_mesh.h"

namespace pimora {
namespace {

// A point of a triangle, as shares of the way to its second and third corner.
struct Barycentric {
  std::array<uint32_t, 3> corners;
  float second;
  float third;

  // Blends the vectors that `value_at` gives for the three vertices.
  template <class Getter>
  E3DVector Interpolate(Getter value_at) const {
    const E3DVector first = value_at(corners[0]);
    return first + (value_at(corners[1]) - first) * second + (value_at(corners[2]) - first) * third;
  }
};

// Blue, green and red travel as x, y and z. With shares of 0.5 and 0.25, blues of 0, 200 and 100
// give 0 + 100 + 25 = 125.
Pixel InterpolateColor(const Barycentric& place, std::span<const E3DColorPair> pairs,
                       Pixel E3DColorPair::*member) {
  const E3DVector color = place.Interpolate([&](uint32_t vertex) {
    const Pixel pixel = pairs[vertex].*member;
    return E3DVector(static_cast<float>(BlueOf(pixel)), static_cast<float>(GreenOf(pixel)),
                     static_cast<float>(RedOf(pixel)));
  });
  // A face's tolerance lets in hits just beyond an edge, where a share falls below 0 or the two
  // add up to more than 1, so a channel can leave the range of a byte.
  const auto byte = [](float value) { return SaturateChannel(RoundFloatToInt(value)); };
  return PackBgra(byte(color.x), byte(color.y), byte(color.z), 0);
}

Pixel TexelAt(const Barycentric& place, const OXN_PRIMITIVE& mesh) {
  if (!IsUsableTexture(mesh.texture)) return 0;
  const E3DVector exact = place.Interpolate([&](uint32_t vertex) {
    return E3DVector(mesh.texture_coordinates[vertex].x, mesh.texture_coordinates[vertex].y, 0);
  });
  // With a last column and a mask of 63, column 70 wraps to 6 or is clamped to 63, and column -1
  // wraps to 63 or is clamped to 0.
  const auto confine = [&](float coordinate, int32_t last, int32_t mask) {
    const int32_t whole = RoundFloatToInt(coordinate * mesh.texture_scale);
    return mesh.Has(kShadingWrap) ? whole & mask : std::clamp(whole, 0, last);
  };
  const TextureView texture = TextureView::Of(*mesh.texture);
  const Pixel texel =
      LoadPixel32(mesh.texture->Address(confine(exact.x, texture.last_column, texture.column_mask),
                                        confine(exact.y, texture.last_line, texture.line_mask)));
  return mesh.texture->HasAlpha() ? texel : texel | kAlphaMask;
}

}  // namespace

// Judged by the blended normal, not by the plane of the face. A ray exactly along the surface
// gives 0 and is stopped.
bool HitSurface::LetsPass(const E3DVector& direction) const {
  return face.mesh->Has(kShadingOneSided) && DotVector(normal, direction) > 0;
}

HitSurface GetHitSurface(const RayHit& hit) {
  const OXN_PRIMITIVE& mesh = *hit.mesh;
  const TraceFace& face = *hit.face;
  // The face keeps only B and C. Its corner list was reordered together with them, so entry 0 is
  // the matching A.
  const E3DVector& a = mesh.positions[face.corners[0]];
  const E3DVector across = CrossVector(face.b - a, face.c - a);
  // The part of a cross product that lies along `across`, as a fraction of it. A hit at B gives
  // shares of 1 and 0, a hit at A gives 0 and 0.
  const auto share = [&](const E3DVector& from, const E3DVector& to) {
    return DotVector(CrossVector(from - a, to - a), across) / DotVector(across, across);
  };
  const Barycentric place = {face.corners, share(hit.position, face.c),
                             share(face.b, hit.position)};

  const E3DVector normal = NormalizeVector(
      mesh.vectorAttributes.empty() ? across : place.Interpolate([&](uint32_t vertex) {
        return mesh.vectorAttributes[vertex];
      }));
  const auto pairs = mesh.unlit_pairs.empty() ? mesh.colourPairs : mesh.unlit_pairs;
  return {.face = {&mesh, face.number},
          .position = hit.position,
          .face_normal = DotVector(across, normal) < 0 ? -across : across,
          .normal = normal,
          .colors = {InterpolateColor(place, pairs, &E3DColorPair::multiplier),
                     InterpolateColor(place, pairs, &E3DColorPair::adder)},
          .texel = TexelAt(place, mesh)};
}

std::optional<HitSurface> FindSurface(const TraceScene& scene, Ray ray) {
  std::optional<RayHit> hit = TraceNearest(scene.bounce_targets, ray);
  // The limit counts for the bounce targets alone; start face, skipped mesh and nearest distance
  // still hold for the backdrop.
  ray.farthest = kEndless;
  if (!hit) hit = TraceNearest(scene.backdrop, ray);
  if (!hit) return std::nullopt;
  return GetHitSurface(*hit);
}

}  // namespace pimora
