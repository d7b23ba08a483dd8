// Windows on a real X server, under a real window manager.
#include <SDL.h>

#include "engine/window/input/input_filter.h"
#include "engine/window/window_fixture.h"
#include "platform/desktop/desktop_module.h"
#include "support/scratch_directory.h"

namespace pimora::test {
namespace {

using enum MessageType;

// A game window that paints a pattern into its view.
struct Game {
  // Each pixel holds its own place: (3, 2) gives 0xC000 | 0x20 | 1 = 0xC021. The lowest bit keeps
  // the image from containing black, so it can be told from the bars around it. The hook captures
  // this, so a Game must stay where it was built.
  Game(const std::u16string& title, int32_t level, Size size, std::optional<Point> position = {})
      : image(MakeImage(size, [](int32_t x, int32_t y) { return x << 14 | y << 4 | 1; })) {
    // Set before Create, so that even the first paint message finds it.
    hook.on_message = [this](EWindow&, const WindowMessage& message) {
      if (message.type != kPaint) return;
      WindowDC device = window.BeginPaint();
      const Size view = window.GetViewSize();
      // The image is stretched to the current view, so the same code serves windowed, resized and
      // full-screen tests.
      EXPECT_OK(DrawImageBufferToDC(device, *image, window.GetViewOrigin(), &view));
    };
    EXPECT_OK(window.Create(title, level, size, 0, 0, position));
    // The title is narrowed one character at a time, so it has to be plain ASCII.
    id = WaitForWindow(std::string(title.begin(), title.end()));
  }

  // The window manager activates windows in its own time, so this polls and handles messages until
  // the active window is this one.
  bool WaitForFocus() const {
    return PumpUntil([&] { return Xdotool("getactivewindow 2>/dev/null") == id; });
  }

  // Asks both sides: what the X server reports, and what the window believes about its position
  // and size. The window's own values can lag behind until its messages are handled, which is why
  // this pumps.
  bool WaitForClientArea(const ScreenArea& area) const {
    return PumpUntil([&] {
      return GetClientArea(id) == area && window.ClientToScreen({}) == Point{area.x, area.y} &&
             window.GetClientRect().Dimensions() == Size{area.width, area.height};
    });
  }

  // Text from an input method is put in brackets, so it can be told from characters typed by key.
  std::u16string Typed() const {
    std::u16string text;
    for (const WindowMessage& message : hook.messages) {
      if (message.type == kChar) text += static_cast<char16_t>(message.code);
      if (message.type == kImeComposition) text += u"[" + message.text + u"]";
    }
    return text;
  }

