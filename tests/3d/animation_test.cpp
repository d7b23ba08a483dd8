// Everything that moves vertices: meshes, joints, the camera, bones, poses and cloth.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "3d/bone/bone_joint.h"
#include "3d/bone/pose_animation.h"
#include "3d/cloth/cloth_morph.h"
#include "3d/joint/view_angle_curve.h"
#include "3d/joint/view_point_joint.h"
#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "platform/threads/clock.h"
#include "support/printers.h"

namespace pimora {
namespace {

template <class Vector>
testing::AssertionResult IsAt(const Vector& actual, const E3DRealVector& expected,
                              double tolerance = 1e-4) {
  if (GetVectorLength(E3DRealVector(actual.x, actual.y, actual.z) - expected) <= tolerance) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "at " << actual.x << ", " << actual.y << ", " << actual.z;
}

E3DBoneJoint& Weigh(E3DBoneJoint& bone, uint32_t first, std::vector<float> weights) {
  const auto count = static_cast<uint32_t>(weights.size());
  std::ranges::copy(weights, bone.SetVertexRange(first, count).begin());
  return bone;
}

// A flat sheet, 2 wide and 4 long, of 3 x 5 vertices.
ModelPrimitive* AddSheet(E3DPolygonModel& model, E3DVector corner = {}) {
  std::vector<E3DVertex> points;
  for (int i = 0; i < 15; ++i)
    points.emplace_back(corner + E3DVector(E3DRealVector(i % 3, 0, i / 3)));
  return model.AddGridMesh(2, 4, kMeshComputeNormals, {points}, nullptr);
}

TEST(Mesh, GridsHaveTheirCountsAndSurviveTheBindPose) {
  const struct {
    uint32_t flags;
    size_t vertices;
    size_t triangles;
  } cases[] = {{0, 20, 24},
               {kGridWrapColumns, 20, 30},
               {kGridWrapColumns | kGridWrapRows, 20, 40},
               {kGridClosedTop, 16, 20},
               {kGridWrapColumns | kGridClosedTop | kGridClosedBottom, 12, 20}};
  E3DBonePolygonModel model;
  for (const auto& [flags, vertices, triangles] : cases) {
    const auto& mesh = std::get<ModelMesh>(model.AddGridMesh(4, 3, flags, {}, nullptr)->shape);
    size_t faces = 0;
    ForEachFace(mesh.faces, vertices, [&](auto) { ++faces; });
    EXPECT_EQ(mesh.VertexCount(), vertices);
    EXPECT_EQ(faces, triangles);
  }
  EXPECT_EQ(model.AddGridMesh(-1, 3, 0, {}, nullptr), nullptr);
  EXPECT_EQ(model.AddStripMesh(0, 0, {}, nullptr), nullptr);

  AddSheet(model);
  model.TransformBones();
  EXPECT_TRUE(IsAt(model.SourceVertices().back(), {2, 0, 4}));
  EXPECT_TRUE(IsAt(model.SourceNormals().back(), {0, 1, 0}));

  const ImageRef image = CreateImageBuffer(kImageRgb, 64, 32, 32);
  model.CreateImagePlane(image.get());
  model.Transform({}, {0, 0, 5});
  model.CommitVertices(0, 4);  // Reaches the end, and so does nothing.
  model.CommitVertices(0, 1);
  model.TransformBones();
  EXPECT_TRUE(IsAt(model.SourceVertices()[0], {-31.5, -15.5, 5}));
  EXPECT_TRUE(IsAt(model.SourceVertices()[2], {31.5, 15.5, 0}));
}

TEST(Joint, ChainsEndInCameraSpace) {
  E3DViewPointJoint camera;  // Looks along +X, so that +Z is to its left; then rolls.
  camera.SetEye({-10, 0, 0});
  camera.SetTarget({0, 0, 0});
  camera.SetRoll(90);
  camera.TransformAsRoot();
  E3DPolygonModel model;
  AddSheet(model);
  E3DModelJoint root;
  root.RotateX(90);  // (x, y, z) goes to (x, z, -y).
  root.local_position = {1, 0, 0};
  E3DModelJoint& arm = root.AddSubJoint(std::make_unique<E3DModelJoint>(&model));
  arm.RotateZ(90);
  arm.local_position = {0, 2, 5};

  root.TransformAsRoot();
  root.TransformByParent(camera);
  arm.TransformAsRoot();
  arm.TransformByParent(root);
  arm.TransformModel(model);
  // (1, 0, 0), then (0, 3, 5), then (1, 5, -3), then (3, 5, 11) before the roll.
  EXPECT_TRUE(IsAt(model.TransformedVertices()[1], {-5, 3, 11}));
}

TEST(Joint, CanBeCopiedFromItsOwnDescendant) {
  auto model = std::make_unique<E3DPolygonModel>();
  E3DModelJoint root;
  E3DModelJoint& child = root.AddSubJoint(std::make_unique<E3DModelJoint>());
  child.AddSubJoint(std::make_unique<E3DModelJoint>(model.get())).RotateX(10);
  root.Copy(child);
  root.Copy(root);

  ASSERT_EQ(root.GetSubJoints().size(), 1U);
  const E3DModelJoint& copy = *root.GetSubJoints()[0];
  EXPECT_EQ(copy.GetParentJoint(), &root);
  EXPECT_EQ(copy.local_matrix, E3DRealMatrix());
  EXPECT_EQ(copy.GetModels()[0].get(), model.get());
  model.reset();
  EXPECT_EQ(copy.GetModels()[0].get(), nullptr);
}

TEST(Joint, ACopyKeepsTheOrderOfEveryBranch) {
  E3DPolygonModel models[4];
  E3DModelJoint source;
  E3DModelJoint& first = source.AddSubJoint(std::make_unique<E3DModelJoint>(&models[0]));
  first.AddSubJoint(std::make_unique<E3DModelJoint>(&models[1]));
  first.AddSubJoint(std::make_unique<E3DModelJoint>(&models[2]));
  source.AddSubJoint(std::make_unique<E3DModelJoint>(&models[3]));

  E3DModelJoint copy;
  copy.Copy(source);
  ASSERT_EQ(copy.GetSubJoints().size(), 2U);
  const E3DModelJoint& copied_first = *copy.GetSubJoints()[0];
  ASSERT_EQ(copied_first.GetSubJoints().size(), 2U);
  EXPECT_EQ(copied_first.GetModels()[0].get(), &models[0]);
  EXPECT_EQ(copied_first.GetSubJoints()[0]->GetModels()[0].get(), &models[1]);
  EXPECT_EQ(copied_first.GetSubJoints()[1]->GetModels()[0].get(), &models[2]);
  EXPECT_EQ(copied_first.GetSubJoints()[1]->GetParentJoint(), &copied_first);
  EXPECT_EQ(copy.GetSubJoints()[1]->GetModels()[0].get(), &models[3]);
}

TEST(ViewCurve, SwingsTheShortWayAndOverThePole) {
  E3DViewAngleCurve curve;
  curve.SetKey(0, {-3, 0, 4}, {}, 0);
  curve.SetKey(1, {3, 2, 4}, {}, 90);
  EXPECT_TRUE(IsAt(curve.Evaluate(0.5, 0).eye, {0, 1, 5}));
  EXPECT_TRUE(IsAt(curve.Evaluate(0.5, kViewCurveStraightEye).eye, {0, 1, 4}));
  EXPECT_TRUE(IsAt(curve.Evaluate(0.5, kViewCurveStraightEye).direction, {0, -1, -5}));
  EXPECT_EQ(curve.Evaluate(0.5, 0).roll, 45);

  curve.SetKey(0, {0, -2, 0}, {}, 0);
  curve.SetKey(1, {0, 4, 0}, {}, 0);
  E3DViewPointJoint camera;
  curve.Apply(camera, 0.5, 0);
  EXPECT_TRUE(IsAt(camera.GetEye(), {0, 0, 3}));
  EXPECT_TRUE(IsAt(camera.GetWorldPosition(), {0, 0, 3}));
}

TEST(Bones, ChildrenDeformFirstAndNothingBuildsUp) {
  E3DBonePolygonModel model;
  AddSheet(model);
  E3DBoneJoint& upper =
      Weigh(model.AddBone(std::make_unique<E3DBoneJoint>(u"upper")), 1, {0.5F, 0.9998F, 0});
  auto lower = std::make_unique<E3DBoneJoint>(u"lower", E3DVector(1, 0, 0));
  Weigh(*lower, 2, {1}).RotateZ(90);
  upper.AddSubJoint(std::move(lower));
  upper.RotateZ(90);
  upper.local_position = {0, 0, 2};

  for (int round = 0; round < 2; ++round) {
    model.TransformBones();
    EXPECT_TRUE(IsAt(model.SourceVertices()[1], {0.5, 0.5, 1}));
    EXPECT_TRUE(IsAt(model.SourceVertices()[2], {-1, 1, 2}));
    EXPECT_TRUE(IsAt(model.SourceVertices()[3], {0, 0, 1}));
  }
}

TEST(PoseAnimation, PassesThroughEachPoseOnTime) {
  E3DBonePolygonModel model;
  E3DBoneJoint& bone = model.AddBone(std::make_unique<E3DBoneJoint>(u"arm"));
  const float half = std::numbers::sqrt2_v<float> / 2;
  model.GetPoses().Insert(u"up", E3DPose{{u"arm", false, EVector4{half, 0, 0, half}, {6, 0, 0}}});
  model.GetPoses().Insert(u"out", E3DPose{{u"arm", false, {}, {6, 6, 0}}});
  model.GetPoses().Insert(u"idle", E3DPose{{u"arm", true}, {u"tail"}});

  E3DPoseAnimation written;
  written.keys = {{u"up", 1, 1, 100},
                  {u"missing", 1, 1, 999},
                  {u"idle", 1, 1, 200},
                  {u"out", 1, 1, 100},
                  {u"up", 1, 1, 50}};
  std::vector<uint8_t> bytes;
  BinaryWriter out(bytes);
  ASSERT_OK(written.WriteKeys(out));
  E3DPoseAnimation animation;
  BinaryReader in(bytes);
  ASSERT_OK(animation.ReadKeys(in));
  animation.BuildTracks(model);

  // Half way through the second segment: (6, 0), (7, 1), (7, 3), (6, 6).
  for (const auto& [time, position] : {std::pair{100, E3DRealVector(6, 0, 0)},
                                       {250, {6.75, 2.25, 0}},
                                       {400, {6, 6, 0}},
                                       {9999, {6, 0, 0}}}) {
    animation.Evaluate(time);
    EXPECT_TRUE(IsAt(bone.local_position, position)) << time;
  }
  EXPECT_TRUE(IsAt(bone.local_matrix * E3DRealVector(1, 0, 0), {0, 1, 0}));

  animation.keys = {{u"out", 1, 1, 0}};
  animation.BuildTracks(model);
  animation.Evaluate(0);
  EXPECT_TRUE(IsAt(bone.local_position, {6, 6, 0}));
}

struct Cloth : testing::Test {
  static constexpr ClothMaterial kLoose = {
      .looseness = 1, .stretch = 0.25F, .velocity_gain = 1, .mass = 1};

