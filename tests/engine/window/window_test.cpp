/*
 * Checks the plain window: the order of its messages, what painting and drawing leave on the
 * canvas, and how windows on different threads affect each other. The fixture shows a window and
 * pumps once, so its hook already holds the first messages, and tests that compare the whole list
 * clear it first. The thread tests use LoopingWindow, which runs a window on a thread of its own.
 * They coordinate with it through events, posted calls and SendCall. Timer tests replace the clock
 * with a manual one, so time passes only when they advance it.
 */
#include <atomic>
#include <thread>

#include "engine/window/window_fixture.h"
#include "platform/threads/clock.h"

namespace pimora::test {
namespace {

using enum MessageType;
using testing::ElementsAre;
using testing::Field;

class Window : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_OK(window_.Create({u"test", {64, 48}, {100, 50}}));
    window_.ShowWindow();
    Pump();
  }

  RecordingHook hook_;
  EWindow window_{&hook_};
};

TEST_F(Window, StartsWithCreationFocusSizeAndPaint) {
  std::vector<MessageType> types;
  for (const WindowMessage& message : hook_.messages) types.push_back(message.type);
  EXPECT_THAT(types, ElementsAre(kCreate, kActivate, kSetFocus, kSize, kMove, kPaint));
  // The window was created at (100, 50), so the client point (1, 2) lies at (101, 52).
  EXPECT_EQ(window_.ClientToScreen({1, 2}), (Point{101, 52}));
}

TEST_F(Window, RefusesImpossibleSizesAndForgetsWorkOnceDestroyed) {
  EWindow other;
  // A width of 0 fails even though the height is valid, and the error carries its own text.
  EXPECT_EQ(std::u16string_view(other.Create({u"", {0, 10}}).Text()),
            u"ウィンドウの作成に失敗しました。");

  bool ran = false;
  // Queued but not yet run when the window is destroyed, so it has to be dropped.
  window_.PostCall([&] { ran = true; });
  // Fetched before Destroy, so a late key press can still be sent to the platform window.
  const auto native = window_.Native();
  ASSERT_OK(window_.Destroy());
  hook_.messages.clear();
  native->InjectEvent({EventKind::kKeyDown, 'A'});
  Pump();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(hook_.messages.empty());
  EXPECT_FALSE(window_.PostMessage({kClose}));
  EXPECT_TRUE(window_.Destroy().Failed());
}

TEST_F(Window, DeliversPostedThenInputThenOnePaintThenOneTick) {
  // Replaces the clock before the timer is set, so the timer runs on manual time.
  platform::ManualClock clock;
  hook_.messages.clear();
  window_.SetTimer(kFrameTimerId, 16);
  // 2000 ms hold 125 periods of 16 ms, yet one tick arrives. Likewise the two invalidations become
  // one paint, and the two moves become one that carries the last point, (2, 3).
  clock.Advance(2000);
  window_.InvalidateRect(nullptr, false);
  window_.InvalidateRect(nullptr, false);
  window_.Native()->InjectEvent({EventKind::kPointerMoved, 0, {1, 1}});
  window_.Native()->InjectEvent({EventKind::kPointerMoved, 0, {2, 3}});
  window_.PostMessage({kCommand});
  Pump();

  const auto is = [](MessageType type) { return Field(&WindowMessage::type, type); };
  ASSERT_THAT(hook_.messages,
              ElementsAre(is(kCommand), is(kSetCursor), is(kMouseMove), is(kPaint), is(kTimer)));
  EXPECT_EQ(hook_.messages[2].point, (Point{2, 3}));
}

TEST_F(Window, PreTranslationEditsOrConsumes) {
  struct Translator : RecordingHook {
    // The code is raised before the comparison: A is delivered as B, while Y becomes Z and is
    // consumed, so it never reaches HandleMessage.
    bool PreTranslateMessage(WindowMessage& message) override { return ++message.code == 'Z'; }
  } translator;
  window_.SetWindowInterface(&translator);
  // Setting another hook detaches the old one.
  EXPECT_EQ(hook_.GetWindow(), nullptr);

  Inject(window_, {EventKind::kKeyDown, 'A'});
  Inject(window_, {EventKind::kKeyDown, 'Y'});
  EXPECT_THAT(translator.messages, ElementsAre(Field(&WindowMessage::code, 'B')));
}

