// Runs the real executable in a scratch folder, cut off from the user's home, display and speakers.
#pragma once

#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace pimora::test {

struct EngineRun {
  int status;
  std::string output;  // As UTF-8, with LF line ends.
  std::string errors;
};

class EngineSandbox : public ScratchDirectory {
 public:
  // Starts out holding the include files of tests/scripts/ and examples/.
  EngineSandbox();

  // Copies the contents of a folder of the checkout.
  void CopyFromSource(const std::string& folder) const;

  // From now on runs a copy of the executable in the folder "engine", with host.vdh,
  // input_codes.vdh and only the modules named, as a game might be shipped.
  void ShipEngineWith(const std::vector<std::string>& modules);

  // The shell command that Run() uses. `environment` is a list of NAME=value overrides. The
  // engine is killed after `seconds`.
  std::string Command(const std::string& arguments, const std::string& environment = {},
                      int seconds = 120) const;

  // `arguments` is shell text, and so is `input`, the redirection of standard input.
  EngineRun Run(const std::string& arguments, const std::string& environment = {},
                int seconds = 120, const std::string& input = "</dev/null") const;
  EngineRun RunSource(const std::string& source, const std::string& arguments = {}) const;

 private:
  std::string engine_;
};

}  // namespace pimora::test
