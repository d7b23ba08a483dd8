// A script's window on a real X server, seen and operated from outside.
#include <gmock/gmock.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "host/graphics/window/window_pictures.h"
#include "script/vm/environment/environment.h"
#include "support/engine_sandbox.h"
#include "support/virtual_desktop.h"

namespace pimora::test {
namespace {

constexpr char kScene[] = R"(
Option loose type
Include "host.vdh"
Include "testing.vdh"

Window screen

Function void main()
  InputFilter input
  input.OpenFilter(true)
  input.FlushInputQueue(16)
  screen.CreateDisplay("scene", LevelWindow, 320, 200)
  screen.SetOptionalFuncFlag(OptionClose)

  Resource sky, ball
  sky.LoadImage("sky.png")
  ball.LoadImage("ball.png")
  Sprite back, front, caption
  back.AttachImage(sky)
  front.AttachImage(ball)
  front.MovePosition(40, 30)
  caption.CreateSprite(FormatRgba, 320, 50)
  caption.SetBackColor(0, false)
  caption.MovePosition(0, 150)
  DrawTextParam text
  text.rcArea := Rect(0, 0, 319, 49)
  text.ptCurPos := Point(10, 10)
  text.rgbColor := 0FFFFFFFFH
  text.nFontSize := 24
  text.nLineHeight := 30
  caption.DrawText(text, "Press a key 押して")
  back.SetVisible(true)
  front.SetVisible(true)
  caption.SetVisible(true)
  screen.AddSprite(2, back)
  screen.AddSprite(1, front)
  screen.AddSprite(0, caption)
  screen.UpdateWindow()
  File file
  file.Open("saved.bmp", FileCreate | FileWrite)
  file.SaveThumbnailImage(screen)
  file.Close()

  InputEvent event
  input.GetInputEvent(event, 60000)
  Print(event.iKeyNum)
  WndSpriteCmd command
  screen.GetCommand(command, 60000)
  Print(command.strID)
EndFunc
)";

TEST(ScriptDesktop, ShowsPicturesAndTextAndHearsAKeyAndTheCloseButton) {
  const EngineSandbox sandbox;
  const auto shell = [&](const std::string& command) {
    return RunCommand("cd '" + sandbox.Path() + "' && " + command);
  };
  shell(
      "convert -size 320x200 gradient:navy-orange PNG24:sky.png && convert -size 80x80 xc:none"
      " -fill '#20e060a0' -draw 'circle 40,40 40,2' PNG32:ball.png");
  sandbox.Write("main.vds", kScene);
  const VirtualDesktop desktop;
  ASSERT_TRUE(desktop.IsRunning());
  const std::string display = std::string("DISPLAY=") + std::getenv("DISPLAY");
  auto game = std::async(std::launch::async,
                         [&] { return sandbox.Run("main.vds", display + " SDL_VIDEODRIVER=x11"); });

  const std::string window = WaitForWindow("scene");
  ASSERT_NE(window, "") << game.get().errors;
  EXPECT_TRUE(Eventually([&] {
    return shell("import -window " + window +
                 " seen.png && compare -metric AE seen.png saved.bmp null: 2>&1")
               .output == "0";
  }));
  EXPECT_EQ(shell("convert sky.png ball.png -geometry +40+30 -composite expected.png && compare"
                  " -metric AE -fuzz 1% expected.png[320x150+0+0] seen.png[320x150+0+0] null: 2>&1")
                .output,
            "0");
  EXPECT_NE(shell("compare -metric AE -fuzz 20% expected.png seen.png null: 2>&1").output, "0");

  // A busy window manager now and then lets the first alt+F4 through to the window unseen.
  Xdotool("windowactivate --sync " + window + " key k");
  EXPECT_TRUE(Eventually([&] {
    Xdotool("key alt+F4");
    return game.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
  }));
  const EngineRun run = game.get();
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, "75\nID_APP_EXIT\n") << run.errors;
}