TEST_F(Window, DisabledIgnoresInputAndLosingFocusEndsTheCapture) {
  window_.EnableWindow(false);
  Inject(window_, {EventKind::kKeyDown, 'A'});
  Inject(window_, {EventKind::kCloseRequested});
  EXPECT_EQ(hook_.Count(kKeyDown) + hook_.Count(kClose), 0U);

  // A disabled window can still hold the capture. Losing the focus ends it and is reported to the
  // hook once.
  window_.SetCapture();
  Inject(window_, {EventKind::kFocusLost});
  EXPECT_FALSE(window_.HasCapture());
  EXPECT_EQ(hook_.Count(kCaptureChanged), 1U);
}

TEST_F(Window, PaintingTouchesOnlyTheInvalidAreas) {
  const ImageRef red = MakeImage({64, 48}, 0xFF0000);
  hook_.on_message = [&](EWindow& window, const WindowMessage&) {
    WindowDC device = window.BeginPaint();
    EXPECT_OK(DrawImageBufferToDC(device, *red, {}));
  };
  // The right and bottom edges belong to the area, so pixel (3, 3) is painted and (4, 3) is not.
  // The second area reaches past the 64 x 48 window and is cut at (63, 47).
  for (const Rect& area : {Rect{0, 0, 3, 3}, Rect{60, 40, 99, 99}}) {
    window_.InvalidateRect(&area, false);
  }
  // Paints at once, without pumping the queue.
  window_.UpdateWindow();

  EXPECT_FALSE(window_.GetUpdateRect());
  EXPECT_EQ(ShownPixel(window_, 3, 3), 0xFF0000U);
  EXPECT_EQ(ShownPixel(window_, 63, 47), 0xFF0000U);
  EXPECT_EQ(ShownPixel(window_, 4, 3), 0U);
  // This point lies between the two areas. It would be red if they were merged into one enclosing
  // rectangle.
  EXPECT_EQ(ShownPixel(window_, 30, 30), 0U);
}

TEST_F(Window, DrawImageClipsStretchesAndConverts) {
  PIXDrawImage device;
  const ImageRef image = MakeImage({4, 4}, [](int32_t x, int32_t y) { return 0x100 * y + x + 1; });
  // Starts at column 4 of an image whose columns end at 3: nothing is drawn, but the call
  // succeeds.
  const Rect outside{4, 0, 9, 9};
  // Cut to the image, this leaves the 2 x 2 pixels from (2, 2) to (3, 3).
  const Rect corner{2, 2, 9, 9};
  const Size large{20, 20};
  EXPECT_OK(device.DrawImage(window_, image.get(), {}, nullptr, &outside));
  EXPECT_EQ(ShownPixel(window_, 0, 0), 0U);

  // The 2 x 2 part is stretched to 20 x 20, so each pixel becomes 10 x 10, and columns -5 to 14
  // are covered. Column 4 is the tenth, still source column 2; column 5 is source column 3. At (4,
  // 44) this gives 0x200 + 2 + 1 = 0x203.
  EXPECT_OK(device.DrawImage(window_, image.get(), {-5, 35}, &large, &corner));
  EXPECT_EQ(ShownPixel(window_, 4, 44), 0x203U);
  EXPECT_EQ(ShownPixel(window_, 5, 45), 0x304U);
  EXPECT_EQ(ShownPixel(window_, 15, 45), 0U);

  const ImageRef narrow = CreateImageBuffer(kImageRgb, 2, 2, 24);
  // Drawing has to handle both the 24-bit format and the flipped row order; the pixel set at (1,
  // 0) must appear there.
  FlipImageBuffer(*narrow);
  SetImagePixel(*narrow, 1, 0, 0x123456);
  EXPECT_OK(device.DrawImage(window_, narrow.get(), {}));
  EXPECT_EQ(ShownPixel(window_, 1, 0), 0x123456U);
}

TEST_F(Window, OverlayCoversTheCanvasWithoutChangingIt) {
  // Eight columns from -2 reach column 5, so column 6 already shows the image.
  window_.Native()->ShowOverlay(platform::OverlayLayer::kMenu, {-2, 4},
                                platform::Picture({8, 8}, 0x00FF00));
  EXPECT_OK(PIXDrawImage().DrawImage(window_, MakeImage({64, 48}, 0x0000FF).get(), {}));
  EXPECT_EQ(ShownPixel(window_, 5, 4), 0x00FF00U);
  EXPECT_EQ(ShownPixel(window_, 6, 4), 0x0000FFU);

  // The image drawn under the overlay comes back without another draw.
  window_.Native()->HideOverlay(platform::OverlayLayer::kMenu);
  EXPECT_EQ(ShownPixel(window_, 5, 4), 0x0000FFU);
}

