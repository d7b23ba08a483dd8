/*
 * Drives text edits with simulated pointer, key, character and composition events, then checks the
 * text, selection and pixels that result. Field builds on Form: its page holds the edit under
 * test, which takes the focus, and a second edit that can become its view. Keys and characters are
 * sent to the window and reach the edit through that focus, while SetText and SetSelection act on
 * it directly. The last test works a form on a virtual desktop with xdotool and xclip instead.
 */
#include "sprite/controls/edit/text_edit.h"

#include "platform/threads/clock.h"
#include "sprite/form_fixture.h"
#include "support/scratch_directory.h"

namespace pimora::test {
namespace {

using enum platform::VirtualKey;
using enum platform::KeyModifier;
using platform::GetClipboardText;
using platform::ToUtf8;

// A focused field. Its font has 8 pixels for a narrow character and 16 for a wide one.
struct Field : Form {
  explicit Field(const std::string& style, const std::string& options = "")
      : Form("<edit_text id='e' width='204' height='24' style='" + style + "'><command><option " +
             options + "/></command></edit_text><edit_text id='view' y='99' style='line'/>") {
    page.SetFocus(&edit);
  }

  std::string Text() const { return ToUtf8(edit.GetText()); }
  std::string Wrapped() const {
    std::string text;
    for (int32_t line = 0; line < edit.GetLineCount(); ++line) {
      text += ToUtf8(edit.GetLineText(line)) + "|";
    }
    return text;
  }

