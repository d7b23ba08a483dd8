/*
 * Draws a right and a left image through each kind of stereo view and compares single pixels of
 * the result. Attach connects a view to a 16 x 12 window, and ShowFrame takes it through one whole
 * frame. Views that mix both eyes into one picture are checked in a snapshot of the window. Views
 * for stereo hardware present to Glasses instead, which notes one pixel for each eye and can fail
 * once on request. The images are 8 x 6, so a destination that fills the window doubles each
 * pixel.
 */
#include <cstring>

#include "engine/window/stereo/anaglyph_view.h"
#include "engine/window/stereo/device_views.h"
#include "engine/window/stereo/interleaved_view.h"
#include "engine/window/stereo/quad_buffer_view.h"
#include "engine/window/window_fixture.h"

namespace pimora::test {
namespace {

constexpr Size kSize{8, 6};
constexpr Pixel kRight = 0x102040;
constexpr Pixel kLeft = 0xC08060;

// Stands in for stereo hardware, and keeps one pixel of each eye.
struct Glasses {
  struct Output : platform::StereoOutput {
    explicit Output(Glasses& owner) : glasses(owner) {}
    bool Present(const platform::PixelView& right_eye, const platform::PixelView& left_eye,
                 const platform::Box&) override {
      // The last pixel of the last row, so a picture that is cut short shows up as a wrong color.
      glasses.seen = {right_eye.Row(5)[7] & kColorMask, left_eye.Row(5)[7] & kColorMask};
      // The exchange resets the flag, so exactly one call fails and the next one succeeds.
      return !std::exchange(glasses.lose_once, false);
    }
    Glasses& glasses;
  };

  // The driver and its outputs point back to this object, so it has to outlive the devices and
  // views that use them.
  StereoDriver Driver() {
    return {[] { return true; },
            [this](platform::Window&) { return std::make_unique<Output>(*this); }};
  }

  std::pair<Pixel, Pixel> seen;
  bool lose_once = false;
};

class StereoView : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_OK(window_.Create(u"stereo", kLevelWindow, {16, 12}, 0, 0, Point{20, 10}));
    Pump();
  }

  // The window only borrows a view, so each test hands it back before the view goes.
  struct Attachment {
    ~Attachment() { window.SetStereoView(nullptr); }
    EGameWindow& window;
  };
  // The result must be kept in a variable: its destructor detaches the view, and a dropped result
  // would do so at once. Messages are pumped after attaching, before the sizes are set.
  [[nodiscard]] Attachment Attach(I3DImageView& view, Box destination = {0, 0, 8, 6}) {
    window_.SetStereoView(&view);
    Pump();
    view.SetViewSize(kSize).Ignore();
    EXPECT_OK(view.SetDestinationRect(destination));
    return {window_};
  }

  // Each stage runs only if the one before it succeeded, and the first error is returned. EndView
  // runs in either case, so that BeginView has its counterpart. The right eye comes first, so one
  // eye means the right image alone.
  ZAMError ShowFrame(I3DImageView& view, uint32_t flags = kViewCompleteFrame, size_t eyes = 2) {
    const EViewBufferInfo buffers[] = {FillViewBufferInfo(*right_), FillViewBufferInfo(*left_)};
    view.BeginView();
    ZAMError result = view.DrawBuffer(flags, {}, std::span(buffers, eyes));
    if (result.Succeeded()) result = view.PrepareView();
    if (result.Succeeded()) result = view.PresentView();
    view.EndView();
    return result;
  }

  EGameWindow window_;
  const ImageRef right_ = MakeImage(kSize, kRight);
  const ImageRef left_ = MakeImage(kSize, kLeft);
};

TEST_F(StereoView, AnaglyphMixes) {
  EAnaglyphView view(0);
  // The destination starts at column 4 and reaches the window's last pixel, (15, 11). Column 3
  // must stay black.
  const Attachment attachment = Attach(view, {4, 0, 12, 12});
  // For mix 0 the lower two bytes, 0x2040, are those of the right image, while the top byte
  // differs from both images.
  const std::pair<int32_t, Pixel> mixes[] = {{0, 0x982040}, {1, 0x982030}, {2, 0x882424}};
  // The colors must be the same with and without the complete-frame flag.
  for (const uint32_t flags : {kViewCompleteFrame, 0U}) {
    for (const auto& [mix, expected] : mixes) {
      view.SetAnaglyphMix(mix);
      ASSERT_OK(ShowFrame(view, flags));
      EXPECT_EQ(ShownPixel(window_, 15, 11), expected) << mix;
    }
  }
  EXPECT_EQ(ShownPixel(window_, 3, 0), 0U);

  // The unknown mix is accepted here and refused when a frame is drawn. It does no harm to a frame
  // with a single eye, where there is nothing to mix.
  view.SetAnaglyphMix(3);
  EXPECT_EQ(ShowFrame(view), zamErrGeneral);
  EXPECT_EQ(ShowFrame(view, kViewCompleteFrame, 0), kViewBadBuffers);
  ASSERT_OK(ShowFrame(view, kViewCompleteFrame, 1));
  EXPECT_EQ(ShownPixel(window_, 4, 0), kRight);
}

