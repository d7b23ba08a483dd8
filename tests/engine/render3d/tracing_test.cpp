/*
 * Checks the ray tracer on small scenes whose colours can be worked out by hand. A traced stage
 * sets its trace parameters, turns shapes into primitives, builds a scene from them and opens the
 * lines for tracing. Most scenes are then both traced and rasterised, and the two pictures must
 * agree. The remaining tests cover where primitives are placed, how lines are claimed, and how
 * several contexts share or abort one pass.
 */
#include <thread>

#include "stage.h"

namespace pimora {
namespace {

constexpr uint32_t kAllFeatures = kTraceShadows | kTraceReflection | kTraceRefraction;

// An ambient of 256 gives back the colour unchanged without any light.
E3DSurfaceAttribute Glowing(Pixel color, uint32_t flags = 0) {
  return {.nShadingFlags = kShadingLit | kShadingPerPixel | flags,
          .rgbColorAdd = color,
          .nAmbient = 256};
}

struct TracedStage : Stage {
  // The features come before Build(), because CreateTracePrimitive() places a primitive by them.
  explicit TracedStage(uint32_t features = kAllFeatures) {
    EXPECT_OK(context.SetTraceParameters({features, 1000, 1000, 3}));
  }

  void Build(std::initializer_list<MeshInput> inputs) {
    for (const MeshInput& input : inputs) {
      meshes.push_back(context.ProcessPrimitive(
          heap.get(), context.CreateTracePrimitive(heap.get(), input).primitive));
    }
    EXPECT_OK(context.BuildTraceScene(heap.get(), meshes, meshes, {}));
    // Leaves the stage ready for one pass; another pass needs this call again.
    EXPECT_OK(context.BeginLineBands());
  }

  // Traces the picture and then rasterises it, and expects both to have the colour.
  void ExpectBothWays(Point pixel, Pixel color) {
    // The lines of an earlier pass are used up, so they are handed out anew for each pixel that is
    // checked.
    EXPECT_OK(context.BeginLineBands());
    EXPECT_OK(context.TraceLines());
    EXPECT_LE(ColorDistance(ColorAt(pixel.x, pixel.y), color), 3)
        << std::hex << ColorAt(pixel.x, pixel.y);
    // Wipes the traced picture and its depths, so that the second check cannot pass on what the
    // first left behind.
    Clear();
    for (const OXN_PRIMITIVE* mesh : meshes) Draw(mesh);
    EXPECT_LE(ColorDistance(ColorAt(pixel.x, pixel.y), color), 3)
        << std::hex << ColorAt(pixel.x, pixel.y);
  }