  ETextEditSprite& edit = Get<ETextEditSprite>(u"e");
};

// Typed one by one, or handed over at once by the input method. A limit takes what fits of a text
// that comes at once, and nothing after the first character that does not.
TEST(TextEdit, FiltersWhatIsTyped) {
  // With limit='-6' the expected texts fit a count of one for a, 1, ｱ and !, and two for 漢. That
  // makes five, so é is refused, yet a ! typed after it still takes the sixth place. é falls under
  // mbchar but not under alphabet.
  const struct {
    const char* options;
    const char* typed;
    const char* composed;
  } cases[] = {
      {"", "a1ｱ漢é!", "a1ｱ漢é!"},        {"limit='4'", "a1ｱ漢", "a1ｱ漢"},
      {"limit='-6'", "a1ｱ漢!", "a1ｱ漢"}, {"deny='alphabet number'", "ｱ漢é!", "ｱ漢é!"},
      {"deny='mbchar'", "a1ｱ!", "a1ｱ!"}, {"deny='8bit_char' accept='return'", "漢é", "漢é"},
  };
  for (const auto& [options, typed, composed] : cases) {
    Field field("line", options);
    field.Type(u"a1\rｱ漢é\x01!");
    EXPECT_EQ(field.Text(), typed) << options;
    field.edit.SetText(u"");
    Inject(field.window, {.kind = EventKind::kCompositionCommitted, .text = u"a1\rｱ漢é\x01!"});
    EXPECT_EQ(field.Text(), composed) << options;
  }
}

TEST(TextEdit, WrapsAroundPunctuationAndTabs) {
  Field field("lines", "wordwrap='48' tab='32' accept='return tab' auto_indent='1'");
  field.Type(u"あいう。かき」。");
  // Three wide characters fill 48 pixels, but 。 may not begin the second line, so う moves down
  // with it.
  EXPECT_EQ(field.Wrapped(), "あい|う。か|き」。|");
  field.edit.SetSelection(0, 2);
  field.Key(kKeyDelete);
  field.edit.SetText(u"あい」。\r\n a\tb");
  EXPECT_EQ(field.Wrapped(), "あい」|。\n| a\tb|");
  // The line break counts as one position, so index 8 is b. The space and the a end at 16 pixels,
  // and the tab then reaches to the next multiple of 32.
  EXPECT_EQ(field.edit.GetCaretX(8), 32);

  field.edit.SetSelection(9, 9);
  field.Type(u"\r");
  field.Key('A', kModifierControl);
  field.Key(kKeyTab, kModifierShift);
  field.Key(kKeyTab);
  EXPECT_EQ(field.Text(), "\tあい」。\r\n\ta\tb\r\n");
  EXPECT_EQ(field.edit.FindUsage(u"b", 0, 1), 9);
  EXPECT_EQ(field.edit.FindUsage(u"b", 9, -1), -1);
}

TEST(TextEdit, MovesByWordsLinesAndThePointer) {
  platform::ManualClock clock;
  Field field("lines", "accept='return'");
  field.edit.SetText(u"one  two(カナかな\nxy");
  std::vector<int32_t> stops;
  for (const int32_t key :
       {kKeyRight, kKeyRight, kKeyRight, kKeyRight, kKeyLeft, kKeyDown, kKeyUp}) {
    field.Key(key, key == kKeyRight || key == kKeyLeft ? kModifierControl : 0);
    stops.push_back(field.edit.GetSelection().caret);
  }
  // Down from 9 stops at 16, the end of the shorter line, 16 pixels in. Up then lands straight
  // above, at index 2: the earlier column is not remembered.
  EXPECT_THAT(stops, ::testing::ElementsAre(5, 8, 9, 11, 9, 16, 2));

  field.Press(14, 5);
  field.Move(63, 5);
  field.Release(63, 5);
  EXPECT_EQ(ToUtf8(field.edit.GetSelectedText()), "e  two");
  EXPECT_EQ(field.Shown(30, 3), Form::kBlue);

  field.Key(kKeyHome);
  EXPECT_EQ(field.Shown(0, 1), Form::kBlue);
  clock.Advance(300);
  field.root.OnTimer(kFrameTimerId);
  EXPECT_NE(field.Shown(0, 1), Form::kBlue);
}

TEST(TextEdit, UndoesRunsOfTypingAlsoThroughAView) {
  Field field("line", "accept='tab'");
  auto& view = field.Get<ETextEditSprite>(u"view");
  field.edit.AttachView(view);
  view.Undo();
  field.Type(u"ab");
  field.Key(kKeyHome);
  Inject(field.window, {.kind = EventKind::kCompositionCommitted, .text = u"日本"});
  field.Key(kKeyBackspace);
  // The steps undone are the Backspace, the composed text and the typed run "ab" as a whole. The
  // fourth Ctrl+Z finds nothing left and must change nothing.
  for (const char* expected : {"日本ab", "ab", "", ""}) {
    field.Key('Z', kModifierControl);
    EXPECT_EQ(ToUtf8(view.GetText()), expected);
  }
  view.Redo();
  field.edit.SetInputFlags(kEditReadOnly | kEditAcceptsTab);
  for (const int32_t key : {kKeyTab, kKeyBackspace}) field.Key(key);
  field.Key('Z', kModifierControl);
  field.Type(u"x");
  EXPECT_EQ(field.Text(), "ab");
}

TEST(TextEdit, MenuPostsOnlyEnabledCommands) {
  Field field("line");
  field.Type(u"word");
  const Pixel bare = field.Shown(30, 90);
  field.Click(20, 10, 0, kKeyRightButton);
  field.Click(30, 90);
  // The item under this point needs a selection. Without one the click does nothing and the menu
  // stays open, so the pixel still differs from the bare page.
  EXPECT_NE(field.Shown(30, 90), bare);
  field.Key(kKeyEscape);
  EXPECT_EQ(field.Shown(30, 90), bare);

  field.edit.SetSelection(1, 3);
  field.Click(20, 10, 0, kKeyRightButton);
  field.Click(30, 90);
  EXPECT_EQ(field.Text(), "wd");
  EXPECT_EQ(field.Shown(30, 90), bare);
}

TEST(ControlsOnADesktop, AnswerARealPointerKeyboardAndClipboard) {
  RunOnVirtualDesktop([] {
    Form form(
        R"(<button id='b' style='push'><command><push_repeat interval='20'/></command></button>
      <edit_text id='e' style='line' y='30' width='100'/>
      <scroll_bar id='s' style='horizontal' y='70' width='130'><command><bar range='10'/></command>
      </scroll_bar>)");
    // Shows the 320 by 240 page at double size, so the xdotool positions below are twice the
    // page's: 30 150 is the point (15, 75) on the scroll bar.
    form.root.SetDestinationRect(Box{0, 0, 640, 480});
    const std::string id = WaitForWindow("form");
    const std::string move = " mousemove --window " + id + " ";
    Lines heard;
    const auto hears = [&](const std::string& report, int times = 1) {
      return PumpUntil([&] {
        for (const std::string& line : form.Reports()) heard.push_back(line);
        return std::ranges::count(heard, report) >= times;
      });
    };

    Xdotool("windowactivate --sync " + id + move + "30 150 mousedown 1" + move +
            "130 170 mouseup 1");
    EXPECT_TRUE(hears("p\\s 5 5"));
    Xdotool(move + "20 20 mousedown 1");
    EXPECT_TRUE(hears("p\\b 0 0", 3));

    // xclip stays in the background to serve the selection. With its output redirected it does not
    // hold open the output that RunCommand collects.
    RunCommand("printf '日本語' | xclip -selection clipboard >/dev/null 2>&1");
    EXPECT_TRUE(PumpUntil([] { return GetClipboardText() == u"日本語"; }));
    // Home ends the typing run, so Ctrl+Z takes back the y alone and leaves the pasted text with
    // its x to be copied.
    Xdotool("mouseup 1 key Tab ctrl+v x Home y ctrl+z ctrl+a ctrl+c");
    EXPECT_TRUE(PumpUntil([] { return GetClipboardText() == u"日本語x"; }));
    EXPECT_EQ(RunCommand("xclip -o -selection clipboard").output, "日本語x");
  });
}

}  // namespace
}  // namespace pimora::test