// The example game: the boat follows the mouse, F5 leaves a saved game, and closing ends it.
TEST(ExampleGame, SteersByMouseSavesAndQuitsWhenClosed) {
  const EngineSandbox sandbox;
  sandbox.CopyFromSource("examples");
  const auto shell = [&](const std::string& command) {
    return RunCommand("cd '" + sandbox.Path() + "' && " + command);
  };
  const VirtualDesktop desktop;
  ASSERT_TRUE(desktop.IsRunning());
  const std::string display = std::string("DISPLAY=") + std::getenv("DISPLAY");
  auto game = std::async(std::launch::async,
                         [&] { return sandbox.Run("game.vds", display + " SDL_VIDEODRIVER=x11"); });
  const std::string window = WaitForWindow("Lantern Catch");
  ASSERT_NE(window, "") << game.get().errors;
  Xdotool("windowactivate --sync " + window);

  // The hull's colour where the boat should be, below the line that the lanterns fall to. The
  // game steers only when the pointer moves, and it may first look after the first move here, so
  // the pointer goes on moving; both places put the boat against the same edge.
  std::string seen;
  const auto boat_at = [&](int pointer_x, int hull_x) {
    return Eventually([&] {
      for (const int x : {pointer_x + 1, pointer_x}) {
        Xdotool("mousemove --window " + window + " " + std::to_string(x) + " 300");
      }
      seen = shell("import -window " + window + " seen.png && convert seen.png -format '%[hex:p{" +
                   std::to_string(hull_x) + ",432}]' info:")
                 .output;
      return seen == "6B3F1C";
    });
  };
  EXPECT_TRUE(boat_at(40, 60)) << seen;
  EXPECT_TRUE(boat_at(600, 580)) << seen;

  Xdotool("key F5");
  EXPECT_TRUE(Eventually([&] { return shell("test -s lantern.sav").status == 0; }));

  EXPECT_TRUE(Eventually([&] {
    Xdotool("key alt+F4");
    return game.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
  }));
  const EngineRun run = game.get();
  EXPECT_EQ(run.status, 0) << run.errors;
}

// One run of the example game on the desktop, steered and closed from outside as a player would.
class ExampleGameRun {
 public:
  explicit ExampleGameRun(const EngineSandbox& sandbox) : sandbox_(sandbox) {
    const std::string display = std::string("DISPLAY=") + std::getenv("DISPLAY");
    game_ = std::async(std::launch::async, [&, display] {
      return sandbox_.Run("game.vds", display + " SDL_VIDEODRIVER=x11");
    });
    window_ = WaitForNewWindow({});
    if (!window_.empty()) Xdotool("windowactivate --sync " + window_);
  }

  const std::string& Window() const { return window_; }

  // A load puts up the window again, as a new one.
  bool Reopened() {
    window_ = WaitForNewWindow(window_);
    if (window_.empty()) return false;
    Xdotool("windowactivate --sync " + window_);
    return true;
  }

  // To the focused window, never to a window named by id: a load replaces the window between the
  // press and the release, and a release sent to the old id would leave the key down in the
  // server, which then repeats it into the new window as further presses.
  void Press(const std::string& key) {
    Xdotool("windowactivate --sync " + window_ + " key " + key);
  }

  // The boat against one edge while the arrow key is held, found by the colour of its hull.
  bool SteersTo(const std::string& key, int hull_x) {
    Xdotool("windowactivate --sync " + window_ + " keydown " + key);
    const bool there = Eventually([&] {
      seen_ =
          Shell("import -window " + window_ + " seen.png && convert seen.png -format '%[hex:p{" +
                std::to_string(hull_x) + ",432}]' info:")
              .output;
      return seen_ == "6B3F1C";
    });
    Xdotool("keyup " + key);
    return there;
  }

  // A click on the close box at the right end of the title bar that the window manager puts above
  // the window. The window manager then asks the window to close.
  bool EndsFromTheCloseBox() {
    const std::optional<ScreenArea> area = GetClientArea(window_);
    if (!area) return false;
    const std::string close_box = std::to_string(area->x + area->width - kCloseBoxInset) + " " +
                                  std::to_string(area->y - kCloseBoxInset);
    return Eventually([&] {
      Xdotool("mousemove " + close_box + " click 1");
      return game_.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
    });
  }

  EngineRun Finish() { return game_.get(); }
  const std::string& Seen() const { return seen_; }
  CommandResult Shell(const std::string& command) const {
    return RunCommand("cd '" + sandbox_.Path() + "' && " + command);
  }

