/*
 * Drives the controls as a user would and checks what they show and report. Apart from the first
 * test, which uses a bare sprite, a form is built from markup, pointer, wheel and key input is
 * sent to it, and the colours at chosen points are compared. Reports are lines with the control's
 * path, a notification number and a parameter, and reading them also empties the list, so each
 * check covers only what happened since the last one. Where time matters, a manual clock is
 * advanced and the root's timer is then called by hand.
 */
#include "image/holder/animation.h"
#include "platform/threads/clock.h"
#include "sprite/controls/animation_sprite.h"
#include "sprite/controls/combo_list.h"
#include "sprite/controls/list_view.h"
#include "sprite/controls/scroll_bar.h"
#include "sprite/controls/static_frame.h"
#include "sprite/form_fixture.h"

namespace pimora::test {
namespace {

TEST(AnimationSprite, PlaysPassesAndOutlivesItsAnimation) {
  EAnimationSprite sprite;
  {
    PIXAnimation animation;
    // The frame number is also the colour of its only pixel, so reading the colour tells which
    // frame is shown.
    for (Pixel frame = 0; frame < 4; ++frame) animation.AppendFrame(MakeImage({1, 1}, frame));
    animation.SetSequence({0, 1, 2, 3});
    animation.SetTotalTime(400);
    // The animation is destroyed at the end of this block, and the sprite must go on playing
    // without it.
    sprite.AttachAnimation(animation);
  }
  const auto play = [&](int steps) {
    std::string frames;
    for (; steps > 0; --steps) {
      // Four frames share 400 ms, so a step of 100 ms moves on by one frame.
      sprite.AdvanceTime(100);
      frames += std::to_string(ColorAt(sprite, 0, 0));
    }
    return frames;
  };
  ASSERT_OK(sprite.BeginAnimation(2, 0, -1, 0, -1));
  // Time advances before the colour is read, so the first digit is 1. Two passes end at the second
  // 3, and the last frame then stays.
  EXPECT_EQ(play(10), "1230123333");
  ASSERT_OK(sprite.BeginAnimation(-1, 0, -1, 2, -1));
  // With -1 passes it does not stop, and it goes back to frame 2 instead of 0.
  EXPECT_EQ(play(7), "1232323");

  EXPECT_EQ(ModifyAnimationFlags(0, kAnimateFrames), 6);
  // With frame animation switched off the picture stands still: the loop would have shown 2 and 3.
  // The sprite still counts as being animated.
  EXPECT_EQ(play(2), "33");
  EXPECT_TRUE(sprite.IsDuringAnimation());
  // Puts back the flag taken away above. The setting is not tied to this sprite, so it would
  // otherwise stay changed for later tests.
  ModifyAnimationFlags(kAnimateFrames, 0);
  sprite.AttachImage(nullptr);
  EXPECT_EQ(sprite.BeginAnimation(1, 0, -1, 0, -1), zamErrGeneral);
}

TEST(Controls, FramesAndMetersAreBuiltOfWholeTiles) {
  Form form(R"(<progress_bar id='h' style='meter' width='125'/>
    <progress_bar id='v' style='column_meter' width='120' x='200'/>
    <static_frame id='f' style='frame' y='50' width='30' height='2'/>)");
  EXPECT_EQ(form.Shown(5, 5), Form::kGrey);
  Command(form.Get(u"h"), u"<bar range='10' pos='5'/>");
  form.Get(u"v").SetVertScrollPos(50);
  // At 5 of 10 the bar ends between 60 and 61, half of 120 and not of the requested 125, since
  // only whole tiles are used.
  EXPECT_EQ(form.Shown(60, 5), Form::kGreen);
  EXPECT_EQ(form.Shown(61, 5), Form::kWhite);
  // The column fills from the bottom: at half, 60 is filled and 59 above it is not.
  EXPECT_EQ(form.Shown(205, 60), Form::kGreen);
  EXPECT_EQ(form.Shown(205, 59), Form::kWhite);
  // 99 is far beyond the range of 10, and the meter must simply show as full.
  form.Get(u"h").SetHorzScrollPos(99);
  EXPECT_EQ(form.Shown(119, 5), Form::kBlue);

  const auto& frame = form.Get<EStaticFrameSprite>(u"f");
  // The width of 30 is cut to 24, while the height of 2 grows to 8, so that at least one tile
  // fits.
  EXPECT_EQ(frame.GetImage()->Dimensions(), (Size{24, 8}));
  EXPECT_EQ(frame.HitFramePart({20, 4}), 8);
  // Hits are judged by the built size: x = 24 is already outside, though the markup asked for 30.
  EXPECT_EQ(frame.HitFramePart({24, 4}), EStaticFrameSprite::kOutsideFrame);
}

TEST(Controls, ButtonClicksRepeatsAndReflects) {
  platform::ManualClock clock;
  Form form(R"xml(<image id='lamp' rsrc='white' x='100'/><button id='b' style='push'><command>
    <push_repeat before_repeat='500' interval='100'/><right_click/><status_reflection target='lamp'>
    <focus image='green:RECT(0,0,9,9)'/></status_reflection></command></button>)xml");
  form.Press(5, 5);
  EXPECT_EQ(form.Shown(1, 1), Form::kRed);
  EXPECT_EQ(form.Shown(101, 1), Form::kGreen);
  form.Move(200, 200);
  // The pointer left the button while it was held, so a release back on it is no click, and the
  // lamp loses its picture.
  form.Release(5, 5);
  EXPECT_EQ(form.Reports(), Lines{});
  EXPECT_EQ(form.Get(u"lamp").GetImage(), nullptr);

  form.Press(5, 5);
  for (int tick = 0; tick < 50; ++tick) {
    clock.Advance(20);
    form.root.OnTimer(kFrameTimerId);
  }
  form.Release(5, 5);
  // The 50 ticks of 20 ms make one second. Repeats come at 500, 600, 700, 800, 900 and 1000 ms,
  // which is six, and the release adds no click of its own.
  EXPECT_EQ(form.Reports(), Lines(6, "p\\b 0 0"));

  // The button must keep working and drawing after the skin it was made from has been emptied.
  form.skin.DeleteContents();
  form.Click(5, 5, 0, platform::kKeyRightButton);
  Command(form.Get(u"b"), u"<status_notification parameter='7'/>");
  form.Get(u"b").Enable(false);
  form.Click(5, 5);
  // The right click reports 2. The left click on the disabled button would have added a line
  // ending in "0 0", and there is none.
  EXPECT_EQ(form.Reports(), (Lines{"p\\b 0 2", "p\\b 0 7", "p\\b 4 7"}));
  EXPECT_EQ(form.Shown(1, 1), Form::kGrey);
}

// A press is given up when its page is hidden: no click then, none while the page stays hidden,
// none on the release, and the button shows again as it was before the press. A release whose press
// went to the hidden page is no click either. A whole press afterwards clicks once.
TEST(Controls, HidingThePageGivesUpAPress) {
  enum class Hidden { kDuringPress, kAtPress };
  struct Case {
    const char* name;
    std::string button;
    bool by_key;
    Hidden hidden;
  };
  const std::string plain = "<button id='b' style='push'/>";
  const std::string repeating =
      "<button id='b' style='push'><command><push_repeat before_repeat='200' interval='200'/>"
      "</command></button>";
  const std::string check = "<button id='b' style='check'/>";
  const Case cases[] = {
      {"key, plain", plain, true, Hidden::kDuringPress},
      {"key, repeating", repeating, true, Hidden::kDuringPress},
      {"pointer, plain", plain, false, Hidden::kDuringPress},
      {"pointer, repeating", repeating, false, Hidden::kDuringPress},
      {"key pressed while hidden, plain", plain, true, Hidden::kAtPress},
      {"key pressed while hidden, repeating", repeating, true, Hidden::kAtPress},
      {"key pressed while hidden, check box", check, true, Hidden::kAtPress},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    platform::ManualClock clock;
    Form form(test.button);
    auto& button = form.Get<EButtonSprite>(u"b");
    // One second is five times the repeat interval of 200 ms, so a button still held would be sure
    // to report.
    const auto wait_a_second = [&] {
      for (int tick = 0; tick < 50; ++tick) {
        clock.Advance(20);
        form.root.OnTimer(kFrameTimerId);
      }
    };
    const auto press = [&] { test.by_key ? form.KeyDown(platform::kKeySpace) : form.Press(5, 5); };
    const auto release = [&] {
      test.by_key ? form.KeyUp(platform::kKeySpace) : form.Release(5, 5);
    };
    // Keys go to the sprite with the focus, so the button needs it first. That is also why the
    // final view differs between key and pointer.
    if (test.by_key) form.page.SetFocus(&button);

    if (test.hidden == Hidden::kAtPress) form.page.SetVisible(false);
    press();
    // When the page was hidden before the press, this changes nothing, and the page is shown again
    // just before the release. Otherwise the press is seen, and the release comes while the page
    // is hidden.
    form.page.SetVisible(false);
    wait_a_second();
    if (test.hidden == Hidden::kAtPress) form.page.SetVisible(true);
    release();
    wait_a_second();
    form.page.SetVisible(true);
    EXPECT_EQ(form.Reports(), Lines{});
    EXPECT_EQ(button.GetView(), test.by_key ? kViewFocus : kViewNormal);

    // A whole press must report exactly once, which shows that no trace of the abandoned one is
    // left.
    press();
    release();
    EXPECT_EQ(form.Reports(), Lines{"p\\b 0 0"});
  }
}

// A page can also vanish without being hidden. A button held on it lets go at the first key that
// the page refuses, so that it is not left held down.
TEST(Controls, AVanishedPageGivesUpAPressAtTheFirstKeyItRefuses) {
  Form form("<button id='b' style='push'/>");
  auto& button = form.Get<EButtonSprite>(u"b");
  form.page.SetFocus(&button);
  form.KeyDown(platform::kKeySpace);
  form.page.SetTransparency(kInvisible);
  // The invisible page refuses this key, and that refusal has to free the button.
  form.KeyUp(platform::kKeySpace);
  form.page.SetTransparency(0);
  EXPECT_EQ(form.Reports(), Lines{});
  EXPECT_EQ(button.GetView(), kViewFocus);
}

TEST(Controls, BoxesToggleAndRadioButtonsExcludeTheirGroup) {
  Form form(R"(<button id='a' style='radio'/><button id='b' style='radio' y='20' group='false'/>
    <button id='c' style='radio' y='40'/><button id='d' style='check' y='60' width='80'/>)");
  const auto checked = [&] {
    std::string ids;
    for (const char16_t id : {u'a', u'b', u'c', u'd'}) {
      if (form.Get<EButtonSprite>({&id, 1}).IsChecked()) ids += static_cast<char>(id);
    }
    return ids;
  };
  // Clicks c, a, b and b again. Since b does not start a group of its own, it belongs with a and
  // unchecks it, while c is in another group and stays checked. The second click on b leaves it
  // checked.
  for (const int32_t y : {45, 5, 25, 25}) form.Click(5, y);
  EXPECT_EQ(form.Get<EButtonSprite>(u"b").GetView(), kViewPushedFocus);
  form.Click(70, 65);
  EXPECT_EQ(checked(), "bcd");

  // The focus is still on d from the click, so this unchecks it. From b, Up and Space then check
  // a, which unchecks b.
  form.Key(platform::kKeySpace);
  form.page.SetFocus(&form.Get(u"b"));
  form.Key(platform::kKeyUp);
  form.Key(platform::kKeySpace);
  EXPECT_EQ(checked(), "ac");
  // Five clicks and the Space on d make six; Up and Space together add only one more.
  EXPECT_EQ(form.Reports().size(), 7u);

  form.Move(5, 5);
  form.Move(200, 200);
  form.Key(platform::kKeySpace);
  // The pointer passing over a and away has taken the focus from it, so the view is the pushed one
  // without focus.
  EXPECT_EQ(form.Get<EButtonSprite>(u"a").GetView(), kViewPushed);
}

TEST(Controls, ScrollBarFollowsDragsClicksAndTheWheel) {
  Form form(
      "<scroll_bar id='s' style='vertical' width='230'><command><bar range='100'/></command>"
      "</scroll_bar>");
  form.Press(5, 13);
  // The drag goes on although x = 50 is beside the bar. 50 pixels move the position by 25 of 100,
  // so the whole way is 200 pixels.
  form.Move(50, 63);
  EXPECT_EQ(form.Shown(5, 63), Form::kRed);
  form.Release(50, 63);
  form.Click(5, 175);
  form.Click(5, 225);
  form.page.OnMouseWheel(0, 120, {5, 100});
  // The drag and its release report 25, the click at 175 jumps to 80, the one at 225 goes on to
  // the end at 100, and the wheel goes back to 68.
  EXPECT_EQ(form.Reports(),
            (Lines{"p\\s 4 25", "p\\s 5 25", "p\\s 3 80", "p\\s 1 100", "p\\s 0 68"}));

  form.Get(u"s").Enable(false);
  form.Move(100, 100);
  // Disabling the bar must reach its parts too; this one is not named in the markup.
  EXPECT_FALSE(form.Get(u"ID_NEXT").IsEnabled());
  EXPECT_EQ(form.Shown(5, 150), Form::kGrey);
}

TEST(Controls, ScrollBarMovesTheTextItIsNamedAfter) {
  Form form(R"(<static_text id='t' style='label' width='20' height='20' text='あいうえお'/>
    <scroll_bar id='t_VSB' style='vertical' width='99'/><scroll_bar id='t_vsb' style='vertical'/>)");
  ESpriteInterface& text = form.Get(u"t");
  ESpriteInterface& bar = form.Get(u"t_VSB");
  const std::vector<Pixel> top = ColorsOf(text);
  bar.SetVertScrollPos(1000);
  // The position of 1000 is beyond the range, so the text moves as far as it can.
  EXPECT_GT(text.GetVertScrollPos(), 60);
  EXPECT_NE(ColorsOf(text), top);
  // The name has to match in case as well: the lower-case bar is not joined to the text and has no
  // range.
  EXPECT_EQ(form.Get(u"t_vsb").GetVertScrollRange(), 0);

  Command(text, u"<style><arrange line_height='40'/></style>");
  // The box is as wide as one character, so five lines of 40 make 200, less the visible 20.
  EXPECT_GT(text.GetVertScrollRange(), 170);
  ASSERT_OK(form.page.DeleteSprite(&text));
  // The text is gone, and the bar must not reach for it any more.
  bar.SetVertScrollPos(1);
}

// The border of a character covers the text of the one before where they overlap.
TEST(Controls, TextIsDrawnCharacterByCharacter) {
  Form form(
      "<static_text id='one' style='tight' width='40' height='20' text='l'/>"
      "<static_text id='two' style='tight' y='30' width='40' height='20' text='ll'/>",
      SampleSkin().AddStyles(
          "<style id='tight'><arrange pitch='1' line_height='20'/><font size='16' "
          "face='IPAGothic'/><text color='0FFFFFFH'/><border color='0' transparency='0'/>"
          "</style>"));
  const ESpriteInterface& one = form.Get(u"one");
  // Finds the leftmost lit column of the single letter. In the pair, the second letter's black
  // border must darken the same point.
  Point stem = {0, 10};
  while (stem.x < one.GetWidth() && ColorAt(one, stem.x, stem.y) == 0) ++stem.x;
  ASSERT_LT(stem.x, one.GetWidth());
  EXPECT_LT(ColorAt(form.Get(u"two"), stem.x, stem.y), ColorAt(one, stem.x, stem.y));
}

TEST(Controls, ListSelectsSortsAndScrolls) {
  Form form("<list_view id='l' style='list' width='100' height='80'/>");
  auto& list = form.Get<EListViewSprite>(u"l");
  for (const auto* text : {u"b", u"e", u"a", u"d", u"c"})
    list.SetItem(text, list.GetLineCount(), 0);
  // Sorts downwards, giving e, d, c, b, a.
  list.Sort(0, 1);
  EXPECT_TRUE(list.GetItemText(0, 0) == u"e" && list.GetItemText(4, 0) == u"a");

  form.Click(90, 25);
  form.Click(90, 65, platform::kPointerShift);
  form.Click(90, 45, platform::kPointerControl);
  EXPECT_EQ(form.Reports(),
            (Lines{"p\\l 0 1", "p\\l 2 1", "p\\l 0 3", "p\\l 2 3", "p\\l 0 2", "p\\l 2 2"}));
  EXPECT_EQ(form.Shown(90, 25), 0x80A0FFu);
  EXPECT_EQ(form.Shown(90, 45), 0xC0FFC0u);
  EXPECT_EQ(list.GetSelectedCount(), 2);

  for (int step = 0; step < 3; ++step) form.Key(platform::kKeyDown);
  form.Key(platform::kKeySpace);
  EXPECT_EQ(list.GetNextSelected(0), 4);
  // Four lines fit in the height of 80, so reaching the fifth scrolls the list by one line.
  EXPECT_EQ(list.GetVertScrollPos(), 1);
}

TEST(Controls, ComboDropsDownAndTakesTheClickedLine) {
  Form form("<combo_list id='c' style='combo' width='120' height='100'/>");
  auto& combo = form.Get<EComboListSprite>(u"c");
  combo.GetList()->SetItem(u"second", 1, 0);
  form.Click(110, 10);
  EXPECT_EQ(form.Shown(90, 30), Form::kWhite);
  // The lines start below the field, so y = 50 is on the second one, which holds the text.
  form.Click(90, 50);
  EXPECT_FALSE(combo.IsListVisible());
  EXPECT_TRUE(combo.GetSpriteText() == u"second");
  form.Click(300, 200);
  EXPECT_EQ(form.Reports(), (Lines{"p\\c 0 0", "p\\c 1 0"}));
}

// Its scroll bar is wider than the combo, so no room is left for the list, which cannot be made.
// The combo keeps its field.
TEST(Controls, ComboStandsWithThePartsMadeBeforeAFailingOne) {
  SkinBuilder skin = SampleSkin();
  skin.AddStyles(R"xml(<style id='narrow'><arrange type='combolist'/><edit_text style='line'/>
      <list_view style='list'/><list_scroll style='vertical'/></style>)xml");
  Form form("<combo_list id='c' style='narrow' width='8' height='100'/>", skin);
  auto* const combo = CastTo<EComboListSprite>(form.page.FindSpriteByID(u"c", true));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->GetList(), nullptr);
  // The field is the one part that was made, and it must still take and return text below.
  EXPECT_EQ(combo->GetSpriteCount(), 1);
  EXPECT_FALSE(combo->IsListVisible());
  combo->SetSpriteText(u"kept");
  EXPECT_TRUE(combo->GetSpriteText() == u"kept");
}

}  // namespace
}  // namespace pimora::test
