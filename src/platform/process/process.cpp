/*
 * Starts children with posix_spawnp() and gives each one a thread that waits for it.
 * Process::Start() has Spawn() create the child, then runs Reap() on the new thread, whose exit
 * code becomes the child's. That thread does the only wait for the child, since a second one would
 * find nothing left to collect. SplitCommandLine() is separate and turns one string into the
 * argument list that Start() takes.
 */
#include "platform/process/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

#include "platform/files/path.h"
#include "platform/text/unicode.h"

namespace pimora::platform {
namespace {

constexpr uint32_t kSignalExitBase = 128;
// Outside what a child can produce: its own codes end at 255, and those for signals start at 128.
constexpr uint32_t kUnknownExitCode = 0xFFFFFFFF;

// Texts in the form that exec wants.
class TextVector {
 public:
  explicit TextVector(const std::vector<std::u16string>& texts) {
    for (const std::u16string& text : texts) texts_.push_back(ToUtf8(text));
    // A second loop, because a growing texts_ moves its strings, and short ones keep their
    // characters inside the string object. The pointers stay good only as long as this object
    // lives.
    for (std::string& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
  }

  char* const* data() const { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// Absolute, since the child may start in another directory; or a bare name, to be sought in PATH.
std::string LocateProgram(std::u16string_view program) {
  const std::string path = ToNativePath(program).value_or("");
  if (path.empty()) return path;
  std::error_code error;
  const bool bare = path.find('/') == std::string::npos;
  // An executable file in the current directory wins over PATH. Otherwise the bare name is
  // returned without a slash, which is what makes posix_spawnp() search.
  if (bare && !(std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0)) {
    return ToUtf8(program);
  }
  return std::filesystem::absolute(path, error).string();
}

std::optional<pid_t> Spawn(const ProcessOptions& options) {
  // There is at least one element after this, so arguments[0] below exists even when the options
  // are empty.
  const std::vector<std::u16string> arguments =
      options.arguments.empty() ? std::vector{options.program} : options.arguments;
  const std::string program =
      LocateProgram(options.program.empty() ? arguments[0] : options.program);
  const std::optional<std::string> directory = ToNativePath(options.directory);
  // A directory that has no native path fails the start; the child would otherwise run in this
  // process's directory.
  if (program.empty() || (!options.directory.empty() && !directory)) return std::nullopt;
  const TextVector argument_vector(arguments);
  const TextVector environment(options.environment.value_or(std::vector<std::u16string>()));

  // The child inherits the three standard streams and nothing else.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (directory) posix_spawn_file_actions_addchdir_np(&actions, directory->c_str());
  sigset_t all_signals;
  sigfillset(&all_signals);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Ignored signals stay ignored across exec, so without this the child would inherit whatever
  // this process ignores.
  posix_spawnattr_setsigdefault(&attributes, &all_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  pid_t id = 0;
  const int error =
      posix_spawnp(&id, program.c_str(), &actions, &attributes, argument_vector.data(),
                   options.environment ? environment.data() : environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? std::optional(id) : std::nullopt;
}

uint32_t Reap(pid_t id) {
  int status = 0;
  // A signal handler on this thread can interrupt the wait, which is then repeated; any other
  // error gives up.
  while (waitpid(id, &status, 0) < 0) {
    if (errno != EINTR) return kUnknownExitCode;
  }
  // A child killed by signal 9 gives 137, the same number as one that exits with 137 itself.
  return WIFSIGNALED(status) ? kSignalExitBase + WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view command_line) {
  std::vector<std::u16string> arguments;
  bool in_argument = false;
  bool quoted = false;
  size_t backslashes = 0;  // Directly before the current character.
  for (size_t position = 0; position < command_line.size(); ++position) {
    const char16_t character = command_line[position];
    // Takes the length of the run of backslashes before this character and updates it for the
    // next; anything but a backslash resets it to 0.
    const size_t escapes = std::exchange(backslashes, character == u'\\' ? backslashes + 1 : 0);
    if (!quoted && (character == u' ' || character == u'\t')) {
      in_argument = false;
      continue;
    }
    // Opened by the first character that is not a blank, even a quote, so "" yields an empty
    // argument.
    if (!std::exchange(in_argument, true)) arguments.emplace_back();
    std::u16string& argument = arguments.back();
    if (character != u'"') {
      argument += character;
      continue;
    }
    // The run has already been appended, so half of it is taken back, rounded up. Three
    // backslashes and a quote: (3 + 1) / 2 = 2 go, one stays, and the odd count makes the quote
    // literal. With two, one goes and the quote opens or closes.
    argument.resize(argument.size() - (escapes + 1) / 2);
    if (escapes % 2 == 1) {
      argument += character;
    } else if (quoted && command_line.substr(position + 1).starts_with(u'"')) {
      // Steps over the second quote of the pair and stays inside the quotes.
      argument += command_line[++position];
    } else {
      quoted = !quoted;
    }
  }
  return arguments;
}

std::unique_ptr<Process> Process::Start(const ProcessOptions& options) {
  const std::optional<pid_t> id = Spawn(options);
  if (!id) return nullptr;

  // The id is captured by value because the thread outlives this function.
  std::unique_ptr<Thread> reaper = Thread::Start([child = *id] { return Reap(child); });
  if (!reaper) {
    // Null has to mean that no child is running, so the child is killed, then reaped here so that
    // it does not remain as a zombie.
    kill(*id, SIGKILL);
    Reap(*id);
    return nullptr;
  }
  return std::unique_ptr<Process>(new Process(static_cast<uint32_t>(*id), std::move(reaper)));
}

// The parent sees only the low eight bits of the code: 256 arrives as 0.
void ExitImmediately(int exit_code) { _exit(exit_code); }

bool IsSwitchedOn(const char* variable) {
  const char* setting = std::getenv(variable);
  // Only the exact text "0" switches off; "00" and "false" count as on.
  return setting && *setting != '\0' && std::string_view(setting) != "0";
}

}  // namespace pimora::platform