  Cloth() { AddSheet(model); }

  void Run(int steps) {
    for (int i = 0; i < steps; ++i) {
      model.TransformBones();
      model.StepClothMorphs(step);
    }
  }
  E3DVector Hem() { return model.SourceVertices()[13]; }

  platform::ManualClock clock;
  E3DBonePolygonModel model;
  E3DBoneJoint& bone = Weigh(model.AddBone(std::make_unique<E3DBoneJoint>(u"rail")), 0, {1, 1, 1});
  E3DClothStepParameters step = {.acceleration = {0, 10, 0}, .time_step = 0.05F};
};

TEST_F(Cloth, HangsFromItsPinsAndCarriesWhatIsStitchedToIt) {
  AddSheet(model, {0, 0, 4});
  model.GetClothMorphs().AddMorph(
      u"rail",
      {{.material = kLoose},
       {.kind = kClothStitched, .primitive_index = 1, .distance = 0.1F, .material = kLoose}});
  model.GetClothMorphs().AddMorph(u"no such bone", {});
  EXPECT_EQ(model.BindClothMorphs(), zamErrGeneral);
  AddSheet(model);  // The arrays move under the simulator.

  Run(3000);
  const E3DVector settled = Hem();
  EXPECT_TRUE(IsAt(model.SourceVertices()[1], {1, 0, 0}));
  EXPECT_TRUE(IsAt(settled, {1, 4, 0}, 0.3));
  EXPECT_TRUE(IsAt(model.SourceVertices()[16], E3DRealVector(settled)));
  EXPECT_GT(model.SourceVertices()[28].y, 7.5F);
  Run(1);
  EXPECT_TRUE(IsAt(Hem(), E3DRealVector(settled), 0.002));

  step.time_step = 0;
  Run(1);
  EXPECT_TRUE(IsAt(Hem(), E3DRealVector(settled), 0.002));
  step.time_step = -1;
  EXPECT_EQ(model.FindClothMorph(u"rail")->Step(step), zamErrGeneral);
}

TEST_F(Cloth, ComesToLieOnAnAttachment) {
  constexpr E3DVertex kFloor[] = {{-20, 1, -20}, {20, 1, -20}, {0, 1, 40}};
  model.AddStripMesh(1, kMeshComputeNormals, {kFloor}, nullptr);
  model.GetClothMorphs().AddMorph(
      u"rail",
      {{.material = kLoose}, {.kind = kClothAttachment, .primitive_index = 1, .distance = 0.25F}});
  ASSERT_OK(model.BindClothMorphs());
  Run(1000);
  EXPECT_NEAR(Hem().y, 0.75, 0.01);
}

TEST_F(Cloth, WithoutLoosenessItFollowsItsBone) {
  Weigh(bone, 0, {0.5F, 0.5F, 0.5F});  // Too weak to pin, until the parent's weights are merged in.
  auto parent = std::make_unique<E3DBoneJoint>();
  bone.SetParentJoint(&Weigh(*parent, 0, {1, 1, 1}));
  model.GetClothMorphs().AddMorph(u"rail", {{}, {.material = {.merged_ancestors = 1}}});
  ASSERT_OK(model.BindClothMorphs());
  EXPECT_EQ(model.FindClothMorph(u"rail")->GetSimulator()->GetMembers().size(), 1U);
  Weigh(bone, 0, {1, 1, 1}).RotateX(90);
  Run(1);
  EXPECT_TRUE(IsAt(Hem(), {1, 4, 0}));
}

TEST(ClothAir, GustsVaryTheWindAndPuffsDriftAndDie) {
  const platform::ManualClock clock;
  ClothAir air;
  const E3DClothStepParameters step = {
      .wind = {2, 0, 0},
      .flags = kClothEmitPuffs,
      .time_step = 0.25F,
      .gust_strength = 0.5F,
      .gust_period = 1,
      .puffs = {.maximum = 5, .rate = 3 * 1024, .lifetime = 0.3F, .sphere_radius = 10}};
  air.BeginStep(step);
  ASSERT_EQ(air.GetPuffs().size(), 3U);
  EXPECT_NEAR(GetVectorLength(air.GetPuffs()[0].position), 10, 1e-4);
  air.EndStep(step);

  // The first draws are 0x4589 and 0xB760: a gust to 1 + 137 / 512 that takes 0.875 periods.
  air.BeginStep(step);
  EXPECT_NEAR(air.GetWind().x, 2 * (1 + 137.0 / 512 * 0.25 / 0.875), 1e-5);
  EXPECT_LE(air.GetPuffs().size(), 5U);
  air.EndStep(step);
  air.EndStep(step);
  EXPECT_TRUE(air.GetPuffs().empty());
}

}  // namespace
}  // namespace pimora
