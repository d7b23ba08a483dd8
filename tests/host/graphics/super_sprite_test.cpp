/*
 * Draws a sprite with a known pattern into an off-screen picture and compares pixels with colours
 * worked out by hand. The fixture builds the image, attaches it to the sprite and adds the sprite
 * to the screen. A test then applies an effect or a mesh, sets the degree or advances the screen's
 * time, and reads pixels through At, which redraws first. The smash effect is also built without
 * the screen, to look at its pieces directly.
 */
#include "host/graphics/effects/super_sprite.h"

#include "host/graphics/effects/mesh_effects.h"
#include "host/graphics/effects/smash_effect.h"
#include "image/holder/animation.h"
#include "platform/threads/clock.h"
#include "sprite/sprite_fixture.h"

namespace pimora::test {
namespace {

using enum EffectType;

// At this size a coordinate times 4 still fits a colour byte (63 * 4 = 252), so each column has
// its own red and each row its own green.
constexpr int32_t kSide = 64;

// Red counts columns and green rows; blue is a chequerboard.
Pixel Pattern(int32_t x, int32_t y) { return PackBgra((x / 4 + y / 4) % 2 * 200, y * 4, x * 4, 0); }

class SuperSpriteTest : public ::testing::Test {
 protected:
  SuperSpriteTest() {
    const ImageRef image = CreateImageBuffer(kImageRgb, kSide, kSide, 32);
    for (int32_t y = 0; y < kSide; ++y) {
      // Pattern leaves the top byte 0, so opacity is added here and the tests compare with the
      // bare pattern.
      for (int32_t x = 0; x < kSide; ++x) SetImagePixel(*image, x, y, kAlphaMask | Pattern(x, y));
    }
    screen_.CreateImage(kImageRgb, 2 * kSide, 2 * kSide, 32);
    sprite_.AttachImage(image.get());
    sprite_.SetVisible(true);
    screen_.AddSprite(0, &sprite_);
  }

  Pixel At(int32_t x, int32_t y) {
    screen_.Update();
    return ColorAt(screen_, x, y);
  }

  // How many pixels of the image's area show it as it is, with its corner at `corner`.
  int32_t UnchangedPixels(Point corner = {}) {
    int32_t count = 0;
    for (int32_t y = 0; y < kSide; ++y) {
      for (int32_t x = 0; x < kSide; ++x) {
        // Pattern(0, 0) is black, so even an empty area counts as one unchanged pixel.
        count += At(corner.x + x, corner.y + y) == Pattern(x, y) ? 1 : 0;
      }
    }
    return count;
  }

  // One cell that moves to the right by `distance` over the frames.
  static KeyMeshes Slide(int32_t frames, float distance) {
    KeyMeshes keys = {{2, 2}, frames, MakeRegularGrid({kSide, kSide}, {1, 1})};
    for (int32_t frame = 0; frame < frames; ++frame) {
      // The first frame stays at 0 and the last gets the whole distance: 5 frames over 32 shift by
      // 0, 8, 16, 24 and 32. A single frame would divide by zero.
      const float shift = distance * static_cast<float>(frame) / static_cast<float>(frames - 1);
      for (const PointF point : keys.base) keys.frames.push_back({point.x + shift, point.y});
    }
    return keys;
  }

