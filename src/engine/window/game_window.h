// The top-level window in which a game is shown.
//
// The script asks for a picture of some size, the *requested size*. The window decides where that
// picture goes in its client area, the *view*: all of it in an ordinary window; centred, in a
// display mode that is larger; or scaled to fit with its aspect kept, in a resizable window and in
// a full screen that keeps the desktop's mode. Whoever draws reads the view after every kSize and
// after every change made here.
//
// The getters serve any thread. Changes asked for elsewhere are sent to the window's thread.
#pragma once

#include <atomic>
#include <bit>
#include <optional>
#include <string_view>

#include "engine/window/display_mode.h"
#include "engine/window/window.h"

namespace pimora {

class I3DImageView;

// How much of the machine a game takes. Scripts pass these as numbers.
enum CooperationFlag : int32_t {
  kCooperationConfineCursor = 0x001,
  kCooperationFullScreen = 0x002,
  kCooperationExclusive = 0x004,  // Topmost, high priority, and takes the focus back.
  kCooperationFitView = 0x100,    // A change of level or options keeps the window's size.

  kLevelWindow = 0,
  kLevelNormal = 1,
  kLevelFullScreen = 3,
  kLevelExclusive = 7,
};

// Scripts pass these as numbers too. The buttons for minimising and maximising are the window
// manager's affair and the system announces no suspend, so three of them are only remembered.
enum WindowOption : uint32_t {
  kOptionDoubleClicks = 0x001,
  kOptionClose = 0x002,
  kOptionBlackBackground = 0x004,
  kOptionIme = 0x008,
  kOptionMinimize = 0x010,
  kOptionScreenSaver = 0x020,
  kOptionMonitorPower = 0x040,
  kOptionSuspend = 0x080,
  kOptionResize = 0x100,
  kOptionMaximize = 0x200,
};

class EGameWindow : public EWindow {
  ZAM_CLASS(EGameWindow, EWindow);

  explicit EGameWindow(EWindowInterface* hook = nullptr) : EWindow(hook) {}
  ~EGameWindow() override;

  // Makes and shows the window; without a position it is centred. When the full screen cannot be
  // had, the game starts in a window instead.
  using EWindow::Create;
  virtual ZAMError Create(std::u16string_view caption, int32_t level, Size size,
                          int32_t bits_per_pixel, int32_t frequency,
                          std::optional<Point> position = std::nullopt);
  virtual ZAMError Close();

  // While the window is inactive, whatever needs the full screen waits for the next activation.
  virtual ZAMError ChangeDisplaySize(Size size, int32_t bits_per_pixel, int32_t frequency);
  virtual ZAMError ChangeCooperationLevel(int32_t level);
  int32_t GetCooperationLevel() const { return cooperation_level_; }

  ZAMError SetOptionFlags(uint32_t flags);
  uint32_t GetOptionFlags() const { return option_flags_; }

  // Whether going full screen changes the display mode or scales the view.
  bool GetChangeDisplayMode() const { return !scale_view_; }
  void SetChangeDisplayMode(bool change) { scale_view_ = !change; }

  // The view is borrowed. It sees messages first and may take over the display mode.
  void SetStereoView(I3DImageView* view);

  virtual bool IsWindowActive() const { return active_; }

  Point GetViewOrigin() const { return origin_; }
  void SetViewOrigin(Point origin) { origin_ = origin; }
  Size GetViewSize() const { return view_size_; }
  void SetViewSize(Size size) { view_size_ = size; }
  Size GetRequestedSize() const { return requested_size_; }
  Size GetDisplaySize() const { return display_size_; }
  int32_t GetBitsPerPixel() const { return bits_per_pixel_; }
  int32_t GetFrequency() const { return frequency_; }

  // Where the frame is, or would be if the window were neither full screen nor maximised.
  std::optional<Rect> GetNormalWindowRect() const;

  // Between the screen and the requested picture.
  Point ViewToScreen(Point point) const;
  std::optional<Point> ScreenToView(Point point) const;

  // Dispatches the calling thread's messages, of one window or of all, for `duration` ms or for
  // ever. True when a quit ended it.
  static bool PumpMessages(uint32_t duration, const EWindow* window = nullptr);

  intptr_t WindowProc(const WindowMessage& message) override;
  intptr_t DefaultWindowProc(const WindowMessage& message) override;

 protected:
  virtual void OnActivate() {}
  virtual void OnInactivate() {}

  // Makes the window cover its monitor with room for a view of `size`.
  virtual ZAMError SelectDisplayMode(Size size, int32_t bits_per_pixel, int32_t frequency);

 private:
  // A Point or a Size in one word. Their alignment is too small for std::atomic to do that itself.
  template <typename Pair>
  class AtomicPair {
   public:
    AtomicPair& operator=(Pair value) {
      word_ = std::bit_cast<uint64_t>(value);
      return *this;
    }
    operator Pair() const { return std::bit_cast<Pair>(word_.load()); }

   private:
    std::atomic<uint64_t> word_ = 0;
  };

  bool HasLevel(int32_t flag) const { return (cooperation_level_ & flag) != 0; }
  bool HasOption(uint32_t flag) const { return (option_flags_ & flag) != 0; }
  ZAMError OnWindowThread(const std::function<ZAMError()>& change);

  ZAMError ApplyCooperationLevel(int32_t level);
  void ApplyOptions();
  void ApplyConfinement();
  void HandleActivation(const WindowMessage& message);
  void Activate();
  void Deactivate();
  void TakeFocusBack();

  // In game_window_display.cpp.
  ZAMError EnterFullScreen();
  void LeaveFullScreen();
  bool OfferModeToView(const platform::Monitor& monitor, Size size, int32_t frequency);
  ZAMError ChangeMonitorMode(const platform::Monitor& monitor, Size size, int32_t frequency);
  void ScaleIntoDesktopMode(const platform::Monitor& monitor);
  void RestoreDesktopMode();
  void SettleWindowMode();
  void ResizeToRequested();
  void FitViewToClient();
  void LayOutView(Size area);
  void RememberNormalRect();
  static Point ClampToMonitor(Point position, Size size);

  AtomicPair<Point> origin_;
  AtomicPair<Size> view_size_;
  AtomicPair<Size> display_size_;
  AtomicPair<Size> requested_size_;
  std::atomic<int32_t> bits_per_pixel_ = 0;
  std::atomic<int32_t> frequency_ = 0;
  std::atomic<int32_t> cooperation_level_ = 0;
  std::atomic<uint32_t> option_flags_ = kOptionBlackBackground;
  std::atomic<bool> scale_view_ = false;
  std::atomic<bool> created_ = false;
  std::atomic<bool> active_ = false;

  // The frame as it last was in an ordinary window.
  AtomicPair<Point> normal_position_;
  AtomicPair<Size> normal_size_;
  // Whether the window is full screen in fact; the level only says that it should be.
  std::atomic<bool> covering_ = false;

  I3DImageView* stereo_view_ = nullptr;  // Under the attachment lock.

  // For the window's thread only.
  EDisplayMode display_mode_;
  bool view_is_scaled_ = false;
  bool view_changed_mode_ = false;
  bool view_full_screen_ = false;
  bool reactivate_pending_ = false;
};

}  // namespace pimora
