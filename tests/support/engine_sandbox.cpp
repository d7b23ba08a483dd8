/*
 * Sets up a scratch folder, runs the engine there through a shell and hands back its exit status,
 * output and errors. Each run is shell text from Command(), executed by RunCommand(), while
 * standard error takes its own route through the file home/errors. Runs of one sandbox share the
 * folder, so what one leaves behind is there for the next.
 */
#include "support/engine_sandbox.h"

#include <filesystem>

#include "platform/text/cp932.h"
#include "platform/text/unicode.h"
#include "support/project_paths.h"

namespace pimora::test {
namespace {

namespace fs = std::filesystem;

std::string ToPlainText(std::string output) {
  // Output that does not survive decoding and encoding again unchanged is taken to be code page
  // 932.
  const bool is_utf8 = platform::ToUtf8(platform::FromUtf8(output)) == output;
  if (!is_utf8) output = platform::ToUtf8(platform::DecodeCp932(output));
  std::erase(output, '\r');
  return output;
}

}  // namespace

EngineSandbox::EngineSandbox() : engine_(BinaryDirectory() + "/pimora") {
  // The engine's own declarations are not copied: scripts find them beside the engine, as they do
  // once it is shipped.
  for (const fs::path& file : fs::directory_iterator(SourceDirectory() + "/tests/scripts")) {
    if (file.extension() == ".vdh") fs::copy(file, Path());
  }
  fs::create_directory(Path("home"));
}

void EngineSandbox::CopyFromSource(const std::string& folder) const {
  fs::copy(SourceDirectory() + "/" + folder, Path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void EngineSandbox::ShipEngineWith(const std::vector<std::string>& modules) {
  // The folder must exist first: fs::copy would otherwise create a file named "engine". It also
  // refuses to replace files, so a second call on the same sandbox throws.
  fs::create_directory(Path("engine"));
  for (const std::string& file : modules) fs::copy(BinaryDirectory() + "/" + file, Path("engine"));
  fs::copy(BinaryDirectory() + "/pimora", Path("engine"));
  for (const char* declarations : {"/host.vdh", "/input_codes.vdh"}) {
    fs::copy(BinaryDirectory() + declarations, Path("engine"));
  }
  engine_ = Path("engine/pimora");
}

std::string EngineSandbox::Command(const std::string& arguments, const std::string& environment,
                                   int seconds) const {
  // $PWD is expanded after the cd, so it names the sandbox. `environment` follows the fixed
  // settings because env lets the later of two assignments win.
  return "cd '" + Path() +
         "' && exec env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u XDG_CONFIG_HOME"
         " HOME=\"$PWD/home\" XDG_RUNTIME_DIR=\"$PWD/home\" PIMORA_UNATTENDED=1"
         " SDL_AUDIODRIVER=dummy " +
         environment + " timeout --kill-after=5 " + std::to_string(seconds) + " '" + engine_ +
         "' " + arguments;
}

EngineRun EngineSandbox::Run(const std::string& arguments, const std::string& environment,
                             int seconds, const std::string& input) const {
  // An exec with nothing but redirections changes the shell itself, so everything after it
  // inherits both streams.
  const CommandResult result = RunCommand("exec " + input + " 2>'" + Path("home/errors") + "'; " +
                                          Command(arguments, environment, seconds));
  return {result.status, ToPlainText(result.output), Read("home/errors")};
}

EngineRun EngineSandbox::RunSource(const std::string& source, const std::string& arguments) const {
  Write("main.vds", source);
  return Run("main.vds " + arguments);
}

}  // namespace pimora::test
