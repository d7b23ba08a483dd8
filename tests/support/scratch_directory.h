// A temporary folder that goes away with its test, and the shell for asking outside tools.
#pragma once

#include <string>
#include <string_view>

namespace pimora::test {

class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // Names are UTF-8 and relative to the folder; an empty name is the folder itself.
  std::string Path(std::string_view name = {}) const;
  std::u16string WidePath(std::string_view name = {}) const;

  // Makes the folders that `name` needs.
  void Write(std::string_view name, std::string_view contents) const;
  std::string Read(std::string_view name) const;

 private:
  std::string root_;
};

struct CommandResult {
  int status;  // The exit status, or 128 plus the signal.
  std::string output;
};

// Runs a shell command and collects its standard output.
CommandResult RunCommand(const std::string& command);

}  // namespace pimora::test
