// What scripts cannot show by themselves: time in exact steps, alpha values, and saved bytes.
#include "host/graphics/sprite/sprite.h"

#include "base/io/memory_file.h"
#include "base/io/stream_buffer.h"
#include "platform/text/cp932.h"
#include "script/object/method_table.h"
#include "script/object/value_context.h"
#include "sprite/sprite_fixture.h"

namespace pimora {
namespace {

using testing::ElementsAre;
constexpr auto kKeep = std::nullopt;

// x is 1000 times the parameter.
void StartStraightRun(RTMSprite& sprite, const std::vector<int32_t>& durations, int32_t repeat) {
  sprite.SetMotionCurves({{{0, 0, 0}, {1000 / 3.f, 0, 0}, {2000 / 3.f, 0, 0}, {1000, 0, 0}}}, kKeep,
                         kKeep);
  sprite.StartActivation(durations, repeat);
}

std::vector<uint8_t> SavedBytes(RTMSprite& sprite) {
  RTMValueContext context;
  EMemoryFile file;
  EXPECT_OK(sprite.Save(file, context));
  return {file.GetBytes().begin(), file.GetBytes().end()};
}

ZAMError Restore(RTMSprite& sprite, std::span<const uint8_t> bytes) {
  RTMValueContext context;
  EMemoryFile file;
  file.Open(bytes);
  RETURN_IF_ERROR(sprite.Load(file, context));
  return sprite.CommitAllReference(context);
}

TEST(ScriptSprite, MethodsKeepTheirIndexes) {
  const MethodTable& methods = RTMSprite::Methods();
  EXPECT_EQ(methods.Count(), 113);
  const std::pair<std::u16string_view, int32_t> cases[] = {
      {u"Play", 6},      {u"Release", 29},     {u"GetParent", 48},
      {u"DrawText", 69}, {u"SendCommand", 97}, {u"AttachToneFilter", 112}};
  for (const auto& [name, expected] : cases) {
    int32_t index = 0;
    EXPECT_OK(methods.Find(index, name));
    EXPECT_EQ(index, expected);
  }
}

TEST(SpriteActivation, FollowsTheSchedule) {
  const struct {
    std::vector<int32_t> durations;
    int32_t repeat;
    std::vector<uint32_t> ticks;
    int32_t x;
    bool running;
  } cases[] = {
      {{1000, 1000}, kRepeatOnce, {500}, 250, true},
      {{1000, 1000}, kRepeatOnce, {500, 1000}, 750, true},
      {{1000, 1000}, kRepeatOnce, {1999, 1}, 1000, false},
      {{100, 900}, kRepeatOnce, {100}, 500, true},
      {{0, 100}, kRepeatOnce, {0}, 500, true},
      {{1000}, kRepeatLoop, {900, 2200}, 100, true},
      {{1000}, kRepeatBackAndForth, {1000}, 1000, true},
      {{1000}, kRepeatBackAndForth, {1300, 100}, 600, true},
      {{1000}, kRepeatBackAndForth, {1300, 900}, 200, true},
      {{INT32_MAX, INT32_MAX}, kRepeatOnce, {UINT32_MAX}, 1000, false},
      {{0}, kRepeatLoop, {}, 1000, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    RTMSprite sprite;
    StartStraightRun(sprite, test.durations, test.repeat);
    for (const uint32_t tick : test.ticks) sprite.AdvanceTime(tick);
    EXPECT_EQ(sprite.GetPosition().x, test.x);
    EXPECT_EQ(sprite.IsActivation(), test.running);
  }
}

TEST(SpriteActivation, JumpsToTheEndWhileActivationsAreOff) {
  RTMSprite sprite;
  StartStraightRun(sprite, {1000}, kRepeatOnce);
  ModifyAnimationFlags(0, kAnimateActivations);
  sprite.AdvanceTime(1);
  ModifyAnimationFlags(kAnimateActivations, 0);
  EXPECT_EQ(sprite.GetPosition().x, 1000);
  EXPECT_FALSE(sprite.IsActivation());
}

// Halfway through a segment the weights are 1/8, 3/8, 3/8 and 1/8.
TEST(SpriteActivation, DrivesEveryPropertyByItsOwnSegments) {
  RTMSprite sprite;
  test::Adjust(sprite, [](SpriteParam& param) { param.nFlags = kDrawFixedPoint; });
  sprite.SetTransparencyEnvelope({{0, 0, 1, 0}}, {{0x80, 0x8000, 0x8000, 0xFF000000}});
  sprite.SetMotionCurves({{{0, 0, 8}, {4, 0, 0}, {0, 8, 0}, {0, 0, 0}}},
                         {{0, 0, 0, 0, 0, 0, 0, 0, 0, 7}}, {{{8, 0}, {0, 8}, {0, 8}, {8, 0}}});
  sprite.SetCameraCurves({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {80, 0, 0}}, {{0, 0, 5}},
                         {0, 0, 0, 2, 9, 9, 9});
  sprite.StartActivation(std::array{1000}, kRepeatOnce);
  sprite.AdvanceTime(500);

  EXPECT_EQ(sprite.GetParameter(), (SpriteParam{.nFlags = kDrawFixedPoint,
                                                .ptDstPos = {0x18000, 0x30000},
                                                .rHorzUnit = 2,
                                                .rVertUnit = 6,
                                                .nTransparency = 96,
                                                .rZOrder = 1,
                                                .rgbColorParam1 = 0x1F006010}));
  const SpriteCamera camera = sprite.GetOwnCamera();
  EXPECT_EQ(camera.position, E3DVector(10, 0, 0));
  EXPECT_EQ(camera.target, E3DVector(0, 0, 5));
  EXPECT_EQ(camera.roll, 2);
}

TEST(SpriteActivation, ANewCurveLetsTheOthersGoOnFromWhereTheyAre) {
  RTMSprite sprite;
  StartStraightRun(sprite, {1000}, kRepeatOnce);
  sprite.AdvanceTime(300);
  sprite.SetTransparencyTarget(256);
  sprite.AdvanceTime(500);
  EXPECT_EQ(sprite.GetPosition().x, 650);
  EXPECT_EQ(sprite.GetBlendDegree(), 128);

  const std::vector<double> whole = {0, 5, -3, 2, 8, 1, 4};
  std::vector<double> rest = whole;
  CutCurve(rest, 0.75);
  EXPECT_EQ(rest.size(), 4u);
  EXPECT_DOUBLE_EQ(*EvaluateCurve(rest, 0.5), *EvaluateCurve(whole, 0.875));
}

TEST(SpriteActivation, StandingStillRepaintsNothing) {
  RTMSprite stage;
  RTMSprite sprite;
  stage.CreateSprite({kImageRgb, 8, 8});
  test::Paint(sprite, {1, 1, 2, 2}, 0);
  stage.AddSprite(0, &sprite);
  sprite.SetTransparencyTarget(0);
  sprite.SetMotionCurves({std::vector<E3DVector>(4, {1, 1, 0})}, kKeep, kKeep);
  sprite.StartActivation(std::array{1000}, kRepeatLoop);
  stage.Update();
  stage.AdvanceTime(123);
  EXPECT_TRUE(!stage.IsWhollyDirty() && stage.GetDirtyRects().empty());
}

TEST(ScriptSprite, WipesAlongItsAlphaImage) {
  const ImageRef mask = CreateImageBuffer(kImageGrey, 256, 1, 8);
  for (int32_t x = 0; x < 256; ++x) SetImagePixel(*mask, x, 0, static_cast<uint32_t>(x));

  for (const int32_t slope : {1, 16, 128, 255}) {
    RTMSprite sprite;
    sprite.SetAlphaBuffer(mask.get(), static_cast<uint32_t>(slope));
    test::AddBlock(sprite, 0, {0, 0, 256, 1}, 0xFFFFFFFF);
    for (const int32_t degree : {0, 100, 256}) {
      sprite.SetBlendDegree(degree);
      sprite.Update();
      EXPECT_EQ(sprite.GetTransparency(), 0u);
      for (int32_t x = 0; x < 256; ++x) {
        const int alpha = SaturateChannel(x * slope + 256 - degree * (slope + 1));
        const Pixel pixel = GetImagePixel(*sprite.GetImage(), x, 0);
        ASSERT_EQ(AlphaOf(pixel), alpha) << slope << " " << degree << " " << x;
        ASSERT_NEAR(RedOf(pixel), alpha, 1);
      }
    }
  }
}

TEST(ScriptSprite, AnAlphaImageWithoutSlopeLeavesTheDegreeToTheTransparency) {
  RTMSprite sprite;
  sprite.SetAlphaBuffer(CreateImageBuffer(kImageGrey, 5, 3, 8).get(), 256);
  sprite.SetBlendDegree(70);
  EXPECT_EQ(sprite.GetTransparency(), 70u);
  EXPECT_EQ(sprite.GetImage()->format, kImageRgba);
  EXPECT_EQ(sprite.GetImage()->Dimensions(), (Size{5, 3}));
}

TEST(ScriptSprite, ResumesFromItsSavedBytesAndRefusesDamagedOnes) {
  RTMSprite sprite;
  sprite.CreateSprite({kImageRgba, 4, 2});
  sprite.CreateZBuffer();
  sprite.SetSpriteID(u"id");
  sprite.SetScreenPosition({1, 2, 3});
  sprite.SetControlText(u"", u"text");
  StartStraightRun(sprite, {400, 600}, kRepeatBackAndForth);
  sprite.AdvanceTime(1300);
  std::vector<uint8_t> bytes = SavedBytes(sprite);

  RTMSprite restored;
  ASSERT_OK(Restore(restored, bytes));
  EXPECT_EQ(SavedBytes(restored), bytes);
  restored.AdvanceTime(500);
  EXPECT_EQ(restored.GetPosition().x, 250);

  // Repeat mode, total time, the durations and the reserved word.
  std::array<int32_t, 6> tail;
  std::memcpy(tail.data(), bytes.data() + bytes.size() - sizeof tail, sizeof tail);
  EXPECT_THAT(tail, ElementsAre(2, 1000, 2, 400, 600, 0));

  for (size_t size = 0; size < bytes.size(); ++size) {
    RTMSprite partial;
    EXPECT_TRUE(Restore(partial, {bytes.data(), size}).Failed()) << size;
  }
  bytes.back() = 1;
  RTMSprite damaged;
  EXPECT_TRUE(Restore(damaged, bytes).Failed());
}

TEST(ScriptSprite, DumpsItsImageAndPlace) {
  RTMSprite sprite;
  sprite.CreateSprite({kImageRgb, 64, 48});
  sprite.SetPosition({10, -20});
  sprite.SetPriority(5);
  RTMValueContext context;
  EStreamBuffer out;
  ASSERT_OK(sprite.DumpObject(out, 0, context));
  std::string text(out.GetLength(), '\0');
  out.Read(text.data(), text.size());
  EXPECT_EQ(
      platform::DecodeCp932(text),
      u"<画像サイズ = 64x48 32bpp>\r\n\t表示座標 = (10,-20)\r\n\t透明度 = 0\r\n\t表示優先度 = 5");
}

}  // namespace
}  // namespace pimora
