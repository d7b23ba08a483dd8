#include "engine/render3d/lighting/surface_shader.h"

#include <cstdlib>

namespace pimora {
namespace {

constexpr int64_t kLargestAmount = 4096;
constexpr int64_t kLargestTerm = 16384;  // Sixteen times a light's colour; once for a highlight.
constexpr int64_t kLargestSum = 32767;

// Saturates, and takes NaN for 0.
int64_t RoundAmount(float value) {
  return std::isnan(value) ? 0 : RoundFloatToInt(std::clamp(value, -0x1p30F, 0x1p30F));
}

// How the rays of a point light arrive at a point.
struct Incidence {
  Incidence(const PointLight& light, const LitPoint& point)
      : distance(GetVectorLength(point.position - light.position)),
        direction(NormalizeVector(point.position - light.position)),
        strength(distance > 0
                     ? -256 * DotVector(point.normal, direction) * light.brightness / distance
                     : 0) {}

  float distance;
  E3DVector direction;
  float strength;  // 256 at full intensity; negative from behind.
};

}  // namespace

SurfaceShader::SurfaceShader(const SceneLights& lights, const E3DSurfaceAttribute& surface,
                             uint32_t flags)
    : lights_(lights),
      surface_(surface),
      one_sided_((flags & kShadingOneSided) != 0),
      ambient_(lights.ambient + surface.nAmbient),
      emission_(ChannelPair::Of(surface.emission)),
      diffusion_(std::clamp<int64_t>(surface.nDiffusion, 0, kLargestAmount)),
      specular_(std::clamp<int64_t>(surface.nSpecular, 0, kLargestAmount)) {
  const int32_t width = std::clamp(surface.specular_width, 0, 256);
  highlight_edge_ = 256 * width;
  highlight_slope_ = 65536 / std::max(256 - width, 1);
}

LightSum SurfaceShader::GatherLight(const LitPoint& point, const ShadowTest& shadows) const {
  LightSum sum = {ambient_, 0};
  const CoarseDirection inward = CoarseDirection::Of(-point.normal);
  for (const DirectionalLight& light : lights_.directional) {
    const int64_t cosine = light.coarse_direction.Dot(inward);
    if (!TakesLight(cosine >= 0, point)) continue;
    AddLight(sum, light.color, shadows.Exposure(light, point),
             (std::abs(cosine) * diffusion_) >> 14, light.direction, point);
  }
  for (const PointLight& light : lights_.points) {
    const Incidence rays(light, point);
    if (!TakesLight(rays.strength >= 0, point)) continue;
    AddLight(sum, light.color, shadows.Exposure(rays.direction, rays.distance, point),
             std::abs(RoundAmount(rays.strength * static_cast<float>(diffusion_))) >> 6,
             rays.direction, point);
  }
  return {sum.diffuse.Clamped(-kLargestSum, kLargestSum), sum.specular};
}

// `diffuse` counts 1024 as the light's own colour.
void SurfaceShader::AddLight(LightSum& sum, const Channels& color, const Channels& exposure,
                             int64_t diffuse, const E3DVector& direction,
                             const LitPoint& point) const {
  sum.diffuse += (color * ((exposure * std::min(diffuse, kLargestTerm)) >> kExposureBits)) >> 10;
  if (specular_ == 0) return;

  // The highlight rises in a straight line from its edge to the exact reflection.
  const float alignment = -DotVector(point.view, Reflect(direction, point.normal));
  const int64_t beyond_edge = RoundAmount(65536 * alignment) - highlight_edge_;
  if (beyond_edge <= 0) return;
  const int64_t highlight =
      std::min((beyond_edge * specular_ * highlight_slope_) >> 18, kLargestTerm);
  sum.specular += (((color * highlight) >> 14) * exposure) >> kExposureBits;
}

LightSum SurfaceShader::GatherLightX87(const LitPoint& point) const {
  LightSum sum = {ambient_, 0};
  const CoarseDirection inward = CoarseDirection::Of(-point.normal);
  for (const DirectionalLight& light : lights_.directional) {
    const int64_t diffuse = (light.coarse_direction.Dot(inward) * surface_.nDiffusion) >> 8;
    AddLightX87(sum, light.color, diffuse, light.coarse_direction, point);
  }
  for (const PointLight& light : lights_.points) {
    const Incidence rays(light, point);
    const int64_t diffuse = RoundAmount(rays.strength * static_cast<float>(surface_.nDiffusion));
    AddLightX87(sum, light.color, diffuse, CoarseDirection::Of(rays.direction), point);
  }
  return sum;
}

// `diffuse` counts 65536 as the light's own colour, and is negative from behind.
void SurfaceShader::AddLightX87(LightSum& sum, const Channels& color, int64_t diffuse,
                                const CoarseDirection& direction, const LitPoint& point) const {
  const bool takes_light =
      one_sided_ ? diffuse > 0 && point.eye_in_front : (diffuse >= 0) == point.eye_in_front;
  if (!takes_light) return;
  sum.diffuse += (color * std::min<int64_t>(std::abs(diffuse), 16 * 65536)) >> 16;
  if (surface_.nSpecular <= 0) return;

  const CoarseDirection inward = CoarseDirection::Of(-point.normal);
  const int64_t cosine = direction.Dot(inward);
  const CoarseDirection reflected = {direction.x - ((inward.x * cosine) >> 15),
                                     direction.y - ((inward.y * cosine) >> 15),
                                     direction.z - ((inward.z * cosine) >> 15)};
  const int64_t alignment = reflected.Dot(CoarseDirection::Of(point.view)) >> 8;
  if (alignment >= 0) return;
  sum.specular +=
      (color * std::min<int64_t>((alignment * alignment * surface_.nSpecular) >> 8, 65536)) >> 16;
}

void SurfaceShader::Illuminate(ChannelPair& pair, const LightSum& sum) const {
  pair.multiplier = Mix(emission_.multiplier, pair.multiplier, sum.diffuse);
  pair.adder = Mix(emission_.adder, pair.adder, sum.diffuse) + sum.specular;
}

void SurfaceShader::IlluminateAndSpill(ChannelPair& pair, const LightSum& sum) const {
  Illuminate(pair, sum);
  pair.adder += (sum.diffuse - 256).Clamped(0, kLargestSum);
}

// The fog grows with the distance itself. The cue's factor is 256 over the distance at which the
// fog is whole, so it only works on a distance: on the reciprocal of one, which stays far below 1
// at the distances of any scene, the fog would hardly ever show, and would be thicker near the eye
// than far from it. The direct lighting of a point uses its depth in the same way.
void SurfaceShader::ApplyDepthCue(ChannelPair& pair, float distance) const {
  const DepthCue& cue = lights_.depth_cue;
  if (cue.factor == 0) return;
  const int64_t fog =
      std::clamp<int64_t>(RoundAmount(cue.factor * (distance - cue.offset)), 0, 256);
  pair = {Scale(pair.multiplier, 256 - fog), Mix(pair.adder, cue.color, fog)};
}

void SurfaceShader::ApplyTransparency(ChannelPair& pair, float cosine, bool tints_texture) const {
  // A texture cannot show the target through its multiplier. Its plain transparency is left to the
  // primitive, and its deepness darkens it.
  if (surface_.nDeepness == 0 && (tints_texture || surface_.nTransparency <= 0)) return;
  const int64_t opacity = OpacityAtAngle(surface_.nTransparency, surface_.nDeepness, cosine);
  pair = {Mix(tints_texture ? 0 : 256, pair.multiplier, opacity), Scale(pair.adder, opacity)};
}

int64_t OpacityAtAngle(int32_t transparency, int32_t deepness, float cosine) {
  const int64_t total = transparency + RoundAmount(cosine * cosine * static_cast<float>(deepness));
  return std::clamp<int64_t>(256 - total, 0, 256);
}

}  // namespace pimora