  // The window comes after the image and hook, so it is destroyed first and can't paint with
  // either once they are gone.
  const ImageRef image;
  RecordingHook hook;
  EGameWindow window{&hook};
  std::string id;
};

TEST(RealDesktop, ShowsTheImageAtItsExactSizeAndPlace) {
  RunOnVirtualDesktop([] {
    Game game(u"exact", kLevelWindow, {321, 243}, Point{60, 70});
    ASSERT_TRUE(PumpUntil([&] {
      // The corner belongs to the outer frame. Waiting for a client area below 70 makes sure that
      // the window manager has added its title bar, so the corner read next is final.
      return game.window.GetNormalWindowRect()->Corner() == Point{60, 70} &&
             game.window.ClientToScreen({}).y > 70;
    }));
    const Point corner = game.window.ClientToScreen({});
    const ScreenArea client{corner.x, corner.y, 321, 243};
    ASSERT_TRUE(game.WaitForClientArea(client));

    // Row by row from the top, the order in which the captured screen is compared.
    std::vector<uint32_t> expected;
    for (int32_t y = 0; y < 243; ++y) {
      for (int32_t x = 0; x < 321; ++x) expected.push_back(GetImagePixel(*game.image, x, y));
    }
    EXPECT_TRUE(PumpUntil([&] { return CaptureScreen(client) == expected; }));

    // Uncovering repairs the picture even though this thread handles no message.
    Xdotool("windowminimize --sync " + game.id + " windowactivate --sync " + game.id);
    EXPECT_TRUE(Eventually([&] { return CaptureScreen(client) == expected; }));

    // The client area keeps its corner and changes only its size.
    ASSERT_OK(game.window.ChangeDisplaySize({200, 100}, 0, 0));
    EXPECT_TRUE(game.WaitForClientArea({corner.x, corner.y, 200, 100}));
  });
}

TEST(RealDesktop, KeyboardAndMouseReachTheFilterAndTheHook) {
  RunOnVirtualDesktop([] {
    Game game(u"input", kLevelWindow, {320, 240});
    ASSERT_TRUE(game.WaitForFocus());
    EInputFilter filter;
    // The transparent flag lets the keys reach the hook as well as the queue; the context flag
    // adds the shift state to the code of A.
    filter.SetFilterFlags(kFilterContextKey | kFilterTransparent);
    filter.AddFilter({kDeviceKeyboard, 0, 37}, {kDeviceJoystick, 0, kJoyLeft});
    filter.FlushInputQueue(100);
    filter.OpenFilter(&game.window);

    // These actions make eight presses: Left is assigned to the joystick, shift and A count
    // separately, and the right button and the wheel come last as mouse codes.
    Xdotool("mousemove --window " + game.id + " 30 40 key Left shift+a Return F5 comma " +
            "click 3 click 4");
    std::vector<int32_t> codes;
    ASSERT_TRUE(PumpUntil([&] {
      for (EInputKey key; filter.GetInputEvent(key, 0).Succeeded();) codes.push_back(key.code);
      return codes.size() >= 8;
    }));
    EXPECT_THAT(codes, testing::ElementsAre(kJoyLeft, 16, 0x1041, 13, 116, 188, 2, 40));
    // Left and F5 produce no character, so three remain. The mouse point below is relative to the
    // client area, like the xdotool coordinates.
    EXPECT_EQ(game.Typed(), u"A\r,");
    EXPECT_EQ(game.hook.OfType(kRButtonDown).at(0).point, (Point{30, 40}));
    EXPECT_TRUE(game.window.IsUnderCursor());

    // Earlier messages would otherwise show up in Typed again.
    game.hook.messages.clear();
    ASSERT_OK(game.window.SetOptionFlags(kOptionIme | kOptionClose));
    platform::DesktopModule::Get().RunOnVideoThread([] {
      // Plays the part of an input method by pushing a finished text for the window with the
      // keyboard focus. SDL copies the event, so a local variable is enough.
      SDL_Event commit{.text = {SDL_TEXTINPUT, 0, SDL_GetWindowID(SDL_GetKeyboardFocus()), "日本"}};
      SDL_PushEvent(&commit);
    });
    Xdotool("key b Return alt+F4");
    EXPECT_TRUE(PumpUntil([&] { return game.hook.Count(kClose) == 1; }));
    EXPECT_EQ(game.Typed(), u"[日本]b\r");
  });
}

TEST(RealDesktop, PointerIsCapturedOrConfined) {
  RunOnVirtualDesktop([] {
    Game game(u"pointer", kLevelWindow, {200, 100}, Point{300, 300});
    ASSERT_TRUE(game.WaitForFocus());
    const ScreenArea client = GetClientArea(game.id).value();
    // Puts the pointer inside the window; the resulting move shows that the window follows it
    // before the capture starts.
    EWindow::SetCursorPos({client.x + 5, client.y + 6});
    ASSERT_TRUE(PumpUntil([&] { return game.hook.Count(kMouseMove) > 0; }));
    game.window.SetCursor(platform::Cursor::FromPicture(platform::Picture({8, 8}, ~0U), {1, 1}));

    game.window.SetCapture();
    // The release happens at (10, 20) on the screen, far outside a window placed at (300, 300). It
    // arrives only because of the capture, with a point that ClientToScreen maps back.
    Xdotool("mousedown 1 mousemove 10 20 mouseup 1");
    ASSERT_TRUE(PumpUntil([&] { return game.hook.Count(kLButtonUp) == 1; }));
    EXPECT_EQ(game.window.ClientToScreen(game.hook.OfType(kLButtonUp)[0].point), (Point{10, 20}));
    game.window.ReleaseCapture();

    ASSERT_OK(game.window.ChangeCooperationLevel(kLevelNormal));
    EXPECT_TRUE(PumpUntil([&] {
      // Repeated on each pass, since the confinement may take effect after the first move. A
      // client area of 200 x 100 stops the pointer at its last pixel, 199 and 99 from the corner.
      Xdotool("mousemove 1000 700");
      return EWindow::GetCursorPos() == Point{client.x + 199, client.y + 99};
    }));
  });
}

TEST(RealDesktop, AResizableWindowFitsItsView) {
  RunOnVirtualDesktop([] {
    Game game(u"resizable", kLevelWindow, {200, 100});
    ASSERT_OK(game.window.SetOptionFlags(kOptionResize));
    game.window.SetIcon(platform::Picture({16, 16}, ~0U));
    EXPECT_THAT(RunCommand("xprop -id " + game.id + " _NET_WM_ICON").output,
                testing::HasSubstr("16 x 16"));

    // The width allows a scale of 2 and the height 3. The smaller one wins, so the view is 400 x
    // 200 with (300 - 200) / 2 = 50 empty rows above it.
    Xdotool("windowsize " + game.id + " 400 300");
    ASSERT_TRUE(PumpUntil([&] { return game.window.GetViewSize() == Size{400, 200}; }));
    EXPECT_EQ(game.window.GetViewOrigin(), (Point{0, 50}));
    // A request for 10 x 10 ends at half the original size.
    Xdotool("windowsize " + game.id + " 10 10");
    EXPECT_TRUE(PumpUntil([&] { return game.window.GetViewSize() == Size{100, 50}; }));
  });
}

TEST(RealDesktop, StartsInFullScreen) {
  RunOnVirtualDesktop([] {
    Game game(u"start", kLevelFullScreen, {320, 180});
    ASSERT_TRUE(game.WaitForClientArea({0, 0, 1024, 768}));
    // 1024 / 320 = 3.2 makes the image 576 high, leaving (768 - 576) / 2 = 96 rows above. Row 95
    // is therefore black, and row 96 shows the image's first pixel, whose value is 1.
    EXPECT_TRUE(PumpUntil([] { return CaptureScreen({0, 95, 1, 2}) == std::vector{0U, 1U}; }));
    EXPECT_TRUE(game.window.IsWindowActive());
  });
}

TEST(RealDesktop, FullScreenScalesMapsClicksBackAndYieldsToOthers) {
  const auto body = [] {
    Game game(u"full", kLevelWindow, {640, 480}, Point{100, 100});
    ASSERT_TRUE(game.WaitForFocus());
    const ScreenArea windowed = GetClientArea(game.id).value();
    // Keeps the desktop's resolution, so the image is scaled to the screen instead.
    game.window.SetChangeDisplayMode(false);
    ASSERT_OK(game.window.ChangeCooperationLevel(kLevelFullScreen));
    ASSERT_TRUE(game.WaitForClientArea({0, 0, 1920, 1080}));
    // 1080 / 480 = 2.25, so the view is 640 * 2.25 = 1440 wide, with (1920 - 1440) / 2 = 240 black
    // columns on each side.
    EXPECT_EQ(game.window.GetViewOrigin(), (Point{240, 0}));
    EXPECT_EQ(game.window.GetViewSize(), (Size{1440, 1080}));
    EXPECT_TRUE(PumpUntil([] { return CaptureScreen({239, 0, 2, 1}) == std::vector{0U, 1U}; }));

    Xdotool("mousemove 960 270 click 1");
    ASSERT_TRUE(PumpUntil([&] { return game.hook.Count(kLButtonDown) == 1; }));
    const Point click = game.window.ClientToScreen(game.hook.OfType(kLButtonDown)[0].point);
    // The click maps back through the same scale: (960 - 240) / 2.25 = 320 and 270 / 2.25 = 120.
    EXPECT_EQ(game.window.ScreenToView(click), (Point{320, 120}));

    Xdotool("windowminimize " + game.id);
    ASSERT_TRUE(PumpUntil([&] { return !game.window.IsWindowActive(); }));
    Xdotool("windowactivate " + game.id);
    ASSERT_TRUE(PumpUntil([&] { return game.window.IsWindowActive(); }));
    // Coming back from the taskbar must restore the full-screen area, not the windowed one.
    ASSERT_TRUE(game.WaitForClientArea({0, 0, 1920, 1080}));

    ASSERT_OK(game.window.ChangeCooperationLevel(kLevelWindow));
    EXPECT_TRUE(game.WaitForClientArea(windowed));
    EXPECT_TRUE(PumpUntil([&] { return game.window.GetViewSize() == Size{640, 480}; }));
  };
  // The larger desktop has a different shape from the 640 x 480 image, which makes the side bars
  // appear.
  RunOnVirtualDesktop(body, 1920, 1080);
}

TEST(RealDesktop, ClipboardIsSharedWithOtherPrograms) {
  RunOnVirtualDesktop([] {
    ASSERT_TRUE(platform::SetClipboardText(u"写し\nline"));
    EXPECT_EQ(RunCommand("xclip -selection clipboard -o").output, "写し\nline");

    // xclip stays in the background to serve the text. Redirecting its output keeps it from
    // holding the command's pipe open. It may take the clipboard a little later, so the next check
    // polls.
    RunCommand("printf '貼る' | xclip -selection clipboard >/dev/null 2>&1");
    EXPECT_TRUE(Eventually([] { return platform::GetClipboardText() == u"貼る"; }));
    EXPECT_TRUE(platform::HasClipboardText());
  });
}

}  // namespace
}  // namespace pimora::test
