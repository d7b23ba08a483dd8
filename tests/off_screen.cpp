// Part of every test program: no test may reach the desktop or speakers of the person who runs it.
#include <cstdlib>

#include "platform/sanitizer_settings.h"
#include "support/virtual_desktop.h"

namespace pimora::test {
namespace {

[[maybe_unused]] const bool kDisplayHidden = [] {
  if (std::getenv(kOnVirtualDesktopVariable) == nullptr) unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  return unsetenv("SDL_VIDEODRIVER") == 0;
}();

}  // namespace
}  // namespace pimora::test
