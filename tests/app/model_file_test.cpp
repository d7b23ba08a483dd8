// A script with a model file, which only C++ can write.

#include <gtest/gtest.h>

#include <cstring>

#include "3d/bone/bone_joint.h"
#include "base/io/memory_file.h"
#include "base/io/raw_file.h"
#include "codec/container/container_file.h"
#include "support/engine_sandbox.h"
#include "support/printers.h"

namespace pimora::test {
namespace {

// Red, 8 long and along X, with its elbow in the middle.
void WriteArm(ZAMFileObject& file) {
  E3DBonePolygonModel arm;
  const E3DVertex points[] = {{0, -2, 0}, {4, -2, 0}, {8, -2, 0}, {0, 2, 0}, {4, 2, 0}, {8, 2, 0}};
  // Two cells by one take (2 + 1) * (1 + 1) = 6 points, given row by row: vertices 0 to 2 have y =
  // -2, and 3 to 5 have y = 2.
  arm.AddGridMesh(2, 1, kMeshComputeNormals, {points}, &arm.AddSurface(0, {0, 0xFF0000}, {}));

  E3DBoneJoint& upper = arm.AddBone(std::make_unique<E3DBoneJoint>(u"upper"));
  std::ranges::fill(upper.SetVertexRange(0, 6), 1.0F);
  auto lower = std::make_unique<E3DBoneJoint>(u"lower", E3DVector(4, 0, 0));
  const std::span<float> weights = lower->SetVertexRange(0, 6);
  // Vertices 2 and 5 are the tip, at x = 8. The pair at x = 4 lies on the joint's own axis, so a
  // turn about Y leaves it in place.
  weights[2] = weights[5] = 1;
  upper.AddSubJoint(std::move(lower));

  ASSERT_OK(arm.SaveModelFile(file));
}

void WriteArm(const std::u16string& path) {
  WriteArm(*OpenRawFile(path, kFileCreate | kFileWrite));
}

// The arm, with the length of its last record promising more than the file holds.
void WriteArmWithOverlongEnd(const std::u16string& path) {
  EMemoryFile memory;
  WriteArm(memory);
  std::vector<uint8_t> bytes(memory.GetBytes().begin(), memory.GetBytes().end());

  size_t last = UXCFileHeader::kSize;
  uint64_t length = 0;
  // Each step skips a record header and the length it gives, which is kept in the header's last
  // eight bytes. When no further header fits, last and length describe the final record.
  for (size_t next = last; next + UXCRecordHeader::kSize <= bytes.size();
       next += UXCRecordHeader::kSize + length) {
    last = next;
    std::memcpy(&length, &bytes[next + UXCRecordHeader::kSize - sizeof length], sizeof length);
  }
  const uint64_t overlong = length + 100;
  // The length changes but the size of the file does not: a last record of 40 bytes would now
  // claim 140.
  std::memcpy(&bytes[last + UXCRecordHeader::kSize - sizeof overlong], &overlong, sizeof overlong);
  ASSERT_EQ(OpenRawFile(path, kFileCreate | kFileWrite)->Write(bytes.data(), bytes.size()),
            bytes.size());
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
  // Straight, the arm covers columns 0 to 8. Turned by 60 degrees, the forearm of 4 spans 4 * cos
  // 60° = 2, so the arm ends at column 6. Moving the upper bone by 3 shifts those seven columns
  // and keeps the bend; after DeleteModel nothing is drawn.
  EXPECT_EQ(run.output, "0\nRRRRRRRRR...\nRRRRRRR.....\n...RRRRRRR..\n............\n");
}

// A record cut short is as long as what is there, and all of the arm is there.
TEST(ScriptModel, ALastRecordLongerThanTheFileStillLoads) {
  EngineSandbox sandbox;
  sandbox.CopyFromSource("tests/scripts/scenes");
  WriteArmWithOverlongEnd(sandbox.WidePath("arm.model"));
  const EngineRun run = sandbox.RunSource(R"(
Include "scenes.vdh"

Function void main()
  Sprite stage
  RenderSprite scene
  ModelJoint root
  PolygonModel arm
  SetStage(stage, scene)
  scene.AttachRootJoint(root)
  root.AddModelRef(arm)
  Print(arm.LoadModel("arm.model"))
  arm.FindBoneAs("lower").RevolveOnY(-60)
  arm.TransformAccordingAsBone()
  scene.UpdateRendering()
  PrintStage(stage)
EndFunc
)");
  EXPECT_EQ(run.errors, "");
  // Seven columns, not nine: the bend shows that the bones were loaded as well as the mesh.
  EXPECT_EQ(run.output, "0\nRRRRRRR.....\n");
}

}  // namespace
}  // namespace pimora::test
