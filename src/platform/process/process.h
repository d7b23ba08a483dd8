// Child processes. No shell is ever involved, so nothing in a command line is expanded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/threads/thread.h"

namespace pimora::platform {

// Splits at blanks outside double quotes. Backslashes are ordinary unless a quote follows them:
// then each pair gives one backslash, and an odd one left over makes the quote literal. So does
// doubling a quote between quotes.
std::vector<std::u16string> SplitCommandLine(std::u16string_view command_line);

struct ProcessOptions {
  // Empty: the first argument. A bare name that is not in the current directory is sought in PATH.
  std::u16string program;
  std::vector<std::u16string> arguments;                   // The first is the program's own name.
  std::optional<std::vector<std::u16string>> environment;  // "NAME=value"; nothing: inherit.
  std::u16string directory;                                // Empty: inherit.
};

// The handle of a child. Dropping it leaves the child running.
class Process {
 public:
  // Null when the program cannot be started.
  static std::unique_ptr<Process> Start(const ProcessOptions& options);

  uint32_t id() const { return id_; }
  Waitable& ended() const { return reaper_->ended(); }
  // Nothing while it runs; 128 + the signal's number when a signal ended it.
  std::optional<uint32_t> ExitCode() const { return reaper_->ExitCode(); }

 private:
  Process(uint32_t id, std::unique_ptr<Thread> reaper) : id_(id), reaper_(std::move(reaper)) {}

  uint32_t id_;
  std::unique_ptr<Thread> reaper_;  // Sleeps until the child ends, then ends with its exit code.
};

// Whether the environment variable is set to anything but nothing or "0", as the switches for tests
// and for engine developers are.
bool IsSwitchedOn(const char* variable);

// Ends this process without running destructors or flushing anything.
[[noreturn]] void ExitImmediately(int exit_code);

}  // namespace pimora::platform
