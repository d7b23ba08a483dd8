// Off screen, the one monitor is 1024 x 768 and has no other mode.
#include "engine/window/window_fixture.h"

namespace pimora::test {
namespace {

using enum MessageType;

// Opens a window whose messages a recording hook counts. Events are pumped before the view is
// looked at, so that changes still under way have arrived.
class GameWindow : public testing::Test {
 protected:
  void Open(int32_t level, Size size, std::optional<Point> position = std::nullopt) {
    ASSERT_OK(window_.Create(u"game", level, size, 0, 0, position));
    Pump();
  }

  void ExpectView(Point origin, Size size) {
    Pump();
    EXPECT_EQ(window_.GetViewOrigin(), origin);
    EXPECT_EQ(window_.GetViewSize(), size);
  }

  // Declared before the window, which holds its address and is destroyed first.
  RecordingHook hook_;
  EGameWindow window_{&hook_};
};

TEST_F(GameWindow, ReportsMisuseInWords) {
  const auto text = [](ZAMError error) { return std::u16string_view(error.Text()); };
  EXPECT_EQ(text(window_.Close()), u"ゲームウィンドウは作成されていません。");
  EXPECT_EQ(text(window_.ChangeDisplaySize({8, 8}, 0, 0)),
            u"ゲームウィンドウは作成されていません。");
  // The failed attempt leaves no window behind, so Open() can still create one.
  EXPECT_EQ(text(window_.Create(u"", 0, {-1, 8}, 0, 0)), u"ゲームウィンドウの作成に失敗しました。");
  Open(kLevelWindow, {320, 240});
  EXPECT_EQ(text(window_.Create(u"", 0, {8, 8}, 0, 0)), u"既にウィンドウは作成されています。");
}

TEST_F(GameWindow, IsCentredOrKeptOnTheMonitor) {
  Open(kLevelWindow, {320, 240});
  // Centred: (1024 - 320) / 2 is 352 and (768 - 240) / 2 is 264.
  EXPECT_EQ(window_.GetNormalWindowRect()->Corner(), (Point{352, 264}));
  ASSERT_OK(window_.Close());
  Open(kLevelWindow, {320, 240}, Point{5000, -70});
  // Pulled back until the whole window fits: 1024 - 320 is 704, and the negative y becomes 0.
  EXPECT_EQ(window_.GetNormalWindowRect()->Corner(), (Point{704, 0}));
}

TEST_F(GameWindow, ClosingAndDoubleClicksNeedTheirOptions) {
  Open(kLevelWindow, {320, 240});
  const platform::WindowEvent second_click{
      .kind = EventKind::kButtonDown, .code = platform::kKeyLeftButton, .double_click = true};
  // A window manager that does not take Alt+F4 for itself leaves it to the window.
  const platform::WindowEvent alt_f4{
      .kind = EventKind::kKeyDown, .code = platform::kKeyF4, .modifiers = platform::kModifierAlt};
  // The counts below add up both rounds. Without the options, the two ways to close send nothing
  // and the double click arrives as a plain press; with them, there are two kClose messages and
  // one double click.
  for (const uint32_t options : {0U, uint32_t{kOptionClose | kOptionDoubleClicks}}) {
    ASSERT_OK(window_.SetOptionFlags(options));
    Inject(window_, {EventKind::kCloseRequested});
    Inject(window_, alt_f4);
    Inject(window_, second_click);
  }
  EXPECT_EQ(hook_.Count(kClose), 2U);
  EXPECT_EQ(hook_.Count(kLButtonDown), 1U);
  EXPECT_EQ(hook_.Count(kLButtonDblClk), 1U);
  // Closing is reported to the hook, but the window itself stays open.
  EXPECT_TRUE(window_.IsWindow());
}

TEST_F(GameWindow, ScalesToFullScreenAndComesBackToItsPlace) {
  Open(kLevelWindow, {320, 180}, Point{40, 30});
  ASSERT_OK(window_.ChangeCooperationLevel(kLevelFullScreen));
  // The width sets the scale, 1024 / 320 = 3.2. The height becomes 576, and the 192 lines left
  // over are split into 96 above and 96 below.
  ExpectView({0, 96}, {1024, 576});
  EXPECT_EQ(window_.ScreenToView({512, 96 + 288}), (Point{160, 90}));
  EXPECT_EQ(window_.ViewToScreen({160, 90}), (Point{512, 384}));

  ASSERT_OK(window_.ChangeDisplaySize({200, 200}, 0, 0));
  // Now the height sets the scale, 768 / 200 = 3.84, which leaves 128 free on either side.
  ExpectView({128, 0}, {768, 768});

  ASSERT_OK(window_.ChangeCooperationLevel(kLevelWindow));
  ExpectView({0, 0}, {200, 200});
  // The window returns to its old place, but with the size that was set during full screen.
  EXPECT_EQ(window_.GetWindowRect(), Rect::At({40, 30}, {200, 200}));
}

// The only mode is narrower than 2000. Opening falls back to a normal window, while a later
// request fails and leaves the level as it was.
TEST_F(GameWindow, StaysAWindowWhenNoModeIsLargeEnough) {
  Open(kLevelExclusive, {2000, 100});
  EXPECT_EQ(window_.GetCooperationLevel(), kLevelNormal);
  EXPECT_EQ(std::u16string_view(window_.ChangeCooperationLevel(kLevelFullScreen).Text()),
            u"適合するディスプレイモードが見つかりませんでした。");
  EXPECT_EQ(window_.GetCooperationLevel(), kLevelNormal);
  ExpectView({0, 0}, {2000, 100});
}

TEST_F(GameWindow, RequestsMadeInTheBackgroundApplyOnActivation) {
  Open(kLevelWindow, {320, 240});
  Inject(window_, {EventKind::kFocusLost});
  EXPECT_FALSE(window_.IsWindowActive());
  ASSERT_OK(window_.ChangeCooperationLevel(kLevelFullScreen));
  ASSERT_OK(window_.ChangeDisplaySize({100, 100}, 0, 0));
  // The new size already shows in the window, but the change to full screen waits for the focus.
  ExpectView({0, 0}, {100, 100});

  Inject(window_, {EventKind::kFocusGained});
  ExpectView({128, 0}, {768, 768});
}

TEST_F(GameWindow, ExclusiveStaysActive) {
  Open(kLevelExclusive, {320, 240});
  Inject(window_, {EventKind::kFocusLost});
  EXPECT_TRUE(window_.IsWindowActive());
  EXPECT_EQ(hook_.Count(kTimer), 1U);
}

TEST_F(GameWindow, FitsTheViewIntoASizeItDidNotAskFor) {
  Open(kLevelWindow, {320, 240});
  window_.Native()->ResizeClient({160, 200});
  // The narrower side decides: 160 / 320 halves the view to 160 x 120, with 40 lines free above it
  // and below.
  ExpectView({0, 40}, {160, 120});
  EXPECT_EQ(window_.GetClientRect().Dimensions(), (Size{160, 200}));
}

TEST(DisplayModes, BestFitIsTheSmallestThatHoldsTheRequest) {
  // The list is in no order that would give the answer away, and 720 x 400 is small but too low
  // for 480 lines.
  const std::vector<platform::DisplayMode> modes = {
      {{1920, 1080}, 32, 60}, {{800, 600}, 32, 75}, {{800, 600}, 32, 60},
      {{800, 600}, 32, 56},   {{720, 400}, 32, 70},
  };
  // With 0 as the requested rate, the last argument, 60, picks among the three modes of 800 x 600;
  // below, a request for 75 overrides it.
  EXPECT_EQ(FindBestFittingMode(modes, {640, 480}, 0, 60), modes[2]);
  EXPECT_EQ(FindBestFittingMode(modes, {640, 480}, 75, 60), modes[1]);
  EXPECT_EQ(FindBestFittingMode(modes, {801, 480}, 0, 60), modes[0]);
  // One column more than the widest mode has, so there is no result.
  EXPECT_EQ(FindBestFittingMode(modes, {1921, 480}, 0, 60), std::nullopt);
}

}  // namespace
}  // namespace pimora::test
