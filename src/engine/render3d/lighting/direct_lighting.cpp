/*
 * Lights colour pairs in place, along one of two paths chosen by the kernel family. LightVertices
 * first checks that the surface is lit at all and that the arrays are long enough, then calls
 * LightPoints for kSse and LightPointsX87 otherwise. Both build one SurfaceShader for the whole
 * call and take each pair through light, depth cue and transparency in that order, packing it only
 * at the end. ShadowMaps and MirrorEnvironment serve LightPoints alone.
 */
#include "engine/render3d/lighting/direct_lighting.h"

#include <limits>

#include "engine/render3d/lighting/surface_shader.h"

namespace pimora {
namespace {

// Exposure is all or nothing. A directional light without a map is fully exposed, and so is any
// light asked about through the second overload, which ignores its arguments.
class ShadowMaps final : public ShadowTest {
 public:
  Channels Exposure(const DirectionalLight& light, const LitPoint& point) const override {
    const bool hidden =
        light.shadow_map &&
        light.shadow_map->Hides(point.position, DotVector(light.direction, point.normal));
    return hidden ? 0 : kFullExposure;
  }
  Channels Exposure(const E3DVector&, float, const LitPoint&) const override {
    return kFullExposure;
  }
};

// The global flag wins: if it is set and the view has no image, the surface's own is not tried.
// Empty images are refused because the clamp to size - 1 needs at least one texel.
const PIXImageBuffer* EnvironmentOf(const OXN_RENDER_CONTEXT& context,
                                    const E3DSurfaceAttribute& surface) {
  const PIXImageBuffer* image = nullptr;
  if ((surface.nShadingFlags & kShadingGlobalEnvironment) != 0) {
    image = context.GetViewBlock().environment.get();
  } else if ((surface.nShadingFlags & kShadingEnvironment) != 0) {
    image = surface.near_level.texture.get();
  }
  return image != nullptr && image->IsTrueColor() && !image->Dimensions().IsEmpty() ? image
                                                                                    : nullptr;
}

// The map is addressed by the x and y of the mirrored line of sight, in world space.
void MirrorEnvironment(ChannelPair& pair, const PIXImageBuffer& image,
                       const E3DMatrix& inverse_camera, const LitPoint& point) {
  const E3DVector mirrored = inverse_camera * Reflect(point.view, point.normal);
  const auto place = [](float component, int32_t size) {
    // Maps -1 to 1 onto the first to the last texel: 0.5 in a size of 256 gives 0.75 * 255 =
    // 191.25, so 191.
    const float exact = (component + 1) * 0.5F * static_cast<float>(size - 1);
    return std::clamp(RoundFloatToInt(exact), 0, size - 1);
  };
  const Pixel texel =
      LoadPixel24(image.Address(place(mirrored.x, image.width), place(mirrored.y, image.height)));
  // The multiplier filters the texel and is then spent, so it becomes 0. Texel 200, multiplier 127
  // and adder 10 give (200 * 128 >> 8) + 10 = 110.
  pair = {0, (Scale(Channels::Of(texel), pair.multiplier + 1) + pair.adder).Clamped(0, 255)};
}

void LightPointsX87(const SceneLights& lights, const E3DSurfaceAttribute& surface,
                    const PointsToLight& points) {
  const SurfaceShader shader(lights, surface, surface.nShadingFlags);
  for (size_t i = 0; i < points.pairs.size(); ++i) {
    const LitPoint point(points.positions[i], points.normals[i], points.normals[i]);
    ChannelPair pair = ChannelPair::Of(points.pairs[i]);
    shader.Illuminate(pair, shader.GatherLightX87(point));
    shader.ApplyDepthCue(pair, point.position.z);
    shader.ApplyTransparency(pair, point.cosine, (surface.nShadingFlags & kShadingTextured) != 0);
    // Moves what the multiplier has above 255 into the adder before packing can cut it off: 300
    // with an adder of 20 leaves an adder of 65.
    pair.adder += (pair.multiplier - 255).Clamped(0, std::numeric_limits<int32_t>::max());
    points.pairs[i] = pair.Pack();
  }
}

}  // namespace

void LightPoints(const OXN_RENDER_CONTEXT& context, const E3DSurfaceAttribute& surface,
                 const PointsToLight& points, const E3DVector* face_normal) {
  const SurfaceShader shader(context.GetLights(), surface, surface.nShadingFlags);
  const ShadowMaps shadows;
  const PIXImageBuffer* const environment = EnvironmentOf(context, surface);
  const bool tints_texture = TintsTexture(surface.nShadingFlags);
  for (size_t i = 0; i < points.pairs.size(); ++i) {
    const E3DVector& normal = points.normals[i];
    const LitPoint point(points.positions[i], normal,
                         face_normal != nullptr ? *face_normal : normal);
    ChannelPair pair = ChannelPair::Of(points.pairs[i]);
    // This comes before the lights, so that they work on the mirrored colour.
    if (environment != nullptr) {
      MirrorEnvironment(pair, *environment, context.GetInverseCamera(), point);
    }
    shader.IlluminateAndSpill(pair, shader.GatherLight(point, shadows));
    shader.ApplyDepthCue(pair, point.position.z);
    shader.ApplyTransparency(pair, point.cosine, tints_texture);
    points.pairs[i] = pair.Pack();
  }
}

void OXN_RENDER_CONTEXT::LightVertices(const E3DSurfaceAttribute& surface,
                                       std::span<const E3DVertex> normals,
                                       std::span<const E3DVertex> positions,
                                       std::span<E3DColorPair> pairs) const {
  if ((surface.nShadingFlags & kShadingLitMask) == 0) return;
  // The number of pairs sets the loop's length, so a shorter array would be read past its end. The
  // pairs then stay unlit.
  if (normals.size() < pairs.size() || positions.size() < pairs.size()) return;
  if (family_ == KernelFamily::kSse) {
    LightPoints(*this, surface, {normals, positions, pairs}, nullptr);
  } else {
    LightPointsX87(GetLights(), surface, {normals, positions, pairs});
  }
}

}  // namespace pimora