TEST_F(StereoView, InterleavedEyesKeepTheirScreenRowsWhenTheWindowMoves) {
  EInterleavedView view(/*by_rows=*/true, /*swap_eyes=*/false);
  RecordingHook painter;
  const Attachment attachment = Attach(view, {0, 0, 16, 12});
  // Moving the window changes which eye each of its rows belongs to, so the view has to draw again
  // when the paint message comes.
  painter.on_message = [&](EWindow& window, const WindowMessage& message) {
    if (message.type != MessageType::kPaint) return;
    const WindowDC device = window.BeginPaint();
    EXPECT_OK(ShowFrame(view));
  };
  window_.SetWindowInterface(&painter);
  ASSERT_OK(ShowFrame(view));

  for (const int32_t top : {10, 11, 12}) {
    window_.MoveWindow({20, top}, {16, 12});
    Pump();
    for (int32_t y = 0; y < 12; ++y) {
      // The row on the screen decides, not the row in the window: with the top at 11, row 0 is
      // screen row 11, which is odd and shows the left eye.
      EXPECT_EQ(ShownPixel(window_, 15, y), (top + y) % 2 == 0 ? kRight : kLeft) << top << " " << y;
    }
  }
}

TEST_F(StereoView, InterleavedColumnsSampleTheirOwnPlace) {
  EInterleavedView view(/*by_rows=*/false, /*swap_eyes=*/true);
  const Attachment attachment = Attach(view, {0, 0, 16, 12});
  // Doubled, this pixel covers columns 14 and 15 and rows 10 and 11. The window starts at column
  // 20, so column 14 is screen column 34, which is even and goes to the left eye because the eyes
  // are swapped. Column 13 still samples the plain neighbor.
  SetImagePixel(*right_, 7, 5, 0x111111);
  SetImagePixel(*left_, 7, 5, 0x222222);
  ASSERT_OK(ShowFrame(view, 0));
  EXPECT_EQ(ShownPixel(window_, 13, 11), kRight);
  EXPECT_EQ(ShownPixel(window_, 14, 10), 0x222222U);
  EXPECT_EQ(ShownPixel(window_, 15, 11), 0x111111U);
}

TEST_F(StereoView, WithoutHardwareTheCallerFallsBack) {
  PIXDrawImage device;
  ASSERT_OK(device.OpenWindowed());
  EXPECT_FALSE(device.HasStereoDisplayMode());

  // Three ways to have no hardware: no driver, a device without stereo, and no device at all. Each
  // view reports that it isn't ready and leaves the display mode alone.
  EOpenGLQuadBufferView quad;
  EDDStereoscopicView chain(&device);
  ENVStereoBltView blit(nullptr);
  for (I3DImageView* view : std::initializer_list<I3DImageView*>{&quad, &chain, &blit}) {
    const Attachment attachment = Attach(*view);
    EXPECT_EQ(ShowFrame(*view), kViewNotReady);
    EXPECT_EQ(view->ChangeDisplayMode(0, {1024, 768}, 0), ModeChange::kNone);
  }
}

TEST_F(StereoView, HardwareViewsGiveEachEyeItsBuffer) {
  Glasses glasses;
  PIXDrawImage device(glasses.Driver());
  ASSERT_OK(device.OpenWindowed());
  window_.SetChangeDisplayMode(false);

  EOpenGLQuadBufferView quad(glasses.Driver());
  EDDStereoscopicView chain(&device);
  ENVStereoBltView blit(&device);
  for (I3DImageView* view : std::initializer_list<I3DImageView*>{&quad, &chain, &blit}) {
    const Attachment attachment = Attach(*view);
    ASSERT_OK(window_.ChangeCooperationLevel(kLevelFullScreen));
    // The device holds a stereo chain just for a view that calls itself a full-screen view.
    EXPECT_EQ(device.HasStereoChain(), view->IsFullScreenView());
    ASSERT_OK(ShowFrame(*view));
    EXPECT_EQ(glasses.seen, std::pair(kRight, kLeft));
    ASSERT_OK(ShowFrame(*view, kViewCompleteFrame, 1));
    // With a single image, both eyes get the right one, so none keeps an old picture.
    EXPECT_EQ(glasses.seen, std::pair(kRight, kRight));

    glasses.lose_once = true;
    // A failed present is reported to the caller, and the next frame must work without attaching
    // the view again.
    EXPECT_EQ(ShowFrame(*view), zamErrGeneral);
    EXPECT_OK(ShowFrame(*view));
    ASSERT_OK(window_.ChangeCooperationLevel(kLevelWindow));
    EXPECT_FALSE(device.IsFullScreen());
  }

  const PIXImageBuffer& surface = *blit.StereoSurface();
  EXPECT_EQ(surface.Dimensions(), (Size{16, 7}));
  const uint32_t header[] = {0x4433564E, 16, 6, 32, 1};
  EXPECT_EQ(std::memcmp(surface.Line(6), header, sizeof header), 0);

  device.CreateDirectDraw(0);
  EXPECT_NE(blit.StereoSurface(), nullptr);
  // Creating with 0 again keeps the surface, but 1 drops it. The reference taken above must not be
  // used after this call.
  device.CreateDirectDraw(1);
  EXPECT_EQ(blit.StereoSurface(), nullptr);
}

}  // namespace
}  // namespace pimora::test
