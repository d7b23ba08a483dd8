// What scripts cannot step or see: clocks, random numbers and damaged saves.

#include <gtest/gtest.h>

#include "base/io/memory_file.h"
#include "host/3d/particles/particle_model.h"
#include "host/3d/render/render_sprite.h"
#include "platform/threads/clock.h"
#include "script/object/value_context.h"
#include "support/printers.h"

namespace pimora {
namespace {

constexpr double kTolerance = 0.002;

template <class T>
testing::AssertionResult IsAt(const BasicVector<T>& actual, const E3DRealVector& expected) {
  if (GetVectorLength(E3DRealVector(actual) - expected) <= kTolerance) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "at " << actual.x << ", " << actual.y << ", " << actual.z;
}

// At an even pace.
E3DVectorArray LineTo(const E3DVector& end) { return {{}, end / 3, end * 2 / 3, end}; }

TEST(ScriptJoint, TheLoopModeFoldsTheClock) {
  const struct {
    int32_t duration;
    int32_t loop_mode;
    uint32_t step;
    std::vector<double> progress;
    bool goes_on;
  } cases[] = {
      {1000, 0, 500, {0.5, 1}, true},
      {1000, 0, 600, {0.6, 1}, false},
      {1000, kJointRepeats, 575, {0.575, 0.15}, true},
      {1000, kJointGoesBackAndForth, 300, {0.3, 0.6, 0.9, 0.8, 0.5, 0.2, 0.1}, true},
      {2'000'000'000, kJointGoesBackAndForth, 1'500'000'000, {0.75, 0.5, 0.25}, true},
      {-1, kJointRepeats, 10, {1}, false},
  };
  for (const auto& [duration, loop_mode, step, progress, goes_on] : cases) {
    RTMModelJoint joint;
    joint.SetBezierCurve(LineTo({1, 0, 0}), std::nullopt, std::nullopt);
    joint.BeginActivation(duration, loop_mode);
    for (const double expected : progress) {
      EXPECT_TRUE(joint.AdvanceActivation(step));
      EXPECT_TRUE(IsAt(joint.GetPosition(), {expected, 0, 0})) << duration << " " << loop_mode;
    }
    EXPECT_EQ(joint.IsActivation(), goes_on);
  }
}

TEST(ScriptJoint, ALoadedOneGoesOnWhereTheSavedOneWas) {
  RTMValueContext context;
  RTMParticleModel saved;
  saved.SetColorMorphing(E3DColorPair{0, 0x804000}, 100);
  saved.SetBezierCurve(LineTo({4, 8, 12}), LineTo({30, 60, 90}), LineTo({2, 3, 4}));
  saved.BeginActivation(256, 0);
  saved.SetParticleParameter({.nDuration = 1000, .vStream = {0, 0, 1000}});
  saved.GenerateParticles(1);
  saved.AdvanceActivation(30);
  EMemoryFile file;
  ASSERT_OK(saved.Save(file, context));

  RTMParticleModel loaded;
  file.LargeSeek(0);
  ASSERT_OK(loaded.Load(file, context));
  ASSERT_OK(loaded.CommitAllReference(context));
  saved.AdvanceActivation(34);
  loaded.AdvanceActivation(34);
  EXPECT_TRUE(IsAt(loaded.GetPosition(), {1, 2, 3}));
  EXPECT_EQ(loaded.local_matrix, saved.local_matrix);
  EXPECT_EQ(loaded.GetAppearance(), (JointAppearance{{0xBFBFBF, 0x201000}, 25}));
  EXPECT_TRUE(loaded.GetSubJoints().empty());
  ASSERT_EQ(loaded.GetParticles().size(), 1u);
  EXPECT_TRUE(IsAt(loaded.GetParticles()[0].shown, {0, 0, 64}));

  // The payload ends with the rate, the parameters and the one particle.
  const std::span<const uint8_t> bytes = file.GetBytes();
  EXPECT_EQ(bytes[bytes.size() - 184 - 4], 1);
  EXPECT_EQ(bytes[bytes.size() - 184 - 4 - 272 + 4], 1000 % 256);
  for (size_t length = 0; length < bytes.size(); ++length) {
    EMemoryFile cut;
    cut.Open(bytes.first(length));
    EXPECT_TRUE(RTMParticleModel().Load(cut, context).Failed()) << length;
  }
}

TEST(ScriptRenderSprite, ALoadedCameraFinishesItsMove) {
  RTMValueContext context;
  RTMRenderSprite saved;
  saved.SetViewPoint({{0, 0, -10}, {0, 0, 0}, 0});
  saved.SetEndOfViewCurve({{10, 0, -10}, {10, 0, 0}, 40}, kViewCurveStraightEye);
  saved.BeginViewAnimation(1000);
  saved.AdvanceTime(300);
  EMemoryFile file;
  ASSERT_OK(saved.Save(file, context));

  RTMRenderSprite loaded;
  file.LargeSeek(0);
  ASSERT_OK(loaded.Load(file, context));
  loaded.AdvanceTime(200);
  EXPECT_TRUE(IsAt(loaded.GetCamera().GetEye(), {5, 0, -10}));
  EXPECT_NEAR(loaded.GetCamera().GetRoll(), 20, kTolerance);
  loaded.AdvanceTime(UINT32_MAX);
  EXPECT_FALSE(loaded.IsViewAnimation());
  loaded.SetViewOnCurve(0);
  EXPECT_TRUE(IsAt(loaded.GetCamera().GetEye(), {10, 0, -10}));
}

// The numbers come from a model of the rules in Python.
TEST(ParticleModel, ASeedDecidesTheWholeSwarm) {
  const platform::ManualClock seed(1234);
  RTMParticleModel model;
  ASSERT_OK(model.SetParticleImageLimit(3));
  model.SetParticleGenerator(15000);
  model.SetParticleParameter({.nDuration = 120,
                              .vGenWidth = {20, 10, 5},
                              .vGenAngle = {1, -2, 3},
                              .rGenAngleRange = 50,
                              .rGenVelocity = 40,
                              .rGenVelocityRange = 60,
                              .rShrink = 0.5,
                              .vRevBaseAxis = {0, 1, 0},
                              .rRevSpeed = 90,
                              .rRevSpeedRange = 30,
                              .vRevRevAxis = {1, 1, 1},
                              .rRevRevRange = 80,
                              .rZoom = 1,
                              .rZoomRange = 1,
                              .pfFlickness = {{{3, 2, 0.5, 0.25}, {1, 1, 0.2, 0.1}}},
                              .vGenSpeed = {5, 0, 1},
                              .rGenSpeedRange = 0.5,
                              .vStream = {-7, 0, 2},
                              .vGravity = {0, 9, 0}});
  EXPECT_FALSE(model.AdvanceParticles(0));
  for (int step = 0; step < 10; ++step) model.AdvanceParticles(16);

  ASSERT_EQ(model.GetParticles().size(), 19u);
  const Particle3D& oldest = model.GetParticles().front();
  EXPECT_EQ(oldest.image, 2u);
  EXPECT_TRUE(IsAt(oldest.shown, {-9.641, 1.625, 9.159}));
  EXPECT_TRUE(IsAt(oldest.axis, {-0.159, 0.969, 0.190}));
  EXPECT_NEAR(oldest.angle, 11.058, kTolerance);
  EXPECT_NEAR(oldest.zoom, 1.648, kTolerance);
  EXPECT_TRUE(IsAt(model.GetParticles().back().velocity, {24.561, -46.219, 56.848}));
}

TEST(ParticleModel, AgeDecidesFadingAndTheEnd) {
  ParticleParam3D param = {
      .nDuration = 1000, .nFadein = 100, .nFadeout = 200, .nFadeTransparency = 256, .rFadeZoom = 3};
  const struct {
    uint32_t age;
    uint32_t transparency;
    double zoom;
  } cases[] = {{0, 256, 1}, {50, 192, 2}, {100, 128, 1}, {800, 128, 1}, {950, 224, 2.5}};
  Particle3D particle;
  particle.zoom = 1;
  for (const auto& [age, transparency, zoom] : cases) {
    particle.age = age;
    const Particle3D::Look look = particle.GetLook(param, 128);
    EXPECT_EQ(look.transparency, transparency) << age;
    EXPECT_NEAR(look.matrix.m[0][0], zoom, kTolerance) << age;
  }

  particle.animation_time = 520;
  EXPECT_FALSE(particle.Survive(param, 500));
  particle.age = 5000;
  EXPECT_TRUE(particle.Survive(param, 600));
  param.nFlags = kParticleLoops;
  EXPECT_FALSE(particle.Survive(param, 600));
  particle.age = 0;
  EXPECT_TRUE(particle.Survive(param, 500));
  EXPECT_EQ(particle.animation_time, 20u);
}

}  // namespace
}  // namespace pimora
