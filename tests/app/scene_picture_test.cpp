// A scene that a script builds from a model file, beside the same scene drawn by Mesa. The script
// cannot read its depth buffer, so only the pictures are compared.

#include <gtest/gtest.h>

#include "base/io/raw_file.h"
#include "image/holder/media_loader.h"
#include "support/ball_scene.h"
#include "support/engine_sandbox.h"
#include "support/printers.h"

namespace pimora::test {
namespace {

#ifndef PIMORA_SANITIZED  // Mesa never frees its shader compiler.
TEST(ScriptScene, AgreesWithMesaAwayFromEdges) {
  BallScene scene({320, 200}, {3, 2});
  for (const auto& joint : scene.root.GetSubJoints()) joint->TransformAsRoot();
  MesaRenderer mesa(scene);
  mesa.Draw();

  EngineSandbox sandbox;
  // A file keeps only the textures that have a name.
  auto texture = std::make_unique<PIXImage>();
  texture->AttachImage(scene.texture.get());
  scene.models[0].GetTextures().Insert(u"checks", std::move(texture));
  ASSERT_OK(scene.models[0].WriteModelFile(
      *OpenRawFile(sandbox.WidePath("ball.model"), kFileCreate | kFileWrite)));
  // The joints stand where BallScene puts them, and are turned as much.
  const EngineRun run = sandbox.RunSource(R"(
Option loose type
Include "host.vdh"
Include "testing.vdh"

Function void main()
  Sprite stage
  stage.CreateSprite(FormatRgb, 320, 200)
  stage.SetBackColor(0, false)
  stage.CreateZBuffer()
  stage.SetScreenPosition(160, 100, 320)
  RenderSprite view
  Print(view.Initialize(stage, 0, 4000000H, 64, 1))
  view.SetViewPoint(Vector(0, 0, 0), Vector(0, 0, 1))
  LightEntry sun
  sun.nLightType := LightDirectional
  sun.rgbColor := 0FFFFFFH
  sun.rBrightness := 1
  sun.vecLight := Vector(0.48, 0.6, 0.64)
  Print(view.SetLightEntries({sun}))

  PolygonModel ball
  Print(ball.LoadModel("ball.model"))
  ModelJoint root
  For i := 0 While i < 6
    ModelJoint& joint := root[root.AddSubJoint()]
    joint.AddModelRef(ball)
    joint.Position() := Vector(1.7 * (i % 3 - 1), 1.7 * (i / 3 - 0.5), 5.4 + 0.3 * (i % 3))
    joint.RevolveOnY(40 * i)
  Next
  view.AttachRootJoint(root)
  Print(view.UpdateRendering())
  stage.Refresh()
  File file
  file.Open("shot.bmp", FileCreate | FileWrite)
  Print(file.SaveThumbnailImage(stage))
EndFunc
)");
  ASSERT_EQ(run.errors, "");
  ASSERT_EQ(run.output, "0\n0\n0\n0\n0\n");

  PIXMediaLoader shot;
  ASSERT_OK(shot.LoadImageFile(sandbox.WidePath("shot.bmp"), kImageRgb, 32));
  const PIXImageBuffer& picture = *shot.GetFrameImage(0);
  ASSERT_EQ(picture.Dimensions(), scene.size);
  const std::vector<float> depths = mesa.Depths();
  size_t covered = 0;
  size_t wrong_colors = 0;
  for (int32_t y = 0; y < scene.size.height; ++y) {
    for (int32_t x = 0; x < scene.size.width; ++x) {
      const size_t i = static_cast<size_t>(y) * scene.size.width + x;
      const Pixel color = GetImagePixel(picture, x, y) & kColorMask;
      const Pixel expected = mesa.Colors()[i] & kColorMask;
      covered += depths[i] < MesaRenderer::kFar;
      const int distance = std::max({std::abs(BlueOf(color) - BlueOf(expected)),
                                     std::abs(GreenOf(color) - GreenOf(expected)),
                                     std::abs(RedOf(color) - RedOf(expected))});
      wrong_colors += distance > 12;
    }
  }
  EXPECT_GT(covered, picture.Dimensions().width * picture.Dimensions().height / 2);
  EXPECT_LT(wrong_colors, covered / 50);
}
#endif

}  // namespace
}  // namespace pimora::test
