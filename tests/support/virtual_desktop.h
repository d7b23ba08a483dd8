// A real X server with a window manager, for tests that need a screen, a keyboard and a mouse.
//
// Constructing one picks a free display and points DISPLAY at it, for this process and for the
// commands it runs. A process settles on a display when it first touches the desktop and keeps it,
// so a test that opens windows itself runs its body through RunOnVirtualDesktop().
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pimora::test {

// Set in the process that RunOnVirtualDesktop() starts.
inline constexpr char kOnVirtualDesktopVariable[] = "PIMORA_TEST_ON_VIRTUAL_DESKTOP";

struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const ScreenArea&, const ScreenArea&) = default;
};

class VirtualDesktop {
 public:
  explicit VirtualDesktop(int width = 1024, int height = 768);
  ~VirtualDesktop();
  VirtualDesktop(const VirtualDesktop&) = delete;
  VirtualDesktop& operator=(const VirtualDesktop&) = delete;

  bool IsRunning() const { return running_; }

 private:
  pid_t server_ = 0;
  pid_t window_manager_ = 0;
  bool running_ = false;
};

// Starts a desktop and runs the current test again in a new process, where `body` is called.
// Failures there fail the test here. Call it as the test's only statement.
void RunOnVirtualDesktop(const std::function<void()>& body, int width = 1024, int height = 768);

// Polls until `condition` holds, and gives up only after long enough for a loaded machine.
bool Eventually(const std::function<bool()>& condition);

// The rest acts on the running desktop.

// For example "key a", or "mousemove 10 20 click 1". Gives the output without its line end.
std::string Xdotool(const std::string& arguments);

// The id of the visible window with this title, once there is one; empty if none appears.
std::string WaitForWindow(const std::string& title);

// The client area, as the server reports it.
std::optional<ScreenArea> GetClientArea(const std::string& window_id);

// Rows of 0x00RRGGBB from the top.
std::vector<uint32_t> CaptureScreen(const ScreenArea& area);

}  // namespace pimora::test
