/*
 * Draws small scenes in software and checks the pixels that come out. Most tests go through
 * Draw(), which takes a scene through a new renderer and returns its colours, and compare two such
 * pictures with CountDifferences(). One picture is held against Mesa's, others against the same
 * scene drawn with other threads, bands or build modes. The remaining tests drive the renderer or
 * a sprite step by step to look at worker threads, shadows, polygon lists and redrawing.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "3d/render/render_sprite.h"
#include "sprite/core/sprite_server.h"
#include "support/ball_scene.h"
#include "support/printers.h"

namespace pimora {
namespace {

using test::BallScene;

std::vector<Pixel> PixelsOf(const PIXImageBuffer& image) {
  std::vector<Pixel> pixels;
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) pixels.push_back(GetImagePixel(image, x, y));
  }
  return pixels;
}

// The largest difference in one channel counts, not the sum, and alpha is left out.
int ColorDistance(Pixel a, Pixel b) {
  return std::max({std::abs(BlueOf(a) - BlueOf(b)), std::abs(GreenOf(a) - GreenOf(b)),
                   std::abs(RedOf(a) - RedOf(b))});
}

// Goes by the length of a, so b must have at least as many pixels. A distance equal to the
// tolerance still passes.
size_t CountDifferences(const std::vector<Pixel>& a, const std::vector<Pixel>& b, int tolerance) {
  size_t count = 0;
  for (size_t i = 0; i < a.size(); ++i) count += ColorDistance(a[i], b[i]) > tolerance;
  return count;
}

// The colours are copied out, so a later call may draw over the same scene. The depths stay in
// scene.depth until then.
std::vector<Pixel> Draw(BallScene& scene, uint32_t thread_mode, int32_t band_height = 0,
                        bool asynchronous = false) {
  E3DRenderPolygon renderer;
  EXPECT_OK(scene.Attach(renderer, thread_mode));
  EXPECT_OK(scene.Build(renderer, asynchronous));
  EXPECT_OK(scene.Clear());
  EXPECT_OK(renderer.RenderFrame(nullptr, false, band_height));
  return PixelsOf(*scene.color);
}

#ifndef PIMORA_SANITIZED  // Mesa never frees its shader compiler.
// Both draw the scene, and agree on all but a few pixels along edges.
void ExpectMesaPicture(BallScene& scene) {
  const std::vector<Pixel> colors = Draw(scene, kRenderOnOneThread);
  const std::vector<Pixel> depths = PixelsOf(*scene.depth);
  test::MesaRenderer mesa(scene);
  mesa.Draw();

  size_t covered = 0;
  size_t wrong_depths = 0;
  for (size_t i = 0; const float expected : mesa.Depths()) {
    // The depth image holds the bits of floats in its pixels. Whatever lies at or beyond kFar
    // counts as background, so both renderers give empty pixels the same depth.
    const float depth = std::min(std::bit_cast<float>(depths[i++]), test::MesaRenderer::kFar);
    covered += depth < test::MesaRenderer::kFar;
    wrong_depths += std::abs(depth - expected) > 0.01F * expected;
  }
  // Guards against two empty pictures agreeing. Of 64000 pixels more than 32000 must be covered;
  // with 40000 covered, fewer than 800 may differ, in depth by over one percent or in colour by
  // over 12.
  EXPECT_GT(covered, colors.size() / 2);
  EXPECT_LT(wrong_depths, covered / 50);
  EXPECT_LT(CountDifferences(colors, mesa.Colors(), 12), covered / 50);
}

TEST(Renderer, AgreesWithMesaAwayFromEdges) {
  for (const bool through_near_plane : {false, true}) {
    SCOPED_TRACE(through_near_plane);
    BallScene scene({320, 200}, {3, 2});
    // A ball that the near plane cuts open, so that its inside shows.
    if (through_near_plane) scene.root.GetSubJoints()[0]->local_position = {-0.5, -0.3, 1.5};
    ExpectMesaPicture(scene);
  }
}
#endif

TEST(RendererThreads, StripsBandsAndBatchesGiveOnePicture) {
  BallScene scene({200, 150}, {3, 2});
  scene.root.GetSubJoints()[1]->ClearModels();
  scene.root.GetSubJoints()[1]->AddModel(&scene.models[0]);  // Two jobs for one model.
  const std::vector<Pixel> expected = Draw(scene, kRenderOnOneThread);
  // An all-zero picture stands for an empty one. Over 10000 of the 30000 pixels must differ from
  // it, or the comparisons below would prove little.
  ASSERT_GT(CountDifferences(expected, std::vector<Pixel>(expected.size()), 20), 10000U);

  EXPECT_EQ(CountDifferences(expected, Draw(scene, kRenderOnTwoThreads), 5), 0U);
  EXPECT_EQ(CountDifferences(expected, Draw(scene, kRenderOnAllProcessors), 5), 0U);
  // A height of 7 divides neither the 150 lines nor half of them, so the bands cannot all be full.
  EXPECT_EQ(CountDifferences(expected, Draw(scene, kRenderOnTwoThreads, 7), 5), 0U);
  EXPECT_EQ(CountDifferences(expected, Draw(scene, kRenderOnAllProcessors, 0, true), 5), 0U);
}

// Each part adds the height of its clip to lines, which is atomic because the parts run on
// different threads. The 101 lines cannot be halved evenly, so a line lost or drawn twice at the
// seam changes the sum.
TEST(RendererThreads, PartsMeetBeforeFinishingAndFaultsReachTheCaller) {
  struct Probe : E3DRenderPolygon {
    void RenderPart(OXN_RENDER_CONTEXT& context, size_t part) override {
      EXPECT_EQ(GetWorkerIndex(), static_cast<int32_t>(part));
      EXPECT_EQ(GetWorkerContext(), &context);
      // Thrown on a worker's thread, yet RenderFrame() below has to throw it to its caller.
      if (faulty && part == 1) throw std::bad_alloc();
      lines += context.GetClip().Height();
    }
    void FinishPart(OXN_RENDER_CONTEXT&, size_t) override {
      // Once the wait is over, all parts have added their lines. After a fault the sum may be
      // short, so it is not checked then.
      EXPECT_OK(WaitWorkers(-1));
      EXPECT_TRUE(faulty || lines == 101);
    }
    bool faulty = true;
    std::atomic<int32_t> lines = 0;
  } renderer;
  const BallScene scene({200, 101}, {1, 1});
  // No context is attached yet, so this must return an error and not start drawing.
  EXPECT_EQ(renderer.RenderFrame(), zamErrGeneral);
  ASSERT_OK(scene.Attach(renderer, kRenderOnTwoThreads));
  EXPECT_THROW(renderer.RenderFrame().Ignore(), std::bad_alloc);

  renderer.faulty = false;
  for (const int32_t band_height : {0, 8}) {
    // Otherwise the sum would run on from the frame before, to 202 in the second round.
    renderer.lines = 0;
    ASSERT_OK(renderer.RenderFrame(nullptr, false, band_height));
    EXPECT_EQ(renderer.lines, 101);
  }
}

TEST(RendererThreads, TracedFrameCastsAShadow) {
  BallScene scene({64, 64}, {1, 1});
  scene.root.GetSubJoints()[0]->local_position = {0, 0, 8};
  E3DPolygonModel wall;
  constexpr E3DVertex kCorners[] = {{-9, -9, 10}, {-9, 9, 10}, {9, -9, 10}, {9, 9, 10}};
  // Two faces of a strip share an edge, so four corners are enough.
  wall.AddStripMesh(2, kMeshComputeNormals, {kCorners},
                    &wall.AddSurface(kShadingLit, {0, kColorMask}, {.diffusion = 256}));
  scene.root.AddModel(&wall);

  E3DRenderPolygon renderer;
  ASSERT_OK(scene.Attach(renderer, kRenderOnTwoThreads));
  OXN_RENDER_CONTEXT& context = *renderer.GetRenderContext();
  ASSERT_OK(context.SetTraceParameters({kTraceShadows | kTraceReflection, 1000, 1000, 2}));
  context.SetRenderFlags(kRenderShadows);
  renderer.EnableTracing(true);
  ASSERT_OK(scene.Build(renderer));
  ASSERT_OK(renderer.RenderFrame(nullptr, true));

  // The ray through the ball's centre meets the wall at (1.5, 1.875).
  EXPECT_LT(GreenOf(GetImagePixel(*scene.color, 42, 44)), 20);
  // This pixel mirrors the one above about the centre (32, 32), 10 left and 12 up instead of 10
  // right and 12 down. Its brightness shows that the wall is lit outside the shadow.
  EXPECT_GT(GreenOf(GetImagePixel(*scene.color, 22, 20)), 140);
}

// The first list is built, then the scene is turned and emptied while the second buffer is
// selected. Drawing the first list must still give the old picture, so it may depend neither on
// the models, the scene's texture reference nor the other list.
TEST(Renderer, AListOutlivesItsModelsAndTheOtherBuffer) {
  BallScene scene({96, 64}, {2, 1});
  const std::vector<Pixel> expected = Draw(scene, kRenderOnOneThread);
  E3DRenderPolygon renderer;
  EXPECT_EQ(renderer.AddModel(scene.root), zamErrGeneral);
  ASSERT_OK(scene.Attach(renderer, kRenderOnOneThread));
  ASSERT_OK(scene.Build(renderer));

  renderer.SelectBuffer(1);
  ASSERT_OK(renderer.AddModel(scene.root, nullptr, 0, true, kShadingTextured));
  EXPECT_TRUE(renderer.GetPolygons().empty());
  // Turned only after the first list was built, so drawing the wrong buffer would show.
  scene.root.RotateZ(90);
  ASSERT_OK(scene.Build(renderer));
  EXPECT_EQ(renderer.GetPolygons().size(), 2U);

  scene.models.clear();
  scene.texture = nullptr;
  ASSERT_OK(scene.Build(renderer));
  EXPECT_TRUE(renderer.GetPolygons().empty());

  renderer.SelectBuffer(0);
  ASSERT_OK(scene.Clear());
  ASSERT_OK(renderer.RenderFrame());
  EXPECT_EQ(PixelsOf(*scene.color), expected);
}

TEST(RenderSprite, ShowsImageModelsInItsParentUnderItsOwnLights) {
  const ImageRef image = CreateImageBuffer(kImageRgb, 16, 16, 32);
  ASSERT_OK(FillImageBuffer(*image, 0x00FF00));
  E3DPolygonModel plane;
  const E3DSurfaceAttribute lit = {
      .nShadingFlags = kShadingTextured | kShadingLit | kShadingPerPixel,
      .rgbColorMul = kColorMask,
      .nDiffusion = 256};
  plane.CreateImagePlane(image.get(), nullptr, nullptr, &lit);
  E3DPolygonModel billboard;
  const Rect half = {0, 0, 7, 7};
  billboard.CreateImageSprite(image.get(), &half);
  E3DModelJoint root(&plane);
  root.AddSubJoint(std::make_unique<E3DModelJoint>(&billboard)).local_position = {20, 0, 0};

  ESpriteServer parent;
  ASSERT_NE(parent.CreateImage(kImageRgb, 64, 64, 32), nullptr);
  parent.CreateZBuffer();
  // The centre is (32, 32) and the screen distance 100. With the eye 100 before the origin, one
  // unit there is one pixel, and the billboard at x = 20 lands at 32 + 20 = 52.
  parent.SetScreenPosition({32, 32, 100});
  E3DRenderSprite sprite;
  ASSERT_OK(sprite.Initialize(parent.GetImage(), nullptr, parent.GetZBuffer().GetImage(),
                              parent.GetScreenPosition()));
  parent.AddSprite(0, &sprite);
  sprite.SetVisible(true);
  sprite.GetCamera().SetEye({0, 0, -100});
  sprite.GetCamera().TransformAsRoot();
  const E3DLightEntry light = {kLightDirectional, kColorMask, 0.5F, 0, {0, 0, 1}};
  ASSERT_OK(sprite.SetLights({&light, 1}));
  ASSERT_OK(sprite.AddModel(root));
  ASSERT_OK(sprite.SetContextView());
  parent.Update();

  EXPECT_TRUE(sprite.GetRectangle().Contains(Rect{25, 25, 55, 39}));
  EXPECT_FALSE(sprite.GetRectangle().Contains(Point{10, 10}));
  // The plane is lit at half strength, 255 * 0.5 or about 127. The billboard was given no lit
  // surface and keeps its full 255.
  EXPECT_NEAR(GreenOf(GetImagePixel(*parent.GetImage(), 32, 32)), 127, 4);
  EXPECT_EQ(GreenOf(GetImagePixel(*parent.GetImage(), 52, 32)), 255);

  // With the polygons gone, the next update has to wipe what the sprite drew before.
  ASSERT_OK(sprite.FlushAllPolygon());
  ASSERT_OK(sprite.SetContextView());
  parent.Update();
  EXPECT_EQ(GreenOf(GetImagePixel(*parent.GetImage(), 32, 32)), 0);
}

}  // namespace
}  // namespace pimora
