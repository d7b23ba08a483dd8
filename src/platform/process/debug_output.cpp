#include "platform/process/debug_output.h"

#include <unistd.h>

#include <cerrno>

#include "platform/text/unicode.h"

namespace pimora::platform {

void WriteDebugOutput(std::u16string_view text) { WriteDebugOutputUtf8(ToUtf8(text)); }

void WriteDebugOutputUtf8(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace pimora::platform
