// Messages for developers. Formats and their text arguments are UTF-8, like the sources.
#pragma once

#include <string_view>

namespace pimora {

// Marks an event worth a breakpoint. It writes nothing.
[[gnu::format(printf, 1, 2)]] inline void zamDebugTrace(const char* /*format*/, ...) {}

// Writes at most 4095 bytes to the trace file, with CR LF line ends, or else to the debug output.
[[gnu::format(printf, 1, 2)]] void zamTrace(const char* format, ...);

// Closes the trace file and, unless `path` is empty, starts a new one there. False when that fails.
bool zamOpenTraceFile(std::u16string_view path);

}  // namespace pimora
