// Part of every test program: no test may reach the desktop or speakers of the person who runs it.
#include <cstdlib>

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

#ifdef PIMORA_SANITIZED
// The desktop's libraries keep a few blocks for the life of the process in ways that look lost.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