 private:
  // From the client area's top right corner, in pixels, for the window manager's usual theme.
  static constexpr int kCloseBoxInset = 10;

  static std::string WaitForNewWindow(const std::string& old_window) {
    std::string id;
    Eventually([&] {
      id = Xdotool("search --onlyvisible --name '^Lantern Catch$' 2>/dev/null");
      return !id.empty() && id.find('\n') == std::string::npos && id != old_window;
    });
    return id != old_window && id.find('\n') == std::string::npos ? id : std::string();
  }

  const EngineSandbox& sandbox_;
  std::future<EngineRun> game_;
  std::string window_;
  std::string seen_;
};

bool HasDesktopTools() {
  return RunCommand("command -v Xvfb openbox xdotool import convert xprop >/dev/null").status == 0;
}

// What a load does not bring back, the game sets again: the close box still ends it and the keys
// still steer, before any load, after a save and a load, and after a load in a new process.
TEST(ExampleGame, EndsFromItsCloseBoxAndSteersByKeysAfterEveryLoad) {
  if (!HasDesktopTools()) GTEST_SKIP() << "needs Xvfb, openbox, xdotool and ImageMagick";
  const EngineSandbox sandbox;
  sandbox.CopyFromSource("examples");
  const VirtualDesktop desktop;
  ASSERT_TRUE(desktop.IsRunning());

  const auto play = [&](const std::string& stage,
                        const std::function<bool(ExampleGameRun&)>& loads) {
    SCOPED_TRACE(stage);
    ExampleGameRun game(sandbox);
    ASSERT_NE(game.Window(), "") << game.Finish().errors;
    ASSERT_TRUE(loads(game));
    EXPECT_TRUE(game.SteersTo("Left", 60)) << game.Seen();
    EXPECT_TRUE(game.SteersTo("Right", 580)) << game.Seen();
    EXPECT_TRUE(game.EndsFromTheCloseBox());
    const EngineRun run = game.Finish();
    EXPECT_EQ(run.status, 0) << run.errors;
  };
  const auto load = [](ExampleGameRun& game) {
    game.Press("F9");
    return game.Reopened();
  };

  play("before any load", [](ExampleGameRun&) { return true; });
  play("after a save and a load", [&](ExampleGameRun& game) {
    game.Press("F5");
    if (!Eventually([&] { return game.Shell("test -s lantern.sav").status == 0; })) return false;
    return load(game);
  });
  play("after a load in a new process", load);
}

TEST(ExampleGame, PlaysItselfWithoutADisplayAndLeavesItsPicture) {
  const EngineSandbox sandbox;
  sandbox.CopyFromSource("examples");
  const EngineRun run = sandbox.Run("game.vds unattended");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(
      RunCommand("cd '" + sandbox.Path() + "' && identify -format '%w %h' lantern.bmp").output,
      "640 480");
}

TEST(WindowPictures, ACursorKeepsItsHotSpotAndAnUnreadableIconIsPassedOver) {
  const ScratchDirectory folder;
  RunCommand("convert -size 8x4 xc:none -fill red -draw 'point 1,0' '" + folder.Path("a.ico") +
             "'");
  std::string cursor_file = folder.Read("a.ico");
  ASSERT_GT(cursor_file.size(), 22U);
  cursor_file[2] = 2;
  cursor_file.replace(10, 4, {3, 0, 2, 0});
  folder.Write("a.cur", cursor_file);

  RTMEnvironment environment;
  environment.AddIcon(u"first", folder.WidePath("missing.ico"));
  environment.AddIcon(u"second", folder.WidePath("a.ico"));
  environment.AddCursor(u"hand", folder.WidePath("a.cur"));
  EXPECT_TRUE(LoadMainIcon(&environment));
  EXPECT_FALSE(LoadNamedCursor(&environment, u"foot"));
  const platform::CursorHandle cursor = LoadNamedCursor(&environment, u"hand");
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->hot_spot, (platform::Point{3, 2}));
  EXPECT_EQ(cursor->picture.pixels[0] >> 24, 0U);
  EXPECT_EQ(cursor->picture.pixels[1], 0xFFFF0000U);
}

}  // namespace
}  // namespace pimora::test
