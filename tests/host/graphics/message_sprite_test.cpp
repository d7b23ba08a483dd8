#include "host/graphics/message/message_sprite.h"

#include "host/graphics/resource/resource_manager.h"
#include "sprite/sprite_fixture.h"
#include "support/engine_sandbox.h"
#include "support/skin_builder.h"

namespace pimora::test {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::Not;

// A glyph's full coverage falls just short of the colour.
MATCHER_P(IsAbout, color, "") { return (arg & 0xF8F8F8) == (color & 0xF8F8F8); }

MATCHER(IsBlue, "") { return RedOf(arg) == 0 && BlueOf(arg) > 64; }

// Full-width characters are 20 pixels wide.
SkinBuilder::Bytes MakeSkin() {
  return SkinBuilder()
      .AddImage("icon", {12, 10}, 0x00FF00)
      .AddStyles(R"xml(
        <style id='plain'>
          <arrange line_height='32'/><font size='20' face='IPAGothic'/><text color='0FFFFFFH'/>
        </style>
        <style id='framed'>
          <arrange line_height='32'/><font size='30' face='IPAGothic'/><text color='0FFFFFFH'/>
          <border color='00000FFH'/>
        </style>)xml")
      .Build();
}

class MessageSpriteTest : public ::testing::Test {
 protected:
  MessageSpriteTest() {
    EMemoryFile file(MakeSkin());
    EXPECT_OK(skin_.LoadResource(file));
    EXPECT_OK(message_.AttachMessageStyle(skin_, u"plain"));
    EXPECT_OK(message_.CreateMessageArea({110, 70}, std::nullopt, false));
  }

  void UsePages() { ASSERT_OK(message_.CreateMessageArea({110, 70}, Rect{0, 0, 109, 63}, true)); }
  MessageLayout& Layout() { return message_.Layout(); }
  const EMsgImageSprite& Character(size_t index) { return *Layout().characters.at(index); }

  std::vector<Pixel> Show(std::u16string_view text) {
    message_.ClearMessageText();
    message_.ParseControlCode(text);
    message_.FlushMessageText();
    message_.Update();
    return ColorsOf(message_);
  }