  platform::ManualClock clock_;
  ESpriteServer screen_;
  RTMSuperSprite sprite_;
};

TEST_F(SuperSpriteTest, EffectsStartFromThePlainImageAndLeaveIt) {
  for (const char16_t* name :
       {u"filterwhite", u"FilterLight", u"FilterBlack", u"FILTERDARK", u"RasterScroll",
        u"WaveCircle", u"ShadingOff", u"ShadingLight", u"SmashParticle2D", u"SmashParticle3D"}) {
    const EffectType type = FindEffectType(name);
    SCOPED_TRACE(static_cast<int>(type));
    sprite_.ApplyEffect({.type = type,
                         .nShakingWidth = 5,
                         .nMeshSize = 16,
                         .nFrequency = 5,
                         .nMilliSecPerDegree = 1000,
                         .rSmashPower = 30,
                         .vRevSpeed = {40, 50, 60}});
    sprite_.SetBlendDegree(0);
    // A polygon's corners are pixel centres, so each piece in space loses a row and a column.
    EXPECT_GE(UnchangedPixels(), type == kSmashParticle3D ? 60 * 60 : kSide * kSide);
    sprite_.SetBlendDegree(160);
    EXPECT_LT(UnchangedPixels(), kSide * kSide / 2);
    EXPECT_NE(At(30, 30) | At(20, 40) | At(50, 50) | At(8, 8), 0u);
  }
}

TEST_F(SuperSpriteTest, TonesAndLightReachTheirExtremes) {
  struct Case {
    EffectType type;
    int32_t degree;
    Pixel expected;
  };
  // The screen's (12, 34) now shows the image's (20, 24): red 20 * 4 = 0x50, green 24 * 4 = 0x60,
  // and blue 200 = 0xC8 because 5 + 6 is odd.
  sprite_.SetPosition({-8, 10});
  ASSERT_EQ(At(12, 34), 0x5060C8u);
  // Light adds the degree and stops at 255 (0xC8 + 64 gives 0xFF), dark subtracts it and stops at
  // 0 (0x50 - 90 gives 0), and black at 128 halves each channel. Degrees past 255 must saturate,
  // not wrap.
  for (const auto& [type, degree, expected] : {Case{kFilterLight, 64, 0x90A0FF},
                                               {kFilterDark, 90, 0x00066E},
                                               {kFilterBlack, 128, 0x283064},
                                               {kFilterWhite, 700, 0xFFFFFF},
                                               {kShadingLight, 300, 0xFFFFFF}}) {
    sprite_.ApplyEffect({.type = type});
    sprite_.SetBlendDegree(degree);
    EXPECT_EQ(At(12, 34), expected) << static_cast<int>(type);
  }
}

TEST_F(SuperSpriteTest, BlurFollowsANewImage) {
  sprite_.ApplyEffect({.type = kShadingOff});
  sprite_.SetBlendDegree(255);
  EXPECT_NEAR(BlueOf(At(30, 30)), BlueOf(At(34, 30)), 2) << "the chequers are gone";
  const ImageRef other = CreateImageBuffer(kImageRgb, 100, 100, 32);
  ASSERT_OK(FillImageBuffer(*other, 0x204060));
  // The effect stays on at 255 without being applied again, and (90, 90) lies outside the old 64
  // by 64 image, so the effect has to take up the new size.
  sprite_.AttachImage(other.get());
  EXPECT_EQ(At(90, 90), 0x204060u);
}

TEST_F(SuperSpriteTest, TilesSlideAndStayInsideTheirView) {
  sprite_.SetPosition({10, 10});
  sprite_.ApplyEffect(
      {.type = kTileImage, .nInterval = 10, .sizeView = {100, 30}, .ptSpeed = {3, -40}});
  // 25 ms hold two whole intervals of 10, which move the tiles by (6, -80). The view's first pixel
  // then shows column -6 + 64 = 58 and row 80 - 64 = 16.
  screen_.AdvanceTime(25);
  EXPECT_EQ(At(10, 10), Pattern(58, 16));
  EXPECT_EQ(At(109, 39), Pattern(29, 45));
  EXPECT_EQ(At(9, 10) | At(110, 39) | At(109, 40), 0u);
}

TEST_F(SuperSpriteTest, TheDegreeCyclesAndRestsWhenEffectsAreOff) {
  sprite_.ApplyEffect(
      {.type = kRasterScroll, .nInterval = 10, .nDegreeStep = 100, .nShakingWidth = 4});
  screen_.AdvanceTime(75);
  EXPECT_EQ(sprite_.GetBlendDegree(), 700);
  // The 5 ms left over from the last call count, so this completes the eighth step. 800 comes back
  // 256 lower, as 544, while 700 was left as it was.
  screen_.AdvanceTime(5);
  EXPECT_EQ(sprite_.GetBlendDegree(), 544);
  EXPECT_EQ(At(7, 9), Pattern(7, 9)) << "a mesh size of 0 makes no wave";

  ModifyAnimationFlags(0, kAnimateEffects);
  screen_.AdvanceTime(10);
  // The flags are not part of the fixture, so they are put back before the check and do not reach
  // later tests.
  ModifyAnimationFlags(kAnimateEffects, 0);
  EXPECT_EQ(sprite_.GetBlendDegree(), 0);
}

TEST_F(SuperSpriteTest, AMeshRunsThroughAnyNumberOfKeysAndLeavesNoTrail) {
  for (const int32_t frames : {2, 5, 513}) {
    SCOPED_TRACE(frames);
    sprite_.SetMeshWarp(Slide(frames, 32));
    // Degrees are held to 0 to 256 and spread over all the keys: 128 is half of 32, which falls
    // between the keys when there are 2 and on one when there are 5 or 513.
    for (const auto& [degree, shift] : {std::pair{-50, 0}, {128, 16}, {900, 32}}) {
      sprite_.SetBlendDegree(degree);
      EXPECT_EQ(At(shift + 10, 22), Pattern(10, 22));
      EXPECT_EQ(sprite_.GetRectangle(), (Rect{shift - 1, -1, shift + kSide + 1, kSide + 1}));
    }
    EXPECT_EQ(At(10, 22), 0u);
  }
}

// At rest the pieces make up the image where the sprite stands, inside the rectangle it repaints,
// and leave its parent's corner alone.
TEST_F(SuperSpriteTest, PiecesLieWhereTheSpriteStands) {
  constexpr Point kPlace = {40, 24};
  sprite_.SetPosition(kPlace);
  for (const EffectType type : {kSmashParticle2D, kSmashParticle3D}) {
    SCOPED_TRACE(static_cast<int>(type));
    sprite_.ApplyEffect({.type = type, .nMeshSize = 16, .nMilliSecPerDegree = 1000});
    sprite_.SetBlendDegree(0);
    EXPECT_EQ(sprite_.GetRectangle(), Rect::At(kPlace, {kSide, kSide}));
    // In space each of the 4 by 4 pieces shows 15 of its 16 rows and columns, hence 60 a side.
    EXPECT_GE(UnchangedPixels(kPlace), type == kSmashParticle3D ? 60 * 60 : kSide * kSide);
    EXPECT_EQ(At(8, 8), 0u);
  }
}

TEST_F(SuperSpriteTest, PiecesAreCutLikeBricksAndFlyFromTheSmashPoint) {
  SmashEffect smash(sprite_,
                    {.type = kSmashParticle2D,
                     .nMeshSize = 32,
                     .nMeshDivision = 1,
                     .nMilliSecPerDegree = 2000,
                     .ptSmashPoint = {-17, -17},
                     .rSmashDelay = 15.625,
                     .rSmashPower = 10,
                     .vGravity = {0, 8, 0}},
                    nullptr);
  // Degree 128 of 256 at 2000 is one second of flight, in which gravity takes the first piece down
  // by 8, from 15 to 23.
  smash.SetDegree(128);
  const auto& pieces = smash.GetPieces();
  ASSERT_EQ(pieces.size(), 6u);
  EXPECT_EQ(pieces[0].position, E3DVector(15, 23, 0)) << "at the very point it only falls";
  // This piece rests 32 pixels from the smash point, so 32 * 15.625 holds it back for 500 ms. It
  // flies for the other half second and falls 8 * 0.5 * 0.5 = 2, from 15 to 17.
  EXPECT_NEAR(pieces[1].position.x, 47 + 0.5 * 10 * (1 + 1 / std::sqrt(32)), 0.001);
  EXPECT_EQ(pieces[1].position.y, 17);
  EXPECT_EQ(pieces[2].rest, E3DVector(31, 31, 0));
  EXPECT_EQ(pieces[3].view->Dimensions(), (Size{16, 32}));
  EXPECT_TRUE(SmashEffect(sprite_, {.nMeshSize = -4}, nullptr).GetPieces().empty());
}

TEST_F(SuperSpriteTest, PiecesDissolveThroughAShapeThatIsGone) {
  auto shape = std::make_shared<PIXAnimation>();
  ASSERT_OK(FillImageBuffer(*shape->CreateImage(kImageGrey, 16, 16, 8), 255));
  SetImagePixel(*shape->GetImage(), 2, 2, 0);
  RTMResource source;
  ASSERT_OK(source.AttachObject(std::move(shape), RTMResource::Kind::kImage));
  sprite_.ApplyEffect({.type = kSmashParticle2D, .nAlphaRange = 8}, &source);
  ASSERT_OK(source.Release());

  // The shape repeats over the image: (34, 18) falls on its dark pixel (2, 2), which goes first,
  // and the neighbour (35, 18) on a bright one, which lasts longer.
  sprite_.SetBlendDegree(64);
  EXPECT_EQ(At(34, 18), 0u);
  EXPECT_EQ(At(35, 18), Pattern(35, 18));
  sprite_.SetBlendDegree(256);
  EXPECT_EQ(At(35, 18), 0u);
}

}  // namespace
}  // namespace pimora::test
