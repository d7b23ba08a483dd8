/*
 * Draws small scenes on a Stage and compares single pixels and depths with values computed by
 * hand, for both kernel families where they matter. The Painting tests cover perspective,
 * blending, depth, fog and images; the Primitives tests look at what is built, tinted, sorted and
 * measured before drawing. A primitive is made from an input, may be modulated, and is then
 * prepared and drawn by the render context. The stage's view has its center at pixel 32 and shows
 * one unit at depth 64 as one pixel.
 */
#include <hwy/targets.h>

#include <functional>
#include <thread>

#include "stage.h"

namespace pimora {
namespace {

constexpr KernelFamily kFamilies[] = {KernelFamily::kSse, KernelFamily::kX87};
// The cleared depth is defined as a bit pattern, while DepthAt returns floats.
constexpr float kCleared = std::bit_cast<float>(kClearDepth);

TEST(Painting, AFloorThroughTheNearPlaneAndAWallIsInPerspective) {
  const E3DSurfaceAttribute tiles = Textured(CoordinateTexture(), kShadingWrap | kShadingBilinear);
  const E3DSurfaceAttribute red = {.rgbColorAdd = 0xFF0000};
  for (const uint32_t flags :
       {0U, kRenderFilterTextures, kRenderFilterTextures | kRenderHighPrecision}) {
    for (const KernelFamily family : kFamilies) {
      Stage stage(family);
      stage.context.SetRenderFlags(flags);
      stage.Draw(Wall(50).With(red));
      // The floor runs from z = 300 to z = -20, so it passes under the eye and has to be cut at
      // the near plane. Its 80 texels span 320 units, or 4 units each.
      stage.Draw(Sheet({-160, 10, 300}, {320, 0, 0}, {0, 0, -320}, 80).With(tiles));

      // Neighboring texels differ by 16. Without filtering the nearest one can be 8 off, plus 1
      // for rounding.
      const int tolerance = flags != 0 && family == KernelFamily::kSse ? 2 : 9;
      for (int y = 0; y < kStageSize; ++y) {
        for (int x = 0; x < kStageSize; ++x) {
          // The floor lies 10 below the eye, so line y sees it at 10 * 64 / (y - 32). The wall
          // hides what is farther than 50.
          const double z = y > 32 ? std::min(640.0 / (y - 32), 50.0) : 50;
          ASSERT_NEAR(stage.DepthAt(x, y), z, 1e-3) << x << "," << y;
          const double u = std::fmod(((x - 32) * z / 64 + 160) / 4, 16);
          const double v = std::fmod((300 - z) / 4, 16);
          // Here the filter mixes the last texel of a tile with the first of the next, which the
          // linear formula does not describe.
          if (z < 50 && (u > 15 || v > 15)) continue;  // Between two tiles.
          const Pixel expected =
              z < 50 ? PackBgra(static_cast<int>(u * 16), static_cast<int>(v * 16), 0, 0)
                     : 0xFF0000;
          ASSERT_LE(ColorDistance(stage.ColorAt(x, y), expected), tolerance) << x << "," << y;
        }
      }
    }
  }
}

TEST(Painting, BlendsAndTreatsDepthAsTheSurfaceSays) {
  const ImageRef solid = PlainTexture(0x204060);
  const ImageRef half = PlainTexture(0x80204060, kImageRgba);
  const ImageRef faint = PlainTexture(0x7F204060, kImageRgba);
  E3DSurfaceAttribute tinted = Textured(solid, kShadingLit);
  tinted.rgbColorMul = 0x808080;
  tinted.rgbColorAdd = 0x000010;
  tinted.nAmbient = 256;
  E3DSurfaceAttribute dual = tinted;
  dual.nShadingFlags |= kShadingWrap;
  // The second texture is added at half strength: 0x10 + 0x40 / 2 = 0x30 in red.
  dual.far_level.texture2 = PlainTexture(0x400000);
  dual.attenuation = 128;
  const auto half_lit = [&](uint32_t flags) {
    E3DSurfaceAttribute surface = tinted;
    surface.nShadingFlags |= flags;
    surface.nAmbient = 128;
    return surface;
  };

  // The background is 0x808080. Textures with alpha are added whole over the weakened background:
  // with alpha 0x80, red becomes 0x20 + 0x80 / 2 = 0x60. Transparency of 128 then halves both the
  // color and the alpha: 0x10 + 0x60 = 0x70. The alpha test passes from 0x80 on and draws the
  // texel as solid. Where nothing is painted, the depth stays cleared as well.
  const struct {
    const char* name;
    E3DSurfaceAttribute surface;
    uint32_t transparency;
    Pixel color;
    float depth;
  } cases[] = {
      {"solid", Textured(solid), 0, 0x204060, 10},
      {"transparent", Textured(solid), 128, 0x506070, 10},
      {"invisible", Textured(solid), 256, 0x808080, kCleared},
      {"over", Textured(half), 0, 0x6080A0, 10},
      {"over and transparent", Textured(half), 128, 0x708090, 10},
      {"clear", Textured(PlainTexture(0, kImageRgba)), 0, 0x808080, kCleared},
      {"alpha test passes", Textured(half, kShadingAlphaTest), 0, 0x204060, 10},
      {"alpha test fails", Textured(faint, kShadingAlphaTest), 0, 0x808080, kCleared},
      {"no depth write", Textured(solid, kShadingNoDepthWrite), 0, 0x204060, kCleared},
      {"no depth", Textured(half, kShadingNoDepth), 128, 0x708090, kCleared},
      {"tinted", tinted, 0, 0x102040, 10},
      {"lit per pixel", half_lit(kShadingPerPixel), 0, 0x081020, 10},
      {"lit before the texture", half_lit(kShadingPerPixel | kShadingTextureAfterLight), 0,
       0x081020, 10},
      {"second texture", dual, 0, 0x302040, 10},
      {"glass", {.rgbColorMul = 0x800000, .rgbColorAdd = 0x001020}, 0, 0x401020, 10},
  };
  for (const KernelFamily family : kFamilies) {
    for (const auto& test : cases) {
      Stage stage(family);
      stage.Clear(0x808080);
      OXN_PRIMITIVE* const wall = stage.Make(Wall(10).With(test.surface));
      // Transparency belongs to the primitive and not to its surface, so it is set after Make and
      // before drawing.
      stage.context.ModulatePrimitive(*wall, nullptr, test.transparency);
      stage.Draw(wall);
      EXPECT_LE(ColorDistance(stage.ColorAt(21, 40), test.color), 1) << test.name;
      EXPECT_FLOAT_EQ(stage.DepthAt(21, 40), test.depth) << test.name;
    }
  }
}

TEST(Painting, OnlyTheFamilyWithoutSseLetsAnEqualDepthThrough) {
  for (const KernelFamily family : kFamilies) {
    Stage stage(family);
    stage.Draw(Wall(8).With({.rgbColorAdd = 1}));
    stage.Draw(Wall(8).With({.rgbColorAdd = 2}));
    // Both walls have the same depth. The SSE family keeps the first, and the other family lets
    // the second replace it.
    EXPECT_EQ(stage.ColorAt(5, 5), family == KernelFamily::kSse ? 1U : 2U);
  }
}

TEST(Painting, StripsAndInstructionSetsGiveTheSamePicture) {
  Stage stage;
  stage.context.SetRenderFlags(kRenderFilterTextures | kRenderSmoothEdges);
  E3DSurfaceAttribute surface =
      Textured(CoordinateTexture(), kShadingLit | kShadingWrap | kShadingBilinear);
  surface.nAmbient = 200;
  const OXN_PRIMITIVE* const ball = stage.Make(Ball({1, 2, 64}, 25, 7).With(surface));
  stage.Draw(ball);
  const std::vector<Pixel> whole = stage.Picture();

  for (const int64_t instruction_set : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(instruction_set);
    stage.Clear();
    OXN_RENDER_CONTEXT worker;
    for (int32_t top = 0; top < kStageSize; top += 5) {
      // The bottom line belongs to the strip: the strips start 5 lines apart and end 4 lines below
      // their start. If it were left out, each fifth line would stay empty.
      const Rect strip = {0, top, kStageSize, top + 4};
      // The worker takes over the target, camera and flags from the stage, and limits its drawing
      // to the strip.
      EXPECT_OK(worker.CopyState(stage.context, &strip));
      EXPECT_OK(worker.PreparePrimitive(*ball));
      EXPECT_OK(worker.DrawPrimitive());
    }
    const std::vector<Pixel> strips = stage.Picture();
    EXPECT_TRUE(std::ranges::equal(whole, strips, [](Pixel a, Pixel b) {
      // Instruction sets may round differently, so a small difference in color is allowed.
      return ColorDistance(a, b) <= 2;
    })) << hwy::TargetName(instruction_set);
  }
  // Zero lifts the restriction, which would otherwise affect the tests that follow in this
  // process.
  hwy::SetSupportedTargetsForTest(0);
}

TEST(Painting, SmoothsAnEdgeByItsCoverage) {
  for (const KernelFamily family : kFamilies) {
    Stage stage(family);
    stage.context.SetRenderFlags(kRenderSmoothEdges);
    // At depth 64 the edges fall at 32 - 10.25 = 21.75 and 21.75 + 20.75 = 42.5. Pixel 21 lies
    // 0.75 outside and gets a quarter of 200, pixel 43 lies 0.5 outside and gets half, and pixel
    // 42 is inside.
    stage.Draw(Sheet({-10.25F, -10, 64}, {20.75F, 0, 0}, {0, 20, 0}).With({.rgbColorAdd = 200}));
    EXPECT_NEAR(stage.ColorAt(21, 32), 50, 2);
    EXPECT_EQ(stage.ColorAt(42, 32), 200U);
    EXPECT_NEAR(stage.ColorAt(43, 32), 100, 2);
  }
}

TEST(Painting, APlaneFadesIntoFogUpToItsHorizon) {
  const E3DSurfaceAttribute ground = Textured(PlainTexture(0x00C800));
  for (const KernelFamily family : kFamilies) {
    Stage stage(family);
    stage.Draw(PlaneInput{&ground, {0, 10, 0}, {1, 0, 0}, {0, 0, 1}, 1.0F / 80, 0x0000C8});
    EXPECT_EQ(stage.ColorAt(9, 31), 0U);
    EXPECT_EQ(stage.ColorAt(9, 33), 0x0000C8U);
    EXPECT_LE(ColorDistance(stage.ColorAt(9, 48), 0x006464), 2);
    EXPECT_FLOAT_EQ(stage.DepthAt(9, 48), 40);
  }
}

TEST(Painting, PlacesImageQuadsAndImagePolygons) {
  const ImageRef image = CoordinateTexture();
  Stage stage;
  stage.context.GetDrawContext().SetOrigin({4, 0});
  OXN_PRIMITIVE* const quad =
      stage.Make(ImageQuadInput{.position = {0, 0, 32}, .center = {8, 8}, .image = image.get()});
  stage.Draw(quad);
  // The image is doubled at depth 32, and the origin moves its center to (36, 32). An offset of
  // (6, -4) on the screen is therefore (3, -2) in the image, which leads from (8, 8) to (11, 6).
  EXPECT_EQ(stage.ColorAt(36 + 6, 32 - 4), GetImagePixel(*image, 11, 6));
  // The doubled image reaches 16 pixels from its center, and the bounds add 2 more on each side.
  EXPECT_EQ(stage.context.GetPrimitiveBounds({&quad, 1}), (Rect{18, 14, 54, 50}));
  // A quad without an image is refused, and nothing stays prepared for the draw that follows.
  EXPECT_EQ(stage.context.PreparePrimitive(*stage.Make(ImageQuadInput{.position = {0, 0, 9}})),
            zamErrInvalidParam);
  EXPECT_EQ(stage.context.DrawPrimitive(), zamErrGeneral);

  stage.Draw(Wall(2).With({}));  // In front, but the polygon does not ask for depth.
  const E3DMatrix quarter_turn({0, -1, 0}, {1, 0, 0}, {0, 0, 1});
  ASSERT_OK(stage.context.DrawImagePolygon(
      {.flags = kImagePolygonInImageSpace | kImagePolygonOnScreenPlane,
       .image = image.get(),
       .translation = {20, 20, 0},
       .anchor = {8, 8},
       .matrix = &quarter_turn}));
  ASSERT_OK(stage.context.DrawPrimitive());
  // The anchor lands on (24, 20), with the origin included. The quarter turn maps the image offset
  // (3, -2) to (2, 3) on the screen.
  EXPECT_EQ(stage.ColorAt(24 + 2, 20 + 3), GetImagePixel(*image, 11, 6));
}

TEST(Painting, UsesTheFarLevelFromItsDistanceOn) {
  E3DSurfaceAttribute surface = Textured(CoordinateTexture());
  surface.near_level.texture = PlainTexture(0xFF0000);
  surface.level_distance = 20;
  surface.level_shift = 1;
  Stage stage;
  stage.Draw(Sheet({-20, -20, 20}, {40, 0, 0}, {0, 40, 0}, 16).With(surface));
  // At exactly the level distance the far level is used. The shift halves the coordinates, so
  // texel 8 at the center becomes 4, which is 0x40 in both channels.
  EXPECT_EQ(stage.ColorAt(32, 32), 0x004040U);
  stage.Draw(Wall(19).With(surface));
  EXPECT_EQ(stage.ColorAt(32, 32), 0xFF0000U);
}

// Reaching the end without a crash is the main result here, as the random rounds check no
// pictures.
TEST(Painting, SurvivesWhatMakesNoSense) {
  const E3DSurfaceAttribute odd = Textured(CreateImageBuffer(kImageRgb, 7, 3, 32),
                                           kShadingLit | kShadingWrap | kShadingBilinear);
  const float values[] = {0, 1, -3, 40, 1e-30F, 1e30F, -1e30F, INFINITY, NAN};
  uint32_t random = 1;
  // The fixed start value makes the rounds repeatable. The upper bits are used because the lower
  // ones of such a generator repeat after short periods.
  const auto next = [&random] { return (random = random * 1664525 + 1013904223) >> 16; };
  const auto value = [&] { return values[next() % std::size(values)]; };
  for (const KernelFamily family : kFamilies) {
    Stage stage(family);
    for (int round = 0; round < 300; ++round) {
      stage.context.SetRenderFlags(next() & 0x107);
      const E3DLightEntry light = {
          next() % 5, kColorMask, value(), value(), {value(), value(), value()}};
      stage.context.SetLightEntries({&light, 1});
      Shape shape = Wall(20);
      shape.positions[next() % 4] = {value(), value(), value()};
      shape.data[next() % 4] = VertexData::From(PointF{value(), value()});
      shape.normals.resize(next() % 6);
      // The added faces have an index beyond the vertices, no corners at all, and a corner count
      // with no indices after it.
      shape.faces.insert(shape.faces.end(), {3, 0, 1, 99, 0, 3, 3, 2, 1, next()});
      for (OXN_PRIMITIVE* primitive :
           {stage.Make(shape.With(odd)),
            stage.Make(
                PlaneInput{&odd, {value(), 5, 0}, {1, value(), 0}, {0, 0, value()}, value()})}) {
        // Make returns null for input it refuses, and such rounds draw nothing.
        if (primitive != nullptr) stage.Draw(primitive);
      }
    }

    const ImageRef shallow = CreateImageBuffer(kImageRgb, 9, 9, 24);
    ASSERT_OK(stage.context.SetTarget(shallow.get()));
    stage.Draw(Wall(5).With({.rgbColorAdd = kColorMask}));
    // A 24-bit target is accepted, but drawing leaves it untouched.
    EXPECT_EQ(GetImagePixel(*shallow, 4, 4), 0U);
  }
}

TEST(Primitives, PolygonsAreCulledClippedAndShaded) {
  const E3DSurfaceAttribute surface = {.nShadingFlags = kShadingOneSided};
  const std::vector<E3DVertex> positions = {{-20, 8, -16}, {20, 8, -16}, {0, 8, 64}};
  const std::vector<E3DVertex> normals = {{0, -1, 0}, {0, 1, 0}};
  std::vector<PolygonCorner> corners = {{0}, {1}, {2, 0, VertexData::From(E3DColorPair{0, 200})}};
  const PolygonInput input = {kPrimitiveNormals | kPrimitiveColors, &surface, positions, normals,
                              corners};
  Stage stage;
  stage.context.SetZClipRange(24, 100);
  stage.Draw(input);
  EXPECT_NEAR(stage.ColorAt(32, 48), 140, 3);  // The cut, on line 53.3, has 100.
  EXPECT_EQ(stage.ColorAt(32, 55), 0U);

  // The second normal points away from the eye, so the one-sided polygon is dropped.
  corners[0].normal = 1;
  EXPECT_EQ(stage.Make(input), nullptr);
  // Index 2 is past the end of the two normals.
  corners[0].normal = 2;
  EXPECT_EQ(stage.Make(input), nullptr);
}

TEST(Primitives, ModulationTintsTexturesOnlyWithSse) {
  const E3DSurfaceAttribute surface = Textured(PlainTexture(0));
  const E3DColorPair tint = {0x7F7F7F, 0x000005};
  for (const KernelFamily family : kFamilies) {
    const Stage stage(family);
    OXN_PRIMITIVE& wall = *stage.Make(Wall(5).With(surface));
    stage.context.ModulatePrimitive(wall, &tint, 128);
    stage.context.ModulatePrimitive(wall, nullptr, 128);
    // Transparencies combine by what they let remain: half of a half is a quarter, and 256 - 64 =
    // 192. The second call passes no tint and keeps the colors of the first.
    EXPECT_EQ(wall.transparency, 192U);
    EXPECT_EQ(wall.colourPairs[3],
              (E3DColorPair{family == KernelFamily::kSse ? 0x7F7F7F : kColorMask, 5}));
  }
}

TEST(Primitives, SortOpaqueFirstAndEachGroupBackToFront) {
  Stage stage;
  const E3DSurfaceAttribute opaque;
  // A multiplier other than zero lets the background through, which puts the primitive in the
  // translucent group.
  const E3DSurfaceAttribute glass = {.rgbColorMul = 1};
  OXN_PRIMITIVE* const near_glass = stage.Make(Wall(5).With(glass));
  OXN_PRIMITIVE* const far_glass = stage.Make(Wall(9).With(glass));
  OXN_PRIMITIVE* const wall = stage.Make(Wall(6).With(opaque));
  OXN_PRIMITIVE* const ball = stage.Make(Ball({0, 0, 30}, 8).With(opaque));
  std::vector<OXN_PRIMITIVE*> list = {near_glass, nullptr, wall, far_glass, ball};
  stage.context.SortPrimitives(list, 0);
  // Without flags the groups are separated but keep their inner order. Null entries move to the
  // end.
  EXPECT_EQ(list, (std::vector<OXN_PRIMITIVE*>{wall, ball, near_glass, far_glass, nullptr}));
  stage.context.SortPrimitives(list, kSortOpaque | kSortTranslucent);
  EXPECT_EQ(list, (std::vector<OXN_PRIMITIVE*>{ball, wall, far_glass, near_glass, nullptr}));

  // Sorting an opaque mesh also reorders its faces. The mean depth of each triangle must not rise
  // from one face to the next.
  std::vector<float> depths;
  ForEachFace(ball->faces, ball->positions.size(), [&](std::span<const uint32_t> face) {
    depths.push_back(
        (ball->positions[face[0]].z + ball->positions[face[1]].z + ball->positions[face[2]].z) / 3);
  });
  EXPECT_EQ(depths.size(), 24U * 48 * 2);
  EXPECT_TRUE(std::ranges::is_sorted(depths, std::greater()));
}

TEST(Primitives, MeshesSortedOnLentThreadsComeOutAsOnOne) {
  const SortThreads threads = {3, [](const std::function<void(size_t)>& task) {
                                 // The jthreads join when the vector is destroyed, so the call
                                 // returns after the tasks end and the reference to task stays
                                 // valid.
                                 std::vector<std::jthread> running;
                                 for (size_t thread = 0; thread < 3; ++thread) {
                                   running.emplace_back(task, thread);
                                 }
                               }};
  const E3DSurfaceAttribute opaque;
  Stage stage;
  const auto make_list = [&] {
    std::vector<OXN_PRIMITIVE*> list;
    for (const float x : {-8.0F, -2.0F, 3.0F, 9.0F}) {
      list.push_back(stage.Make(Ball({x, x / 2, 30 + x}, 6).With(opaque)));
    }
    list.push_back(list[1]);  // Shown twice, and sorted once at a time.
    return list;
  };
  // Two separate sets are needed because sorting changes the faces inside the primitives.
  std::vector<OXN_PRIMITIVE*> alone = make_list();
  std::vector<OXN_PRIMITIVE*> lent = make_list();
  stage.context.SortPrimitives(alone, kSortOpaque);
  stage.context.SortPrimitives(lent, kSortOpaque, threads);
  for (size_t i = 0; i < alone.size(); ++i) {
    EXPECT_TRUE(std::ranges::equal(alone[i]->faces, lent[i]->faces)) << i;
  }
}

TEST(Primitives, BoundsCoverAMeshThatReachesBehindTheEye) {
  Stage stage;
  const E3DSurfaceAttribute surface;
  OXN_PRIMITIVE* const floor = stage.Make(Sheet({1, 1, 50}, {5, 0, 0}, {0, 0, -60}).With(surface));
  // Near the eye the floor's projection grows without limit, so the bounds have to reach the lower
  // right corner and not stop at the projected vertices.
  EXPECT_TRUE(stage.context.GetPrimitiveBounds({&floor, 1}).Contains(Rect{33, 33, 63, 63}));
}

}  // namespace
}  // namespace pimora