// A window with a message loop of its own.
class LoopingWindow {
 public:
  // The window is created, pumped and closed on the new thread, which therefore receives its
  // messages. The constructor waits until creation is done, so callers can use the window right
  // away.
  explicit LoopingWindow(EWindowInterface* hook) : window(hook) {
    platform::Event ready;
    thread_ = std::thread([&] {
      EXPECT_OK(window.Create(u"thread", kLevelWindow, {64, 48}, 0, 0));
      ready.Set();
      EXPECT_TRUE(EGameWindow::PumpMessages(platform::kInfinite));
      EXPECT_OK(window.Close());
    });
    ready.Wait();
  }
  ~LoopingWindow() {
    // Quitting ends PumpMessages, after which the thread closes the window. The join has to finish
    // before the window member is destroyed.
    window.PostQuit();
    thread_.join();
  }

  EGameWindow window;

 private:
  std::thread thread_;
};

TEST(WindowThreads, OneStallsWhileAnotherPaintsAndNoBurstFollows) {
  platform::ManualClock clock;
  const ImageRef image = MakeImage({64, 48}, 0x336699);
  RecordingHook stalled_hook;
  RecordingHook busy_hook;
  busy_hook.on_message = [&](EWindow& window, const WindowMessage& message) {
    if (message.type != kPaint) return;
    WindowDC device = window.BeginPaint();
    EXPECT_OK(DrawImageBufferToDC(device, *image, {}));
  };
  LoopingWindow stalled(&stalled_hook);
  LoopingWindow busy(&busy_hook);

  platform::Event entered;
  platform::Event resume;
  // Sets the timer on the window's own thread and then blocks that thread until resume is set.
  // Waiting for entered ensures that the timer exists before the clock moves.
  stalled.window.PostCall([&] {
    stalled.window.SetTimer(kFrameTimerId, 16);
    entered.Set();
    resume.Wait();
  });
  entered.Wait();
  // 20 steps of 100 ms pass while the thread is stuck, 125 periods of its timer. Painting and
  // resizing the busy window and drawing into the stalled one must all finish meanwhile.
  for (int frame = 0; frame < 20; ++frame) {
    clock.Advance(100);
    busy.window.InvalidateRect(nullptr, true);
    busy.window.UpdateWindow();
    // Alternates between widths of 64 and 65, so the size keeps changing.
    EXPECT_OK(busy.window.ChangeDisplaySize({64 + frame % 2, 48}, 0, 0));
    EXPECT_OK(PIXDrawImage().DrawImage(stalled.window, image.get(), {}));
  }
  // The stalled thread can't answer, so the call gives up after 1 ms.
  EXPECT_FALSE(stalled.window.SendMessageTimeout({kCommand}, 1));
  EXPECT_TRUE(Eventually([&] { return ShownPixel(busy.window, 1, 1) == 0x336699; }));
  resume.Set();

  size_t ticks = 0;
  const auto count_ticks = [&] { ticks = stalled_hook.Count(kTimer); };
  // Counting runs on the window's thread, the one that fills the list.
  EXPECT_TRUE(Eventually([&] { return stalled.window.SendCall(count_ticks) && ticks > 0; }));
  // Handles whatever is still waiting there. The clock stands still now, so a second tick could
  // only come from missed periods delivered late.
  stalled.window.SendCall([&] {
    Pump();
    count_ticks();
  });
  EXPECT_EQ(ticks, 1U);
}

TEST(WindowThreads, DetachingWaitsUntilTheHookHasReturned) {
  platform::Event entered;
  std::atomic<bool> finished = false;
  RecordingHook hook;
  hook.on_message = [&](EWindow&, const WindowMessage& message) {
    if (message.type != kCommand) return;
    entered.Set();
    // Keeps the handler busy while the main thread detaches. If detaching returned early, finished
    // would still be false.
    platform::Sleep(30);
    finished = true;
  };
  LoopingWindow looping(&hook);
  looping.window.PostMessage({kCommand});
  entered.Wait();
  hook.DetachFromWindow();
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace pimora::test
