// A module cannot call into the executable, so it uses only the headers of platform/ and the few
// sources of it that the build adds, none of which keeps state that the engine shares.
#include <SDL.h>

#include "platform/desktop/desktop_module.h"
#include "platform/modules/desktop/back_ends.h"
#include "platform/modules/desktop/event_router.h"
#include "platform/modules/desktop/sdl_window.h"
#include "platform/modules/desktop/video_thread.h"
#include "platform/text/unicode.h"

namespace pimora::platform {
namespace {

// Windows are always drawn in 32 bits, whatever the screen stores.
constexpr int32_t kDisplayDepth = 32;

DisplayMode FromSdl(const SDL_DisplayMode& mode) {
  return {{mode.w, mode.h}, kDisplayDepth, mode.refresh_rate};
}

// Holds no state of its own: what SDL keeps is reached by hopping to the video thread, and the
// result comes back to the caller's thread. The lambdas can capture locals by reference because an
// asking call returns only after its lambda has run.
class SdlDesktop final : public DesktopModule {
 public:
  bool HasDisplay() const override { return !sdl::AskVideoThread(sdl::IsOffScreen); }

  std::optional<Monitor> GetMonitor(int32_t index) const override {
    return sdl::AskVideoThread([&]() -> std::optional<Monitor> {
      SDL_Rect bounds;
      SDL_DisplayMode mode;
      // SDL refuses an index outside its list of displays, and the caller then gets nothing
      // instead of a half-filled monitor.
      if (SDL_GetDisplayBounds(index, &bounds) != 0) return std::nullopt;
      if (SDL_GetCurrentDisplayMode(index, &mode) != 0) return std::nullopt;
      const char* name = SDL_GetDisplayName(index);
      return Monitor{index, FromUtf8(name != nullptr ? name : ""),
                     Box{bounds.x, bounds.y, bounds.w, bounds.h}, FromSdl(mode)};
    });
  }

  std::vector<DisplayMode> ListDisplayModes(int32_t monitor) const override {
    return sdl::AskVideoThread([&] {
      std::vector<DisplayMode> modes;
      SDL_DisplayMode mode;
      // SDL fails once the index passes the last mode, which ends the loop. An unknown monitor
      // fails at once here and again below, so its list stays empty.
      for (int index = 0; SDL_GetDisplayMode(monitor, index, &mode) == 0; ++index) {
        if (mode.w > 0 && mode.h > 0) modes.push_back(FromSdl(mode));
      }
      // The off-screen desktop does not list even the mode that it is in.
      if (modes.empty() && SDL_GetDesktopDisplayMode(monitor, &mode) == 0) {
        modes.push_back(FromSdl(mode));
      }
      return modes;
    });
  }

  std::optional<Box> FindWindowFrame(int32_t window_id) const override {
    return sdl::AskVideoThread([&]() -> std::optional<Box> {
      // Windows leave the router on this same thread before they die, so the pointer stays valid
      // between the lookup and the use.
      const sdl::SdlWindow* window = sdl::Router().FindById(window_id);
      return window != nullptr ? std::optional(window->FrameBox()) : std::nullopt;
    });
  }

  Point GetPointerPosition() const override {
    return sdl::AskVideoThread([] { return sdl::Router().PointerPosition(); });
  }

  void MovePointer(Point position) const override {
    sdl::RunOnVideoThread([&] { sdl::Router().MovePointer(position); });
  }

  std::u16string GetClipboardText() const override {
    return sdl::AskVideoThread([] {
      char* utf8 = SDL_GetClipboardText();
      std::u16string text = FromUtf8(utf8 != nullptr ? utf8 : "");
      // SDL allocates the text and leaves it to the caller, so it goes back through SDL's own free
      // once the conversion has copied it.
      SDL_free(utf8);
      return text;
    });
  }

  bool HasClipboardText() const override {
    return sdl::AskVideoThread([] { return SDL_HasClipboardText() == SDL_TRUE; });
  }

  bool SetClipboardText(std::u16string_view text) const override {
    const std::string utf8 = ToUtf8(text);
    return sdl::AskVideoThread([&] { return SDL_SetClipboardText(utf8.c_str()) == 0; });
  }

  std::unique_ptr<Window> CreateWindow(const WindowOptions& options,
                                       std::function<void()> on_event) const override {
    auto window = std::make_unique<sdl::SdlWindow>(std::move(on_event));
    // The object exists before its native window. When Open fails, the destructor finds no handle
    // and has nothing to remove or destroy.
    if (!sdl::AskVideoThread([&] { return window->Open(options); })) return nullptr;
    return window;
  }

  bool IsStereoOutputAvailable() const override { return sdl::IsQuadBufferAvailable(); }

  std::unique_ptr<StereoOutput> OpenStereoOutput(Window& window) const override {
    // The cast holds only for windows that came from CreateWindow above, which makes them as
    // SdlWindow.
    return sdl::OpenQuadBufferOutput(static_cast<sdl::SdlWindow&>(window));
  }

  std::unique_ptr<AudioOutput> OpenAudioOutput(const AudioFormat& format,
                                               std::function<void()> block_played) const override {
    // Opening audio does not hop to the video thread, and block_played is later called from SDL's
    // audio thread.
    return sdl::OpenAudioOutput(format, std::move(block_played));
  }

  void RunOnVideoThread(const std::function<void()>& task) const override {
    sdl::RunOnVideoThread(task);
  }
};

}  // namespace

const DesktopModule* PimoraGetDesktopModule() {
  // Built on the first call and kept until the process ends, so the caller must not delete it.
  static const SdlDesktop desktop;
  return &desktop;
}

}  // namespace pimora::platform
