/*
 * Sends each trace message to the open file, or to the debug output when there is none or the
 * write fails. One mutex guards the file against both concurrent messages and its replacement.
 */
#include "base/diagnostics/trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "base/io/raw_file.h"
#include "platform/process/debug_output.h"

namespace pimora {
namespace {

constexpr size_t kTraceBufferSize = 4096;

std::mutex trace_mutex;
std::optional<ERawFile> trace_file;

std::string WithCrLf(std::string_view text) {
  std::string result;
  char previous = 0;
  for (const char character : text) {
    // The LF of a CR LF pair is dropped, as its CR already wrote both; a lone CR or LF becomes a
    // pair.
    if (character != '\r' && character != '\n') {
      result += character;
    } else if (character == '\r' || previous != '\r') {
      result += "\r\n";
    }
    previous = character;
  }
  return result;
}

}  // namespace

void zamTrace(const char* format, ...) {
  char text[kTraceBufferSize];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) return;

  // The file is unbuffered, so every line survives a crash. What it refuses is not lost either.
  const std::scoped_lock lock(trace_mutex);
  if (trace_file) {
    const std::string lines = WithCrLf(text);
    if (trace_file->WriteExactly(lines.data(), lines.size())) return;
  }
  platform::WriteDebugOutputUtf8(text);
}

bool zamOpenTraceFile(std::u16string_view path) {
  const std::scoped_lock lock(trace_mutex);
  // An empty path only closes the current file and succeeds. A failed open leaves no file, not the
  // earlier one.
  trace_file.reset();
  if (path.empty() || trace_file.emplace().Open(path, kOpenForWriting).Succeeded()) return true;
  trace_file.reset();
  return false;
}

}  // namespace pimora
