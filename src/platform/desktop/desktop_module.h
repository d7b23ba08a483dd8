// Private to the platform layer. Windows, input, the clipboard, joysticks and sound output live in
// the module "desktop", which the first use loads, so that a run which needs none of them never
// loads the libraries behind them. The functions of desktop.h, Window, StereoOutput and AudioOutput
// hand their work to it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/stereo_output.h"
#include "platform/desktop/window.h"

namespace pimora::platform {

class DesktopModule {
 public:
  // Loads the module on first use. When it cannot be loaded, says so on the debug output and ends
  // the process with a failure.
  static const DesktopModule& Get();

  virtual bool HasDisplay() const = 0;
  virtual std::optional<Monitor> GetMonitor(int32_t index) const = 0;
  virtual std::vector<DisplayMode> ListDisplayModes(int32_t monitor) const = 0;
  virtual std::optional<Box> FindWindowFrame(int32_t window_id) const = 0;
  virtual Point GetPointerPosition() const = 0;
  virtual void MovePointer(Point position) const = 0;
  virtual std::u16string GetClipboardText() const = 0;
  virtual bool HasClipboardText() const = 0;
  virtual bool SetClipboardText(std::u16string_view text) const = 0;

  // As Window::Create, which has already checked the size.
  virtual std::unique_ptr<Window> CreateWindow(const WindowOptions& options,
                                               std::function<void()> on_event) const = 0;

  // `window` was made by CreateWindow.
  virtual bool IsStereoOutputAvailable() const = 0;
  virtual std::unique_ptr<StereoOutput> OpenStereoOutput(Window& window) const = 0;

  // As AudioOutput::Open, with a format that has been checked. `block_played` is called on the
  // device's thread, and must only wake someone.
  virtual std::unique_ptr<AudioOutput> OpenAudioOutput(
      const AudioFormat& format, std::function<void()> block_played) const = 0;

  // Runs `task` on the thread that makes every call to the window system, and waits for it. Tests
  // use it to play a device or an input method.
  virtual void RunOnVideoThread(const std::function<void()>& task) const = 0;

 protected:
  ~DesktopModule() = default;
};

// The module's one export.
extern "C" const DesktopModule* PimoraGetDesktopModule();

}  // namespace pimora::platform
