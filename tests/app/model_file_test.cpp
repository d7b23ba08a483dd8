// A script with a model file, which only C++ can write.

#include <gtest/gtest.h>

#include "3d/bone/bone_joint.h"
#include "base/io/raw_file.h"
#include "support/engine_sandbox.h"
#include "support/printers.h"

namespace pimora::test {
namespace {

// Red, 8 long and along X, with its elbow in the middle.
void WriteArm(const std::u16string& path) {
  E3DBonePolygonModel arm;
  const E3DVertex points[] = {{0, -2, 0}, {4, -2, 0}, {8, -2, 0}, {0, 2, 0}, {4, 2, 0}, {8, 2, 0}};
  arm.AddGridMesh(2, 1, kMeshComputeNormals, {points}, &arm.AddSurface(0, {0, 0xFF0000}, {}));

  E3DBoneJoint& upper = arm.AddBone(std::make_unique<E3DBoneJoint>(u"upper"));
  std::ranges::fill(upper.SetVertexRange(0, 6), 1.0F);
  auto lower = std::make_unique<E3DBoneJoint>(u"lower", E3DVector(4, 0, 0));
  const std::span<float> weights = lower->SetVertexRange(0, 6);
  weights[2] = weights[5] = 1;
  upper.AddSubJoint(std::move(lower));

  ASSERT_OK(arm.SaveModelFile(*OpenRawFile(path, kFileCreate | kFileWrite)));
}

TEST(ScriptModel, BonesBendAnArm) {
  EngineSandbox sandbox;
  sandbox.CopyFromSource("tests/scripts/scenes");
  WriteArm(sandbox.WidePath("arm.model"));
  const EngineRun run = sandbox.RunSource(R"(
Include "scenes.vdh"
Sprite stage
RenderSprite scene
ModelJoint root
PolygonModel arm

Function void Show()
  arm.TransformAccordingAsBone()
  scene.UpdateRendering()
  PrintStage(stage)
EndFunc

Function void main()
  SetStage(stage, scene)
  scene.AttachRootJoint(root)
  root.AddModelRef(arm)
  Print(arm.LoadModel("arm.model"))
  Show()
  Reference lower := arm.FindBoneAs("lower")
  lower.RevolveOnY(-60)
  Show()
  arm.FindBoneAs("upper").Position().x := 3
  Show()
  arm.DeleteModel()
  Show()
EndFunc
)");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output, "0\nRRRRRRRRR...\nRRRRRRR.....\n...RRRRRRR..\n............\n");
}

}  // namespace
}  // namespace pimora::test
