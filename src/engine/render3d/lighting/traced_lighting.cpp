/*
 * Lights the colour pairs of points by casting rays: shadow rays weaken the lights, and refracted
 * and reflected rays bring in the colour of what they meet. LightPointsTable takes each point
 * through its steps in a fixed order. Bounce follows a ray to a surface and has LightHit light the
 * place, which leads back into LightPointsTable with a depth of one less. The recursion ends at
 * depth 0, where no shadow ray or further bounce is cast.
 */
#include "engine/render3d/lighting/traced_lighting.h"

#include <array>

#include "engine/render3d/lighting/surface_shader.h"
#include "engine/render3d/trace/hit_surface.h"

namespace pimora {
namespace {

// Both bound the stack that one pixel may use.
constexpr int kDeepestBounce = 64;
constexpr int64_t kMostShadowCasters = 32;

// A ray starts this share of its point's depth off the surface, clear of the neighbouring faces.
constexpr float kShadowClearance = 1.0F / 1024;
constexpr float kBounceClearance = 1.0F / 512;

// The origin moves along the normal to the side that the ray heads for, so a refracted ray starts
// behind the surface and a mirrored one in front. The step grows with the depth: at z = 1024 a
// shadow ray starts 1 unit off and a bounce 2.
Ray RayFrom(const LitPoint& point, const E3DVector& direction, float clearance, float reach,
            FaceId face) {
  const float offset = std::fabs(point.position.z) * clearance;
  const float side = DotVector(direction, point.normal) < 0 ? -offset : offset;
  return {point.position + point.normal * side, direction, offset, reach, face};
}

// What a shadow caster lets through, out of 256.
Channels TransmissionOf(const RayHit& hit, const E3DVector& direction) {
  const OXN_PRIMITIVE& mesh = *hit.mesh;
  const HitSurface caster = GetHitSurface(hit);
  Channels transmission = Channels::Of(caster.colors.multiplier);
  if (mesh.Has(kShadingTextured)) {
    transmission = mesh.Has(kShadingAlphaTest) ? 255 - AlphaOf(caster.texel) : 255;
  }
  const int32_t deepness = mesh.Has(kShadingTextureAfterLight) ? 0 : mesh.surface->nDeepness;
  // Opacity 0 gives 256, which holds nothing back, and opacity 256 gives the caster's own
  // transmission. A transmission of 0 at opacity 64 comes to 192.
  return Mix(
      256, transmission,
      OpacityAtAngle(mesh.surface->nTransparency, deepness, DotVector(direction, caster.normal)));
}

// A shadow is darkest at its caster and fades away over the shadow distance.
class ShadowRays final : public ShadowTest {
 public:
  // Without depth the casters are dropped, and Exposure() then grants full light. The room for
  // hits must not exceed kMostShadowCasters, the size of the array in ColoredExposure().
  ShadowRays(SphereGroups casters, const TraceParameters& parameters, FaceId face, int depth)
      : casters_(depth > 0 ? casters : SphereGroups()),
        reach_(parameters.shadow_distance),
        colored_((parameters.flags & kTraceColoredShadows) != 0),
        room_(static_cast<size_t>(std::clamp<int64_t>(int64_t{depth} + parameters.extra_hit_room, 1,
                                                      kMostShadowCasters))),
        face_(face) {}

  Channels Exposure(const DirectionalLight& light, const LitPoint& point) const override {
    return Exposure(light.direction, reach_, point);
  }

  Channels Exposure(const E3DVector& direction, float distance,
                    const LitPoint& point) const override {
    if (casters_.empty()) return kFullExposure;
    // The ray runs from the point back towards the light. It stops at a point light that is nearer
    // than the shadow distance, since what lies beyond the light cannot shade the point.
    const Ray ray = RayFrom(point, -direction, kShadowClearance, std::min(distance, reach_), face_);
    if (colored_) return ColoredExposure(ray);
    const std::optional<RayHit> hit = TraceNearest(casters_, ray);
    return hit ? FadingAt(*hit) : kFullExposure;
  }

 private:
  // The share is of the whole shadow distance, even when a nearer point light cut the ray short. A
  // hit at a quarter of it leaves 4096 of 16384.
  int64_t FadingAt(const RayHit& hit) const {
    return RoundFloatToInt(hit.distance / reach_ * kFullExposure);
  }

  Channels ColoredExposure(const Ray& ray) const {
    std::array<RayHit, kMostShadowCasters> room;
    Channels exposure = kFullExposure;
    for (const RayHit& hit : TraceSphereGroups(casters_, ray, std::span(room).first(room_))) {
      // A caster halfway along the reach that transmits 128 of 256 passes 8192 + 8192 / 2 = 12288.
      // Two such casters multiply to 9216.
      const Channels passed = Mix(FadingAt(hit), kFullExposure, TransmissionOf(hit, ray.direction));
      exposure = (exposure * passed) >> kExposureBits;
    }
    return exposure.Clamped(0, kFullExposure);
  }

