// The script's Window: a sprite whose image is what a game window shows.
//
// A *display* is that game window, the window sprite that hears its messages, and a thread that
// serves both. The thread is the only one that draws; it composes this sprite's children into this
// sprite's image. Changes to the game window are sent to it, and whoever waits for one sets its
// levels of the tree lock aside meanwhile.
//
// Any thread may create or close. Those calls take turns, so calls from several threads end as they
// would have in some order, with at most one display. Everything else serves any thread too: the
// getters hand out shared ownership, so a wait outlasts a display that is closed under it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/text/narrow_string.h"
#include "host/graphics/sprite/sprite.h"
#include "platform/threads/wait.h"

namespace pimora {

class EGameWindow;
class EWindowSpriteInterface;
class I3DImageView;
class RTMContext;
class RTMEnvironment;
class RTMInputFilter;

class RTMWindow final : public RTMSprite {
  ZAM_CLASS(RTMWindow, RTMSprite);

  static constexpr std::u16string_view kTypeName = u"Window";
  // As either coordinate: the desktop places the window.
  static constexpr int32_t kDefaultPosition = INT32_MIN;

  struct Mode {
    Size size;
    int32_t depth = 0;      // For a full screen. 0 keeps the desktop's,
    int32_t frequency = 0;  // here too.
  };

  RTMWindow();
  ~RTMWindow() override;

  // The global variable `screen`, if it is a Window.
  static RTMWindow* FindMainWindow(RTMContext& context);

  // ---- The display.

  // Where the next display gets its icon, its cursors and its way of going full screen.
  void SetEnvironment(const RTMEnvironment* environment) { environment_ = environment; }
  void InitWindowPosition(Point position) { initial_position_ = position; }

  // Both replace the present display. The second has a window sprite, but no window or thread.
  ZAMError CreateDisplay(std::string_view caption, int32_t level, const Mode& mode);
  ZAMError CreateOffscreenDisplay(uint32_t image_format, Size size, int32_t depth);
  // Also gives back the calling thread's levels of this window's lock.
  void CloseDisplay();

  // Null while there is none.
  std::shared_ptr<EGameWindow> GetGameWindow() const;
  std::shared_ptr<EWindowSpriteInterface> GetWindowSprite() const;
  // Of the image, as it was created. Empty without a display.
  Size GetDisplaySize() const;

  // These fail without a game window. A new size stretches the same image.
  ZAMError ChangeDisplaySize(const Mode& mode);
  ZAMError ChangeCooperationLevel(int32_t level);
  ZAMError SetOptionalFuncFlag(uint32_t flags);
  ZAMError CallOnWindowThread(std::function<void()> call, bool post);

  // Whether a full screen changes the display mode, or else scales the view.
  void SetChangeDisplayModeFlag(bool change);
  void SetStereoView(std::unique_ptr<I3DImageView> view);
  // Tells the window sprite where the game window wants the image.
  void UpdateViewRect();

  void ShowCursor(bool show) { shows_cursor_ = show; }
  bool IsShowCursor() const { return shows_cursor_; }

  // The next display opens this filter, unless it has expired by then.
  void SetPendingInputFilter(std::weak_ptr<RTMInputFilter> filter);

  // ---- The tree lock, with levels counted for this window; see tree_lock.h.

  // Without a display there is nothing to take, which counts as success.
  ZAMError LockWindow(uint32_t milliseconds = platform::kInfinite);
  ZAMError UnlockWindow();
  bool IsLockedByThread() const;

  // ---- As a script value.

  std::u16string_view GetTypeName() const override { return kTypeName; }
  RTMObject* CastByTypeName(std::u16string_view type_name) override;
  ValuePtr Duplicate() override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError CommitAllReference(RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

 private:
  class EThread;

  std::unique_lock<std::mutex> WaitForDisplayTurn();
  void EndDisplay();
  ZAMError CreateSurface(uint32_t image_format, const Mode& mode,
                         std::shared_ptr<EGameWindow> game_window);
  // Makes a change on the window's thread, and then follows it with the view.
  ZAMError ChangeGameWindow(const std::function<ZAMError(EGameWindow&)>& change);
  void ReplaceStereoView(std::unique_ptr<I3DImageView> view);

  // Held for the whole of a create or close. It comes before the tree lock.
  std::mutex display_mutex_;
  // The window's thread reads it while a script may set it for the next display.
  std::atomic<const RTMEnvironment*> environment_ = nullptr;
  std::atomic<int32_t> level_ = 0;
  Point initial_position_ = {kDefaultPosition, kDefaultPosition};
  std::optional<bool> pending_change_mode_;
  std::atomic<bool> shows_cursor_ = false;
  std::unique_ptr<I3DImageView> stereo_view_;  // Under the tree lock.
  std::unique_ptr<EThread> thread_;            // Under the display mutex.

  EString Caption() const {
    const std::scoped_lock lock(mutex_);
    return caption_;
  }
  void SetCaption(EString caption) {
    const std::scoped_lock lock(mutex_);
    caption_ = std::move(caption);
  }

  mutable std::mutex mutex_;  // Guards the rest, and is never held across a call.
  EString caption_;  // A Save on one thread may read it while another thread creates a display.
  Mode mode_;
  std::shared_ptr<EGameWindow> game_window_;
  std::shared_ptr<EWindowSpriteInterface> window_sprite_;
  std::weak_ptr<RTMInputFilter> pending_filter_;
};

}  // namespace pimora
