// The steps that turn a colour pair into a lit one, shared by direct and traced lighting. A shader
// is made for one surface and then applied to any number of points.
#pragma once

#include "engine/render3d/lighting/scene_lights.h"
#include "engine/render3d/surface_attribute.h"

namespace pimora {

// How much of a light reaches a point, when all of it does.
constexpr int kExposureBits = 14;
constexpr int64_t kFullExposure = 1 << kExposureBits;

struct LitPoint {
  // `face_normal` decides which side the eye sees; near an outline a smooth normal would not do.
  LitPoint(const E3DVector& position, const E3DVector& any_normal, const E3DVector& face_normal,
           const E3DVector& eye = {})
      : position(position),
        normal(NormalizeVector(any_normal)),
        view(NormalizeVector(position - eye)),
        cosine(DotVector(normal, view)),
        eye_in_front(DotVector(face_normal, view) < 0) {}

  E3DVector position;
  E3DVector normal;
  E3DVector view;  // From the eye.
  float cosine;
  bool eye_in_front;
};

// 256 is full intensity.
struct LightSum {
  Channels diffuse;
  Channels specular;
};

// Says how much of each light gets to a point. It is asked only about lights that face it.
class ShadowTest {
 public:
  virtual Channels Exposure(const DirectionalLight& light, const LitPoint& point) const = 0;
  // Of a point light, whose rays travel along `direction` for `distance`.
  virtual Channels Exposure(const E3DVector& direction, float distance,
                            const LitPoint& point) const = 0;

 protected:
  ~ShadowTest() = default;
};

class SurfaceShader {
 public:
  SurfaceShader(const SceneLights& lights, const E3DSurfaceAttribute& surface, uint32_t flags);

  LightSum GatherLight(const LitPoint& point, const ShadowTest& shadows) const;
  // Knows no shadows, and its highlight is a squared cosine that has no width.
  LightSum GatherLightX87(const LitPoint& point) const;

  // Scales the pair's distance from the emission by the light, and adds the highlight.
  void Illuminate(ChannelPair& pair, const LightSum& sum) const;
  // The same, with light above full intensity spilling into the adder.
  void IlluminateAndSpill(ChannelPair& pair, const LightSum& sum) const;
  void ApplyDepthCue(ChannelPair& pair, float distance) const;
  // `tints_texture` says that the multiplier will act on a texel and not on the target.
  void ApplyTransparency(ChannelPair& pair, float cosine, bool tints_texture) const;

 private:
  bool TakesLight(bool light_in_front, const LitPoint& point) const {
    return light_in_front == (one_sided_ || point.eye_in_front);
  }
  void AddLight(LightSum& sum, const Channels& color, const Channels& exposure, int64_t diffuse,
                const E3DVector& direction, const LitPoint& point) const;
  void AddLightX87(LightSum& sum, const Channels& color, int64_t diffuse,
                   const CoarseDirection& direction, const LitPoint& point) const;

  const SceneLights& lights_;
  const E3DSurfaceAttribute& surface_;
  bool one_sided_;
  Channels ambient_;
  ChannelPair emission_;
  int64_t diffusion_;
  int64_t specular_;
  int64_t highlight_edge_;
  int64_t highlight_slope_;
};

// Per-pixel lighting that takes the texel as its material has left the texture behind.
constexpr bool TintsTexture(uint32_t flags) {
  return (flags & kShadingTextured) != 0 &&
         (flags & (kShadingPerPixel | kShadingTextureAfterLight)) != kShadingPerPixel;
}

// What a surface leaves of itself, out of 256, when it is seen at the given angle.
int64_t OpacityAtAngle(int32_t transparency, int32_t deepness, float cosine);

inline E3DVector Reflect(const E3DVector& direction, const E3DVector& normal) {
  return direction - normal * (2 * DotVector(direction, normal));
}

}  // namespace pimora
