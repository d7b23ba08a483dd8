/*
 * Starts a child process and lends its end event to the inherited handle, so that the waits of
 * ZAMThread work on it unchanged. Create() lets go of any earlier child first, and the exit code
 * then comes from the process instead of a thread.
 */
#include "base/thread/process.h"

#include <algorithm>
#include <string>
#include <vector>

namespace pimora {
namespace {

// "A=1\0B=2\0\0" gives "A=1" and "B=2": an empty entry ends the list, and so does the end of the
// view.
std::vector<std::u16string> SplitEnvironmentBlock(std::u16string_view block) {
  std::vector<std::u16string> entries;
  while (!block.empty() && block.front() != u'\0') {
    entries.emplace_back(block.substr(0, block.find(u'\0')));
    // The last entry may lack its NUL, so the step past it is capped at what is left.
    block.remove_prefix(std::min(entries.back().size() + 1, block.size()));
  }
  return entries;
}

}  // namespace

ZAMError ZAMProcess::Create(std::u16string_view application, std::u16string_view command_line,
                            uint32_t /*creation_flags*/, std::u16string_view environment,
                            std::u16string_view directory) {
  Close();
  platform::ProcessOptions options;
  options.program = application;
  options.arguments = platform::SplitCommandLine(command_line);
  options.directory = directory;
  if (!environment.empty()) options.environment = SplitEnvironmentBlock(environment);

  process_ = platform::Process::Start(options);
  if (!process_) return zamErrGeneral;
  // Shares ownership of the process but points at its event, which thus lives as long as the
  // handle.
  handle_ = Handle(process_, &process_->ended());
  return zamErrSuccess;
}

void ZAMProcess::Close() {
  process_.reset();
  ZAMThread::Close();
}

uint32_t ZAMProcess::GetExitCode() const {
  return process_ ? process_->ExitCode().value_or(0) : ZAMThread::GetExitCode();
}

}  // namespace pimora