  SphereGroups casters_;
  float reach_;
  bool colored_;
  size_t room_;
  FaceId face_;
};

// Afterwards the multiplier acts on what lies behind the surface.
void ApplyTexel(ChannelPair& pair, Pixel texel) {
  // Both new values are computed from the old pair before it is replaced. The added 1 lets a
  // multiplier of 255 leave the texel's colour as it is.
  pair = {255 - AlphaOf(texel),
          Scale(pair.adder, AlphaOf(texel)) + Scale(Channels::Of(texel), pair.multiplier + 1)};
}

}  // namespace

// The pairs set the count, so positions and normals need at least as many entries.
void TracedLighting::LightPointsTable(const E3DSurfaceAttribute& surface,
                                      const PointsToLight& points, std::span<const Pixel> texels,
                                      const TraceBlock& block, int depth) const {
  // A point can send out both a refracted and a mirrored ray, so the work may double with each
  // level.
  depth = std::min(depth, kDeepestBounce);
  const uint32_t flags = context_.EffectiveShadingFlags(surface.nShadingFlags);
  const auto has = [flags](uint32_t flag) { return (flags & flag) != 0; };
  const bool textured = has(kShadingTextured) && !texels.empty();
  const bool texel_last = has(kShadingTextureAfterLight);
  const SurfaceShader shader(context_.GetLights(), surface, flags);
  const ShadowRays shadows(scene_.shadow_casters, parameters_, block.face, depth);

  for (size_t i = 0; i < points.pairs.size(); ++i) {
    const LitPoint point(points.positions[i], points.normals[i], block.face_normal, block.eye);
    ChannelPair pair = ChannelPair::Of(points.pairs[i]);
    if (textured && !texel_last) ApplyTexel(pair, texels[i]);
    // This tests the surface's own flags and not the effective ones, unlike the other steps.
    if ((surface.nShadingFlags & kShadingLitMask) != 0) {
      shader.IlluminateAndSpill(pair, shader.GatherLight(point, shadows));
      // For a point met by a bounce the eye is where that ray began, so the cue counts the last
      // leg alone.
      shader.ApplyDepthCue(pair, GetVectorLength(point.position - block.eye));
      shader.ApplyTransparency(pair, point.cosine, TintsTexture(flags));
    }
    if (textured && texel_last) ApplyTexel(pair, texels[i]);
    // Refraction comes first, so that the mirror image also covers what was seen through the
    // surface.
    if (depth > 0 && has(kShadingRefraction)) AddRefraction(pair, surface, point, block, depth);
    if (depth > 0 && has(kShadingReflection)) AddReflection(pair, surface, point, block, depth);
    points.pairs[i] = pair.Pack();
  }
}

E3DColorPair TracedLighting::LightHit(const HitSurface& hit, const E3DVector& eye,
                                      int depth) const {
  const E3DVertex normal = hit.normal;
  const E3DVertex position = hit.position;
  E3DColorPair pair = hit.colors;
  const OXN_PRIMITIVE& mesh = *hit.face.mesh;
  // The single point is a table of length one, whose pair is lit in place in the local copy.
  LightPointsTable(*mesh.surface, {{&normal, 1}, {&position, 1}, {&pair, 1}},
                   std::span(&hit.texel, mesh.Has(kShadingTextured) ? 1 : 0),
                   {eye, hit.face_normal, hit.face}, depth);
  return pair;
}

// The ray takes the place of the target as what shows through, so the multiplier is used up.
void TracedLighting::AddRefraction(ChannelPair& pair, const E3DSurfaceAttribute& surface,
                                   const LitPoint& point, const TraceBlock& block,
                                   int depth) const {
  // One channel that lets nothing through is enough to save the ray.
  if (pair.multiplier.Least() < 1) return;
  const E3DVector bent = NormalizeVector(point.view - point.normal * surface.refraction_ratio);
  // The bent ray must leave on the side that the view was heading for. With a cosine of 0.3 and a
  // ratio of 0.5 it would turn back, as 0.3 - 0.5 is negative, and the pair stays as it is.
  const bool passes_through = DotVector(bent, point.normal) * point.cosine > 0;
  if (!passes_through) return;
  if (const std::optional<E3DColorPair> behind = Bounce(point, bent, block.face, depth)) {
    pair.adder += Scale(Channels::Of(behind->adder), pair.multiplier);
  }
  pair.multiplier = 0;
}

// The mirror image replaces a share of the surface's colour, as far as it is itself opaque.
void TracedLighting::AddReflection(ChannelPair& pair, const E3DSurfaceAttribute& surface,
                                   const LitPoint& point, const TraceBlock& block,
                                   int depth) const {
  const int64_t share = std::min(surface.reflectivity, 256);
  if (share <= 0) return;
  const auto mirrored = Bounce(point, Reflect(point.view, point.normal), block.face, depth);
  if (!mirrored) return;
  const ChannelPair image = ChannelPair::Of(*mirrored);
  // In 32768ths. An opaque image has multiplier 0, so a share of 128 keeps (65535 - 32640) >> 1 =
  // 16447, about half. A multiplier of 255 keeps nearly everything.
  const Channels kept = (65535 - (255 - image.multiplier) * share) >> 1;
  pair.adder = ((pair.adder * kept) >> 15) + Scale(image.adder, share);
}

std::optional<E3DColorPair> TracedLighting::Bounce(const LitPoint& point,
                                                   const E3DVector& direction, FaceId from,
                                                   int depth) const {
  Ray ray = RayFrom(point, direction, kBounceClearance, parameters_.bounce_distance, from);
  // A surface that lets the ray pass becomes its new start, so it is not met again. The count
  // bounds the loop where many such surfaces lie in a row; running out gives the same empty result
  // as meeting nothing.
  for (int backs_passed = 0; backs_passed <= depth; ++backs_passed) {
    const std::optional<HitSurface> hit = FindSurface(scene_, ray);
    if (!hit) break;
    if (!hit->LetsPass(direction)) return LightHit(*hit, point.position, depth - 1);
    ray.origin = hit->position;
    ray.start = hit->face;
  }
  return std::nullopt;
}

}  // namespace pimora
