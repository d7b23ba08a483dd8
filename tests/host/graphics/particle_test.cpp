#include "host/graphics/particles/particle_sprite.h"
#include "image/holder/animation.h"
#include "platform/threads/clock.h"
#include "sprite/sprite_fixture.h"

namespace pimora::test {
namespace {

// Four by four; white, then red if it has a length.
std::shared_ptr<PIXAnimation> MakeSpark(int32_t milliseconds = 0) {
  auto spark = std::make_shared<PIXAnimation>();
  EXPECT_OK(FillImageBuffer(*spark->CreateImage(kImageRgba, 4, 4, 32), 0xFFFFFFFF));
  if (milliseconds == 0) return spark;
  spark->AppendFrame(CreateImageBuffer(kImageRgba, 4, 4, 32));
  EXPECT_OK(FillImageBuffer(*spark->GetFrameImage(1), 0xFFFF0000));
  spark->SetSequence({0, 1});
  spark->SetTotalTime(milliseconds);
  return spark;
}

// The numbers come from a model of the rules in Python.
TEST(ParticleSystem, ASeedDecidesTheWholeSwarm) {
  ParticleSystem system(1234);
  system.rate = 15000;
  system.param = {.nDuration = 120,
                  .rGenWidth = 20,
                  .rGenHeight = 10,
                  .rGenAngle = 200,
                  .rGenAngleRange = 140,
                  .rGenVelocity = 40,
                  .rGenVelocityRange = 60,
                  .rShrink = 0.5,
                  .rRevSpeed = 90,
                  .rRevSpeedRange = 30,
                  .rZoom = 1,
                  .rZoomRange = 1,
                  .pfFlickness = {{{3, 2, 0.5, 0.25}, {}}},
                  .vGenSpeed = {5, 0},
                  .rGenSpeedRange = 0.5,
                  .vStream = {-7, 0},
                  .vGravity = {0, 9}};
  for (int step = 0; step < 10; ++step) system.AdvanceTime(16, {100, 50});

  ASSERT_EQ(system.particles.size(), 17u);
  const Particle& oldest = system.particles.front();
  EXPECT_NEAR(oldest.shown.x, 111.194, 0.002);
  EXPECT_NEAR(oldest.shown.y, 44.220, 0.002);
  EXPECT_NEAR(oldest.angle, 13.404, 0.002);
  EXPECT_NEAR(oldest.zoom, 1.140, 0.002);
  EXPECT_NEAR(system.particles.back().shown.x, 106.909, 0.002);
  EXPECT_NEAR(system.particles.back().shown.y, 55.647, 0.002);
}

TEST(ParticleSystem, MasksChooseThePlaceOfBirth) {
  const ImageRef mask = CreateImageBuffer(kImageGrey, 8, 8, 8);
  for (int32_t y = 3; y < 8; ++y) SetImagePixel(*mask, 5, y, 255);
  const auto origins = [&](const ParticleMaskParam& param) {
    ParticleSystem system(7);
    system.SetMask(mask, param);
    system.CreateParticles(400, {});
    Rect hull;
    for (const Particle& particle : system.particles) {
      const PointF place = particle.position;
      hull = hull.Union(
          Rect::At({static_cast<int32_t>(place.x), static_cast<int32_t>(place.y)}, {1, 1}));
    }
    return hull;
  };
  // A sampled pixel counts sixteen times, and a scan ends one step past its pixel.
  EXPECT_EQ(origins({}), (Rect{80, 48, 80, 112}));
  EXPECT_EQ(origins({.flags = kMaskScanned, .point_count = 200, .direction = {0, 2}}),
            (Rect{5, 4, 5, 4}));
  EXPECT_EQ(origins({.flags = kMaskScanned | kMaskInverted, .point_count = 200}),
            (Rect{1, 0, 1, 7}));
  EXPECT_TRUE(origins({.flags = kMaskScanned, .direction = {0, 0}}).IsEmpty());
  EXPECT_TRUE(origins({.scale = {0, 0}, .sample = {0, 0}}).IsEmpty());
}

class ParticleSpriteTest : public ::testing::Test {
 protected:
  void Start(const ParticleParam& param, int32_t animation_time = 0) {
    screen_.CreateImage(kImageRgb, 96, 96, 32);
    ASSERT_OK(source_.AttachObject(MakeSpark(animation_time), RTMResource::Kind::kImage));
    ASSERT_OK(sprite_.SetParticleImage(&source_, std::nullopt, 0));
    ASSERT_OK(source_.Release());
    sprite_.SetParticleParameter(param);
    sprite_.SetPosition({48, 48});
    sprite_.SetVisible(true);
    screen_.AddSprite(0, &sprite_);
    sprite_.CreateParticle(1);
  }

  Pixel MiddleAfter(uint32_t milliseconds) {
    screen_.AdvanceTime(milliseconds);
    screen_.Update();
    return ColorAt(screen_, 48, 48);
  }

  platform::ManualClock clock_;
  ESpriteServer screen_;
  RTMResource source_;
  RTMParticleSprite sprite_;
};

TEST_F(ParticleSpriteTest, FadesInAndOutUnderTheSpritesOwnTransparency) {
  Start({.nDuration = 400,
         .nFadein = 100,
         .nFadeout = 100,
         .nFadeTransparency = 256,
         .rFadeZoom = 1,
         .rZoom = 1});
  EXPECT_NEAR(BlueOf(MiddleAfter(25)), 64, 1);
  EXPECT_EQ(BlueOf(MiddleAfter(175)), 255);
  sprite_.SetTransparency(128);
  EXPECT_NEAR(BlueOf(MiddleAfter(150)), 64, 1);
  EXPECT_EQ(MiddleAfter(50), 0u);
  EXPECT_TRUE(sprite_.GetSystem().particles.empty());
}

TEST_F(ParticleSpriteTest, AnAnimationLoopsOrEndsItsParticle) {
  Start({.nFlags = kParticleLoops, .nAnimationSpeed = 512, .rZoom = 1}, 200);
  EXPECT_EQ(MiddleAfter(60), 0xFF0000u);
  EXPECT_EQ(MiddleAfter(50), 0xFFFFFFu);
  sprite_.SetParticleParameter({.nAnimationSpeed = 512});
  EXPECT_EQ(MiddleAfter(90), 0u);
}

TEST_F(ParticleSpriteTest, LeavesNoTrailHoweverItSwingsAndSwells) {
  Start({.nDuration = 500,
         .nFadeout = 300,
         .rFadeZoom = 6,
         .rZoom = 1,
         .pfFlickness = {{{30, 0, 0.2, 0}, {}}}});
  for (int step = 0; step < 40; ++step) MiddleAfter(16);
  EXPECT_THAT(ColorsOf(screen_), ::testing::Each(0u));
}

}  // namespace
}  // namespace pimora::test
