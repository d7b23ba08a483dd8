// A child process, waited for through the thread interface: Wait(), WaitForExit() and
// WaitPumpingMessages() all concern the child's end. Closing leaves the child running.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/thread/thread.h"
#include "platform/process/process.h"

namespace pimora {

class ZAMProcess : public ZAMThread {
  ZAM_CLASS(ZAMProcess, ZAMObject, ZAMThread);

  // Empty texts count as absent. The command line starts with the program's name, which is also
  // what runs when `application` is absent; no shell sees it. `environment` replaces the whole
  // environment and holds "NAME=value" entries, each ended by a NUL. The creation flags that
  // scripts pass concern consoles and priority classes, and change nothing here.
  virtual ZAMError Create(std::u16string_view application, std::u16string_view command_line,
                          uint32_t creation_flags = 0, std::u16string_view environment = {},
                          std::u16string_view directory = {});
  void Close() override;

  uint32_t GetProcessId() const { return process_ ? process_->id() : 0; }

 protected:
  uint32_t GetExitCode() const override;

 private:
  std::shared_ptr<platform::Process> process_;
};

}  // namespace pimora
