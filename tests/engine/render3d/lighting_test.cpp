/*
 * Compares lighting with formulas, both on drawn pixels and on single vertices. The ball test
 * rebuilds each surface point from the depth buffer and adds up the lights itself. The other tests
 * send one vertex through LightOne, which runs LightVertices with the lights and flags already set
 * on the stage and returns the resulting multiplier and adder.
 */
#include "stage.h"

namespace pimora {
namespace {

E3DColorPair LightOne(const Stage& stage, const E3DSurfaceAttribute& surface,
                      E3DVertex position = {0, 0, 50}, E3DVertex normal = {0, 0, -1}) {
  // The pair goes in with the surface's own colors and is changed in place. The default normal
  // points back at the eye.
  E3DColorPair pair = surface.Colors();
  stage.context.LightVertices(surface, {&normal, 1}, {&position, 1}, {&pair, 1});
  return pair;
}

TEST(Lighting, ABallFollowsTheFormulas) {
  const E3DRealVector center = {0, 0, 64};
  const E3DRealVector sun = NormalizeVector(E3DRealVector(1, 2, 2));
  const E3DRealVector lamp = {60, 0, 10};
  const E3DLightEntry lights[] = {{kLightAmbient, 0x202020},
                                  {kLightDirectional, 0x808080, 1, 0, E3DVector(sun)},
                                  {kLightPoint, 0x404040, 50, 0, E3DVector(lamp)}};
  const E3DSurfaceAttribute surface = {.nShadingFlags = kShadingLit | kShadingOneSided,
                                       .rgbColorAdd = 200,
                                       .nDiffusion = 256,
                                       .nSpecular = 128,
                                       .specular_width = 128};
  // The same formula and tolerance must hold with and without the per-pixel flag.
  for (const uint32_t flags : {0U, kRenderPixelLighting}) {
    Stage stage;
    stage.context.SetRenderFlags(flags);
    stage.context.SetLightEntries(lights);
    stage.Draw(Ball(E3DVector(center), 24, 48).With(surface));
    // The samples stay within 20 pixels of the center, well inside the ball's outline of about 26
    // pixels.
    for (int y = 18; y < 46; y += 3) {
      for (int x = 18; x < 46; x += 3) {
        const E3DRealVector point =
            E3DRealVector(x - 32, y - 32, 64) * (stage.DepthAt(x, y) / 64.0);
        const E3DRealVector normal = NormalizeVector(point - center);
        // The ambient light alone gives 200 * 32 / 256 = 25.
        double expected = 200 * 32 / 256.0;
        const auto add_light = [&](const E3DRealVector& travel, double color, double falloff) {
          const double cosine = -DotVector(travel, normal);
          if (cosine < 0) return;
          // The light's direction is mirrored at the surface and compared with the way back to the
          // eye. The highlight begins at an alignment of 0.5 and adds at most half of the light's
          // color.
          const double alignment =
              -DotVector(travel + normal * (2 * cosine), NormalizeVector(point));
          expected += color * (cosine * falloff * 200 / 256 + std::max(alignment - 0.5, 0.0));
        };
        add_light(sun, 128, 1);
        // The point light weakens with distance: at 100 units, its range of 50 gives a factor of
        // 0.5.
        add_light(NormalizeVector(point - lamp), 64, 50 / GetVectorLength(point - lamp));
        ASSERT_NEAR(stage.ColorAt(x, y) & 0xFF, expected, 7) << x << "," << y << " " << flags;
      }
    }
  }
}

TEST(Lighting, SidesFogAndTransparencyInBothFamilies) {
  const E3DSurfaceAttribute plain = {
      .nShadingFlags = kShadingLit, .rgbColorMul = 0x40, .rgbColorAdd = 0x80, .nDiffusion = 256};
  for (const KernelFamily family : {KernelFamily::kSse, KernelFamily::kX87}) {
    Stage stage(family);
    const E3DLightEntry lights[] = {{kLightDirectional, 0x80, 2, 0, {0, 0, 3}},
                                    {kLightDepthCue, 0xFF00, 100, 50}};
    stage.context.SetLightEntries(lights);
    // Color 0x80 at strength 2 is full light, and the direction of length 3 does not make it
    // brighter.
    EXPECT_EQ(LightOne(stage, plain), plain.Colors());
    // Without the one-sided flag, a normal turned away is lit like one that faces the light.
    EXPECT_EQ(LightOne(stage, plain, {0, 0, 50}, {0, 0, 1}), plain.Colors());
    // The fog begins at 50 and is complete 100 further on, so a depth of 100 is half fog: 0x40 and
    // 0x80 are halved, and 0x7F of green is added.
    EXPECT_EQ(LightOne(stage, plain, {0, 0, 100}), (E3DColorPair{0x20, 0x7F40}));
    EXPECT_EQ(LightOne(stage, plain, {0, 0, 900}), (E3DColorPair{0, 0xFF00}));

    E3DSurfaceAttribute surface = plain;
    surface.nShadingFlags |= kShadingOneSided;
    surface.emission.adder = 0x11;
    // Turned away from the light, a one-sided surface keeps just its emission.
    EXPECT_EQ(LightOne(stage, surface, {0, 0, 50}, {0, 0, 1}), (E3DColorPair{0, 0x11}));
    surface.nDeepness = 128;
    // Transparency of 128 halves both colors and lets half of the background through: 0x20 + 0x80
    // = 0xA0 in blue.
    EXPECT_EQ(LightOne(stage, surface), (E3DColorPair{0x8080A0, 0x40}));
    surface.nShadingFlags |= kShadingTextured;
    // On a textured surface the multiplier is not raised by the background's share, since it
    // applies to the texture.
    EXPECT_EQ(LightOne(stage, surface), (E3DColorPair{0x20, 0x40}));
  }
}

TEST(Lighting, ShadowMapsAndEnvironmentMaps) {
  Stage stage;
  // The pixels of the shadow map hold the bits of a float depth, here 40 throughout.
  const E3DLightFrame frame = {{},        {0, 0, 2}, {-8, -8, 10},
                               {1, 0, 0}, {0, 1, 0}, PlainTexture(std::bit_cast<Pixel>(40.0F))};
  const E3DLightEntry light = {
      kLightDirectional | kLightHasFrame, 0x808080, 2, 0, {0, 0, 1}, &frame};
  stage.context.SetLightEntries({&light, 1});
  const E3DSurfaceAttribute surface = {
      .nShadingFlags = kShadingLit, .rgbColorAdd = 0x80, .nDiffusion = 256};
  EXPECT_EQ(LightOne(stage, surface, {0, 0, 30}).adder, 0x80U);
  EXPECT_EQ(LightOne(stage, surface, {0, 0, 50}).adder, 0U);
  // A point beside the map counts as lit, although one at the same depth on the map is in shadow.
  EXPECT_EQ(LightOne(stage, surface, {90, 0, 50}).adder, 0x80U);

  const E3DSurfaceAttribute chrome = {.nShadingFlags = kShadingLit | kShadingGlobalEnvironment,
                                      .rgbColorMul = kColorMask,
                                      .nAmbient = 256};
  const ViewBlock block = {CoordinateTexture()};
  // The camera turns the reflection sideways, so the lookup lands on texel (15, 8) of the
  // coordinate texture, which holds 15 * 16 = 0xF0 in blue and 8 * 16 = 0x80 in green.
  const E3DMatrix camera({0, 0, 1}, {0, 1, 0}, {-1, 0, 0});
  stage.context.SetCamera(&camera, &block);
  EXPECT_EQ(LightOne(stage, chrome), (E3DColorPair{0, 0x80F0}));
}

}  // namespace
}  // namespace pimora
