/*
 * Drives a window with injected input and timer messages and checks the pixels it shows, the
 * commands it queues and the ticks it passes on. Stage nests a clickable control in a dialog in a
 * display sprite and attaches that to the window's interface. Input runs inwards through these to
 * the control, whose notification comes back out through the command queue. A change only marks an
 * area, so the window has to paint before its pixels are read.
 */
#include "sprite/window/window_sprite.h"

#include <thread>

#include "engine/window/input/input_filter.h"
#include "engine/window/stereo/anaglyph_view.h"
#include "engine/window/window_fixture.h"
#include "platform/threads/clock.h"
#include "sprite/sprite_fixture.h"
#include "sprite/window/image_region.h"

namespace pimora::test {
namespace {

using ::testing::ElementsAre;

// Reports clicks and wheel turns with the x coordinate inside itself as the parameter, and claims
// the key A. Returning true marks a message as used up.
class Clicker : public ESpriteInterface {
 public:
  bool OnLButtonDown(uint32_t, Point point) override {
    return NotifyCommand(this, 1, ParentToLocal(point).x).Succeeded();
  }
  bool OnKeyMessage(EWindow*, const WindowMessage& message) override { return message.code == 'A'; }
  void AdvanceTime(uint32_t milliseconds) override { steps.push_back(milliseconds); }
  bool OnMouseWheel(uint32_t, int32_t delta, Point point) override {
    return NotifyCommand(this, delta, ParentToLocal(point).x).Succeeded();
  }

  std::vector<uint32_t> steps;
};

// A 64 x 48 picture with the control "dlg\ok" at (20, 20), in a window twice that size.
struct Stage {
  Stage() {
    Paint(display, {0, 0, 64, 48}, 0);
    display.SetBackColor(0x0000FF, true);
    display.InvalidateRect(nullptr);
    dialog.SetSpriteID(u"dlg");
    Paint(dialog, {10, 10, 40, 30}, 0);
    display.AddSprite(0, &dialog);
    ok.SetSpriteID(u"ok");
    Paint(ok, {10, 10, 10, 10}, 0xFF0000);
    dialog.AddSprite(0, &ok);
    root.AttachDisplaySprite(&display);
    root.EnableCommandQueue(true);
  }

  // Kept out of the constructor because a window belongs to the thread that creates it, and the
  // thread test opens it on a second one.
  void Open() {
    ASSERT_OK(window.Create({.client_size = {128, 96}}));
    window.ShowWindow();
    Pump();
  }