  RTMResourceManager skin_;
  RTMMessageSprite message_;
};

TEST_F(MessageSpriteTest, ControlCodes) {
  struct Case {
    std::u16string_view text;
    size_t characters;
    Point pen;
  };
  const Case cases[] = {
      {uR"(a\\b\qc\)", 4, {40, 0}},
      {uR"(a\nx\n:b)", 3, {10, 32}},
      {uR"(\sx\cx\rx\x?)", 6, {60, 0}},
      {uR"(\s;40:あ\s;-10:あ\s:あ)", 3, {90, 0}},
      {uR"(\s;40:\s; +10:あ\s; -1:あ)", 2, {30, 0}},
      {uR"(\h;+4:\h;+4:\n:\h:\n:)", 0, {0, 68}},
      {uR"(\center:あ\n:い)", 2, {20, 32}},
      {uR"(\right:あ)", 1, {109, 0}},
      {uR"(\style;framed:あ\style;none:あ\style;:あ)", 3, {80, 0}},
      {uR"(\r;漢字;かんじ:\x;icon:\x;none:)", 2, {52, 0}},
      {uR"(あああ\n;いい;うう:)", 7, {40, 32}},
      {uR"(\n;あ;い)", 1, {20, 0}},
      {uR"(\b\i\f;none:\nb\ni\f:あ)", 1, {20, 0}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(&test - cases);
    ASSERT_OK(message_.SetFontStyle(std::nullopt));
    message_.ClearMessageText();
    EXPECT_EQ(message_.ParseControlCode(test.text), test.text.size());
    EXPECT_EQ(Layout().characters.size(), test.characters);
    EXPECT_EQ(Layout().GetPen().x, test.pen.x);
    EXPECT_EQ(Layout().GetPen().y, test.pen.y);
  }
}

TEST_F(MessageSpriteTest, ColoursBordersAndImagesReachThePicture) {
  EXPECT_THAT(Show(uR"(\c;FF0000:■)"),
              AllOf(Contains(IsAbout(0xFF0000u)), Not(Contains(IsAbout(0xFFFFFFu)))));
  EXPECT_THAT(Show(uR"(\style;framed:■)"), Contains(IsBlue()));
  Show(uR"(\style;:\x;icon:)");
  EXPECT_EQ(ColorAt(message_, 0, 22) & ColorAt(message_, 11, 31), 0x00FF00u);

  Show(uR"(\x;icon:\c;FF0000:)");
  skin_.DeleteContents();
  message_.InvalidateRect(nullptr);
  message_.Update();
  EXPECT_EQ(ColorAt(message_, 0, 22), 0x00FF00u);
  EXPECT_THAT(Show(uR"(\c:■)"), Contains(IsAbout(0xFFFFFFu))) << "the base style outlives its skin";
}

TEST_F(MessageSpriteTest, CharactersEaseInOneAfterAnother) {
  Layout().speed = {.default_interval = 100, .default_fade = 200, .scale = 128};
  message_.SetMessageEffect({.dx = 100, .sy = 3});
  message_.ParseControlCode(uR"(\v:あ\r;漢字;かな:\v;0;0:いう)");
  const Point rest = Character(0).GetPosition();
  EXPECT_EQ(Character(3).start_time, 150);

  message_.AdvanceTime(100);
  EXPECT_EQ(Character(0).GetPosition().x, rest.x + 25);
  EXPECT_EQ(Character(0).GetParameter().rVertUnit, 1.5);
  EXPECT_EQ(Character(0).GetTransparency(), 128u);
  EXPECT_EQ(Character(1).GetTransparency(), 192u);
  EXPECT_EQ(Character(2).GetTransparency(), kInvisible);
  message_.AdvanceTime(149);
  EXPECT_EQ(Character(3).GetTransparency(), 0u);
  EXPECT_TRUE(message_.IsMessagePending());
  message_.AdvanceTime(1);
  EXPECT_FALSE(message_.IsMessagePending());
}

TEST_F(MessageSpriteTest, ScrollingByTicksEndsWhereFlushingDoes) {
  constexpr std::u16string_view kText = uR"(あ\n:い\n:う\n:え\n:お)";
  const std::vector<Pixel> flushed = Show(kText);
  const size_t left_over = Layout().characters.size();
  EXPECT_LT(left_over, 5u);

  message_.ClearMessageText();
  message_.ParseControlCode(kText);
  const int32_t overhang = Character(4).GetRectangle().bottom - 69;
  int32_t ticks = 0;
  for (; message_.IsMessagePending() && ticks < 1000; ++ticks) {
    message_.AdvanceTime(16);
    message_.Update();
  }
  EXPECT_EQ(ticks, overhang + 1);
  EXPECT_EQ(Layout().characters.size(), left_over);
  EXPECT_EQ(ColorsOf(message_), flushed);
}

TEST_F(MessageSpriteTest, APendingCharacterMayScrollOutOfSight) {
  message_.ParseControlCode(uR"(\v;0;100000:あ\v;0;0:\n:\n:\n:\n:い)");
  for (int tick = 0; tick < 200; ++tick) message_.AdvanceTime(1);
  EXPECT_EQ(Layout().characters.size(), 1u);
  EXPECT_FALSE(message_.IsMessagePending());
}

TEST_F(MessageSpriteTest, AFullPageSaysWhereToResume) {
  UsePages();
  const std::u16string nine(9, u'あ');
  for (const auto& [tail, taken] : {std::pair<std::u16string, size_t>{u"いう", 1},
                                    {uR"(\r;漢字;かな:)", 0},
                                    {uR"(\n;い;うえ:)", 0},
                                    {uR"(い\x;icon:)", 1}}) {
    message_.ClearMessageText();
    EXPECT_EQ(message_.ParseControlCode(nine + tail), 9 + taken);
    EXPECT_EQ(message_.GetSpriteCount(), static_cast<int32_t>(9 + taken));
  }
}

TEST(MessageScript, IsRestoredInANewProcess) {
  const EngineSandbox sandbox;
  const SkinBuilder::Bytes skin = MakeSkin();
  sandbox.Write("skin.dat", std::string(skin.begin(), skin.end()));
  sandbox.Write("main.vds", R"vds(
Include "host.vdh"
Include "testing.vdh"
Variable ResourceManager skin
Variable MessageSprite message

Function void main(Array arguments)
  Variable File file
  If arguments[0] == "load"
    file.Open("game.sav", FileRead)
    file.LoadContext()
  EndIf
  skin.LoadResource("skin.dat")
  Print(message.AttachMessageStyle(skin, "none"))
  Print(message.AttachMessageStyle(skin, "plain"))
  message.CreateMessage(110, 70, Rect(4, 0, 109, 63), true)
  message.SetDefaultMsgSpeed(50, 100)
  message.SetFontBordering(true)
  message.SetFontStyle("framed")
  Print(message.OutputMessage("\\x;icon:abcdefghijklmnopqrstuvwxyz"))
  file.Open("game.sav", FileCreate | FileWrite)
  file.SaveContext()
  Print(String(message.IsMessagePending()) + " " + String(message.GetCharacterCount()))
  Print(message.GetCursorPos().y)
EndFunc
)vds");
  const EngineRun first = sandbox.Run("main.vds save");
  EXPECT_EQ(first.output, "1\n0\n19\n-1 14\n64\n") << first.errors;
  const EngineRun second = sandbox.Run("main.vds load");
  EXPECT_EQ(second.output, "0 14\n64\n") << second.errors;
}

}  // namespace
}  // namespace pimora::test