  std::vector<OXN_PRIMITIVE*> meshes;
};

TEST(Tracing, ShadowsFadeWithDistanceAndMayBeColored) {
  // The light comes in at 45 degrees, and 362 * 0.707 is about 256, so the lit wall shows almost
  // its full 0xC8.
  const E3DSurfaceAttribute wall = {.nShadingFlags = kShadingPerPixel | kShadingShadows,
                                    .rgbColorAdd = 0xC8C8C8,
                                    .nDiffusion = 362};
  const E3DSurfaceAttribute red_glass = {.rgbColorMul = 0xFF0000};
  const E3DLightEntry sun = {kLightDirectional, kColorMask, 1, 0, {1, 0, 1}};
  for (const uint32_t colored : {0U, kTraceColoredShadows}) {
    TracedStage stage(kAllFeatures | colored);
    stage.context.SetLightEntries({&sun, 1});
    // The light moves the sheet's outline 35 to the right on its way from depth 29 to 64, so the
    // shadow covers -5 to 5 around the centre. The sheet itself lies left of the view, and pixel
    // (50, 32) lies outside the shadow.
    stage.Build(
        {Wall(64).With(wall), Sheet({-40, -5, 29}, {10, 0, 0}, {0, 10, 0}).With(red_glass)});
    stage.ExpectBothWays({32, 32}, colored != 0 ? 0xC60909 : 0x090909);
    stage.ExpectBothWays({50, 32}, 0xC7C7C7);
  }
}

TEST(Tracing, ReflectsRefractsAndPassesBacks) {
  E3DSurfaceAttribute mirror = Glowing(0xC80000, kShadingReflection);
  mirror.reflectivity = 128;
  const E3DSurfaceAttribute green = Glowing(0x00C800);
  TracedStage mirrored;
  mirrored.Build({Wall(20).With(mirror), Wall(-20).With(green)});
  // Half of the mirror's own red, 200, and half of the green wall behind the eye give 100 each, or
  // 0x64.
  mirrored.ExpectBothWays({20, 40}, 0x646400);

  // The ray through column 48 leaves the glass at x = 5 with a slope of 0.123, and ends at x = 10.
  E3DSurfaceAttribute glass = Glowing(0, kShadingRefraction);
  glass.rgbColorMul = kColorMask;
  glass.refraction_ratio = 1;
  const E3DSurfaceAttribute ruler = Textured(CoordinateTexture());
  const E3DSurfaceAttribute one_sided = Glowing(0xFF0000, kShadingOneSided);
  // Swapping the two edges turns the normal away from the eye, so a one-sided sheet lets the ray
  // pass. Two stand before the glass and one behind it, which tests the first ray as well as the
  // bent one.
  const auto back = [](float z) { return Sheet({-z, -z, z}, {0, 2 * z, 0}, {2 * z, 0, 0}); };
  TracedStage bent;
  bent.Build({Wall(20).With(glass), Sheet({0, -4, 60}, {15, 0, 0}, {0, 15, 0}).With(ruler),
              back(5).With(one_sided), back(7).With(one_sided), back(40).With(one_sided)});
  // Texel 10 across and, 4 below the ruler's top, texel 4 down: blue is 10 * 16 and green 4 * 16.
  // An unbent ray would end at x = 15.
  bent.ExpectBothWays({48, 32}, 0x0040A0);
}

TEST(Tracing, LightsVertexLitMeshesOnlyOnce) {
  const E3DSurfaceAttribute dim = {
      .nShadingFlags = kShadingLit, .rgbColorAdd = 200, .nAmbient = 128};
  TracedStage stage;
  stage.Build({Ball({0, 0, 64}, 20).With(dim)});
  // Half of 200. Lighting it a second time would halve it again, to 50.
  stage.ExpectBothWays({30, 30}, 100);
}

TEST(Tracing, PlacesPrimitivesByFeaturesAndFlags) {
  const struct {
    uint32_t features;
    uint32_t shading;
    float z;
    uint32_t placement;
  } cases[] = {{0, 0, 10, 7},
               {0, 0, -10, 0},
               {kTraceShadows, 0, -10, 4},
               {kAllFeatures, kShadingCastsNoShadow, 10, 3},
               {kAllFeatures | kTraceBackdropOnly, 0, 10, 5},
               {kAllFeatures | kTraceBackdropOnly, kShadingBackdrop, 10, 1}};
  const PolygonCorner corners[] = {{0}, {1}, {2}, {3}};
  for (const auto& test : cases) {
    TracedStage stage(test.features);
    const E3DSurfaceAttribute surface = {.nShadingFlags = test.shading};
    const TracePrimitive result = stage.context.CreateTracePrimitive(
        stage.heap.get(), PolygonInput{0, &surface, Wall(test.z).positions, {}, corners});
    // A wall at -10 is behind the eye: it gets no place without features, but keeps 4 once there
    // are shadows to cast.
    EXPECT_EQ(result.placement, test.placement);
    ASSERT_EQ(result.primitive != nullptr, test.placement != 0);
    if (result.primitive == nullptr) continue;
    // The quad is split into a fan around its first corner.
    EXPECT_TRUE(
        std::ranges::equal(result.primitive->faces, std::array{3U, 0U, 1U, 2U, 3U, 0U, 2U, 3U}));
  }
  EXPECT_EQ(Stage(KernelFamily::kX87).context.SetTraceParameters({}), zamErrGeneral);
}

TEST(Tracing, ClaimsRunsOfLinesOutsideTheReserve) {
  Stage stage;
  const Rect area = {2, 50, 9, 99};
  ASSERT_OK(stage.context.BeginLineBands(&area));
  Rect lines;
  EXPECT_EQ(stage.context.ClaimLines(lines, 4, 0), 4);
  EXPECT_EQ(stage.context.ClaimLines(lines, 4, 10), 0);
  EXPECT_EQ(stage.context.ClaimLines(lines, 0, 9), 10);
  EXPECT_EQ(lines, (Rect{2, 54, 9, 63}));
}

TEST(TracingThreads, ShareTheLinesOfOnePicture) {
  E3DSurfaceAttribute shiny = Glowing(0x804020, kShadingReflection);
  shiny.reflectivity = 100;
  TracedStage stage;
  stage.Build({Ball({-12, 0, 64}, 12).With(shiny), Ball({12, 0, 50}, 9).With(shiny)});
  ASSERT_OK(stage.context.TraceLines());
  const std::vector<Pixel> alone = stage.Picture();
  EXPECT_EQ(alone[0], 0U);
  EXPECT_EQ(alone[32 * kStageSize + 12], 0xFF804020);

  // Neither ball nor void has the colour 1, so a line that no thread traced would show.
  stage.Clear(1);
  ASSERT_OK(stage.context.BeginLineBands());
  std::atomic<uint32_t> total = 0;
  std::vector<std::jthread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      OXN_RENDER_CONTEXT worker;
      EXPECT_OK(worker.CopyState(stage.context));
      // Each worker traces with its own context but claims its lines from the stage's.
      EXPECT_OK(worker.TraceLines(&stage.context));
      uint32_t pixels = 0;
      EXPECT_OK(worker.GetTraceProgress(pixels));
      total += pixels;
    });
  }
  // Destroying the threads joins them, so the total and the picture are complete below.
  threads.clear();
  // An exact sum means that no line was traced twice or left out.
  EXPECT_EQ(total, alone.size());
  EXPECT_EQ(stage.Picture(), alone);
}

TEST(TracingThreads, StopWhenAborted) {
  TracedStage stage;
  // Destroyed before the stage, which it uses: its destructor asks it to stop and waits for it.
  const std::jthread stopper([&](const std::stop_token& done) {
    while (!done.stop_requested()) stage.context.AbortTrace().Ignore();
  });
  // Whenever the other thread first gets to run, a pass is under way.
  ZAMError result;
  // An abort that falls between two passes may have no effect, so passes are repeated until one is
  // cut short.
  while (result.Succeeded()) {
    ASSERT_OK(stage.context.BeginLineBands());
    result = stage.context.TraceLines();
  }
  EXPECT_EQ(result, zamErrAborted);
}

}  // namespace
}  // namespace pimora