  // Members are destroyed from the last up, so the window goes first, while the interface and the
  // sprites it points to still exist.
  ESpriteInterface display, dialog;
  Clicker ok;
  EWindowSpriteInterface root;
  EWindow window{&root};
};

struct WindowSprite : ::testing::Test, Stage {
  WindowSprite() {
    window.SetWindowInterface(&root);  // Again, now that the clock stands still.
    Open();
  }
  platform::ManualClock clock;
};

TEST_F(WindowSprite, ShowsChangesAlsoWhenStretched) {
  EXPECT_EQ(ShownPixel(window, 25, 25), 0xFF0000u);
  EXPECT_FALSE(window.GetUpdateRect());

  root.SetDestinationRect(Box{0, 0, 128, 96});
  Pump();
  EXPECT_EQ(ShownPixel(window, 50, 50), 0xFF0000u);
  EXPECT_EQ(ShownPixel(window, 0, 0), 0x0000FFu);
  EXPECT_EQ(ShownPixel(window, 127, 95), 0x0000FFu);

  // In the picture the control moves from (20, 20) to (35, 13), so the window pixel (50, 50),
  // which shows (25, 25), turns black.
  ok.SetPosition({25, 3});
  Pump();
  const platform::Picture partial = window.Native()->Snapshot();
  root.InvalidateRect(nullptr);
  Pump();
  // Painting only the changed area has to give the same pixels as painting everything, also at
  // stretched edges.
  EXPECT_TRUE(partial.pixels == window.Native()->Snapshot().pixels);
  EXPECT_EQ(ShownPixel(window, 50, 50), 0u);
}

TEST_F(WindowSprite, ShowsBothEyesThroughAStereoView) {
  EAnaglyphView view(0);
  ASSERT_OK(view.AttachWindow(&window));
  ASSERT_OK(view.SetViewSize({64, 48}));
  ASSERT_OK(display.CreateStereoBuffer({.zFocus = 48, .xParallax = 4, .zOffset = 96}));
  dialog.SetBackColor(0xFFFFFF, true);
  dialog.InvalidateRect(nullptr);
  display.SetBackColor(0, true);
  display.InvalidateRect(nullptr);
  root.SetStereoView(&view);
  Pump();
  // Both points lie just outside the dialog, at its left and right edges, and would be black in a
  // flat picture. They show colour because each eye sees the dialog shifted.
  const Pixel left_fringe = ShownPixel(window, 9, 12);
  const Pixel right_fringe = ShownPixel(window, 50, 12);
  EXPECT_NE(left_fringe, 0u);
  EXPECT_NE(right_fringe, 0u);
  EXPECT_NE(left_fringe, right_fringe);
  // The view dies with this test body while the interface lives on in the fixture, so it is
  // detached first.
  root.SetStereoView(nullptr);
}

TEST_F(WindowSprite, QueuesClicksWithTheirPathInImageCoordinates) {
  root.SetDestinationRect(Box{0, 0, 128, 96});
  Inject(window, {EventKind::kButtonDown, platform::kKeyLeftButton, {46, 50}});

  EWndSpriteCmd command;
  // This call leaves the command in the queue, so the next gets it again and a third times out.
  ASSERT_OK(root.GetCommand(command, 0, /*remove=*/false));
  ASSERT_OK(root.GetCommand(command, 0));
  EXPECT_TRUE(command.strFullID == u"dlg\\ok");
  EXPECT_TRUE(command.strID == u"ok");
  // Half of (46, 50) is (23, 25), which is 3 to the right of the control's edge at 20.
  EXPECT_EQ(command.nParameter, 3);
  EXPECT_EQ(root.GetCommand(command, 0), zamErrTimeout);

  Point corner;
  ASSERT_OK(ok.ToWindowPoint(corner));
  EXPECT_EQ(root.ImageToClient(corner), (Point{40, 40}));
}

TEST_F(WindowSprite, FindsWhatIsUnderARestingPointerAlsoWhenStretched) {
  root.SetDestinationRect(Box{0, 0, 128, 96});
  Inject(window, {EventKind::kPointerMoved, 0, {46, 50}});
  Inject(window, {EventKind::kWheel, -120, {46, 50}});
  EWndSpriteCmd command;
  ASSERT_OK(root.GetCommand(command, 0));
  EXPECT_EQ(std::pair(command.nNotification, command.nParameter), std::pair(-120, 3));

  EXPECT_EQ(dialog.GetHover(), &ok);
  ok.SetPosition({30, 0});
  // The pointer rests at (23, 25) in the picture and the control has moved to (40, 10), so the
  // repeated mouse move finds only the dialog there.
  root.CallMouseMove();
  EXPECT_EQ(dialog.GetHover(), nullptr);
  EXPECT_EQ(display.GetHover(), &dialog);
}

TEST_F(WindowSprite, PaintsAgainAfterAFrameWithoutAnImage) {
  root.DetachDisplaySprite(&display);
  root.InvalidateRect(nullptr);
  Pump();
  root.CreateImage(kImageRgb, 8, 8, 32);
  AddBlock(root, 0, {0, 0, 4, 4}, 0x00FF00);
  Pump();
  EXPECT_EQ(ShownPixel(window, 1, 1), 0x00FF00u);
}

TEST_F(WindowSprite, LetsGoOfAFilterThatLostItsWindow) {
  EInputFilter displaced;
  EInputFilter successor;
  displaced.OpenSpriteFilter(&root);
  successor.OpenFilter(&window);
  EXPECT_EQ(displaced.GetWindowSprite(), nullptr);

  EWindow elsewhere;
  displaced.OpenFilter(&elsewhere);
  displaced.FlushInputQueue(1);
  // The key goes to the first window, so the displaced filter, now opened on another, must not see
  // it.
  Inject(window, {EventKind::kKeyDown, 'B'});
  EInputKey key;
  EXPECT_EQ(displaced.GetInputEvent(key, 0), zamErrTimeout);
}

TEST_F(WindowSprite, FilterGetsWhatControlsLeaveAndEveryRelease) {
  struct Recorder : EInputFilter {
    bool FilterMessage(WindowMessage& message) override {
      if (message.type == MessageType::kKeyDown) keys += static_cast<char>(message.code);
      if (message.type == MessageType::kKeyUp) keys += '^';
      return false;
    }
    std::string keys;
  } filter;
  filter.OpenSpriteFilter(&root);
  for (ESpriteInterface* sprite : std::vector<ESpriteInterface*>{&display, &dialog, &ok}) {
    sprite->SetFlags(kSpriteTabStop);
  }
  Inject(window, {EventKind::kKeyDown, platform::kKeyTab});
  Inject(window, {EventKind::kKeyDown, 'A'});
  Inject(window, {EventKind::kKeyUp, 'A'});
  Inject(window, {EventKind::kKeyDown, 'B'});
  // Tab is used up by moving the focus and the press of A by the control, which leaves the release
  // of A and the press of B.
  EXPECT_EQ(filter.keys, "^B");
}

TEST_F(WindowSprite, DropsShortTicksAndCapsLongOnes) {
  ok.steps.clear();
  for (const uint32_t gap : {16, 8, 11, 25000}) {
    clock.Advance(gap);
    window.SendMessage({MessageType::kTimer, kFrameTimerId});
  }
  // The tick of 8 is dropped and not saved up, or the next step would be 19.
  EXPECT_THAT(ok.steps, ElementsAre(16, 11, 10000));
}

TEST(WindowSpriteThreads, LockedScriptCanWaitForTheWindowThread) {
  Stage stage;
  platform::Event opened;
  std::thread window_thread([&] {
    stage.Open();
    opened.Set();
    platform::MessageQueue::Current()->RunUntilQuit();
    stage.window.Destroy().Ignore();
  });
  opened.Wait();

  for (int32_t x = 0; x <= 20; ++x) {
    const ScopedTreeLock lock;
    stage.ok.SetPosition({x, 0});
  }
  // The lock is held from here to Unlock, while these calls wait for a thread that needs the tree
  // as well. They have to give it up for the wait and take it back to the same level, or the test
  // would hang or count wrongly.
  EXPECT_OK(stage.root.Lock());
  EXPECT_OK(stage.root.SyncTimePaint(10000));
  stage.root.AsyncTimePaint();
  stage.root.PumpMessages(32, 10000);
  EXPECT_OK(stage.root.CallOnWindowThread([&] { stage.window.UpdateWindow(); }, /*post=*/false));
  EXPECT_EQ(stage.root.GetLockLevels(), 1u);
  EXPECT_OK(stage.root.Unlock());
  EXPECT_EQ(ShownPixel(stage.window, 39, 10), 0xFF0000u);

  // Quitting ends the message loop, and the thread then destroys its window; joining it keeps the
  // stage alive until that is done.
  stage.window.PostQuit();
  window_thread.join();
}

TEST(ImageRegion, MergesEqualRunsOfConsecutiveRows) {
  const ImageRef image = CreateImageBuffer(kImageGrey, 4, 4, 8);
  const std::string_view rows =
      "##.#"
      "##.."
      "...#"
      "##.#";
  for (int32_t index = 0; index < 16; ++index) {
    SetImagePixel(*image, index % 4, index / 4, rows[index] == '#' ? 128 : 127);
  }
  // Column 3 is interrupted in row 1 and so gives two rectangles, while the run from 0 to 1 merges
  // over rows 0 and 1. Edges are inclusive, and 128 itself is inside the region while 127 is not.
  EXPECT_THAT(*CreateRegionFromImage(image.get(), 128),
              ElementsAre(Rect{0, 0, 1, 1}, Rect{3, 0, 3, 0}, Rect{3, 2, 3, 3}, Rect{0, 3, 1, 3}));
}

}  // namespace
}  // namespace pimora::test
