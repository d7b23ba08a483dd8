/*
 * Starts Xvfb and openbox as child processes, waits until both are ready, and drives the desktop
 * through command-line tools. DISPLAY is the link between the parts: the constructor sets it and
 * the commands run later inherit it. RunOnVirtualDesktop() goes through its code twice, first in
 * the test process, which starts the desktop and a second copy of the program, and then in that
 * copy, which calls the body. Waiting is done by polling in Eventually().
 */
#include "support/virtual_desktop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/scratch_directory.h"

namespace pimora::test {
namespace {

// The child ends with this process, however that ends.
pid_t Spawn(std::vector<std::string> words, int output = -1) {
  // `words` is a copy, which gives execvp() the writable strings it asks for. The list is built
  // before the fork, so the child need not allocate memory.
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);

  const pid_t child = fork();
  if (child != 0) return child;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  const int nowhere = open("/dev/null", O_WRONLY);
  // The duplicate does not inherit close-on-exec, so standard output stays open in the new program
  // while the pipe's own descriptors close.
  dup2(output >= 0 ? output : nowhere, STDOUT_FILENO);
  dup2(nowhere, STDERR_FILENO);
  execvp(arguments[0], arguments.data());
  // Reached only if the program could not be started.
  _exit(127);
}

// A busy X server now and then misses the request to end, so it gets a few seconds and then the
// signal that cannot be missed.
void Stop(pid_t child, int signal) {
  // 0 means never started and -1 a failed fork. Passed to kill(), they would signal the whole
  // process group or every process within reach.
  if (child <= 0) return;
  kill(child, signal);
  // 500 rounds of 10 ms make about 5 seconds.
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (waitpid(child, nullptr, WNOHANG) == child) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// Also ends at end of file, so a server that quits without naming a display gives an empty line.
std::string ReadLine(int descriptor) {
  std::string line;
  for (char next = 0; read(descriptor, &next, 1) == 1 && next != '\n';) line += next;
  return line;
}

}  // namespace

VirtualDesktop::VirtualDesktop(int width, int height) {
  // The server finds a free display itself, and names it once it is ready.
  int announcement[2];
  if (pipe2(announcement, O_CLOEXEC) != 0) return;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  server_ =
      Spawn({"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
            announcement[1]);
  // While this copy of the write end stays open, ReadLine() would never see the end of the pipe if
  // the server died.
  close(announcement[1]);
  const std::string number = ReadLine(announcement[0]);
  close(announcement[0]);
  if (number.empty()) return;
  // The server writes only the number: 99 becomes ":99".
  setenv("DISPLAY", (":" + number).c_str(), 1);

  // The start-up command runs when the window manager is ready for windows.
  window_manager_ = Spawn({"openbox", "--sm-disable", "--startup",
                           "xprop -root -f TEST_READY 8s -set TEST_READY started"});
  running_ = Eventually([] {
    return RunCommand("xprop -root TEST_READY").output.find("started") != std::string::npos;
  });
}

// The window manager goes first, while its server still runs. DISPLAY is removed, not put back to
// an earlier value.
VirtualDesktop::~VirtualDesktop() {
  Stop(window_manager_, SIGKILL);
  Stop(server_, SIGTERM);  // So that it removes its socket.
  unsetenv("DISPLAY");
}

void RunOnVirtualDesktop(const std::function<void()>& body, int width, int height) {
  // In the second process the variable is set, so the body runs and no further desktop is started.
  if (std::getenv(kOnVirtualDesktopVariable) != nullptr) return body();

  // Has to live until the command below has returned, since the second process draws on it.
  const VirtualDesktop desktop(width, height);
  ASSERT_TRUE(desktop.IsRunning()) << "Xvfb or openbox did not start";
  const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
  // The link is resolved here because inside the shell /proc/self would mean another process. The
  // filter picks just this test, and 2>&1 brings its error output into the failure message.
  const CommandResult result =
      RunCommand(std::string(kOnVirtualDesktopVariable) + "=1 '" +
                 std::filesystem::read_symlink("/proc/self/exe").string() +
                 "' --gtest_filter=" + test.test_suite_name() + "." + test.name() + " 2>&1");
  EXPECT_EQ(result.status, 0) << result.output;
}

bool Eventually(const std::function<bool()>& condition) {
  using std::chrono::steady_clock;
  // The condition is tested before the clock, so it runs at least once.
  const auto deadline = steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string Xdotool(const std::string& arguments) {
  std::string output = RunCommand("xdotool " + arguments).output;
  while (output.ends_with('\n')) output.pop_back();
  return output;
}

std::string WaitForWindow(const std::string& title) {
  std::string id;
  Eventually([&] {
    // The title is used as a regular expression inside single quotes, so special characters count
    // as pattern and a quote would end the argument.
    id = Xdotool("search --onlyvisible --limit 1 --name '^" + title + "$' 2>/dev/null");
    return !id.empty();
  });
  return id;
}

std::optional<ScreenArea> GetClientArea(const std::string& window_id) {
  const std::string report = RunCommand("xwininfo -id '" + window_id + "'").output;
  ScreenArea area;
  const std::pair<std::string, int*> fields[] = {{"Absolute upper-left X:", &area.x},
                                                 {"Absolute upper-left Y:", &area.y},
                                                 {"Width:", &area.width},
                                                 {"Height:", &area.height}};
  // A missing label, as when the window is gone, gives no area at all. std::stoi() skips the
  // blanks after the label and stops at the line end.
  for (const auto& [label, value] : fields) {
    const size_t found = report.find(label);
    if (found == std::string::npos) return std::nullopt;
    *value = std::stoi(report.substr(found + label.size()));
  }
  return area;
}

std::vector<uint32_t> CaptureScreen(const ScreenArea& area) {
  const std::string crop = std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                           std::to_string(area.x) + "+" + std::to_string(area.y);
  const std::string bytes =
      RunCommand("import -silent -window root -crop " + crop + " -depth 8 rgb:-").output;
  // Without the cast to uint8_t a signed char of 0xC0 would widen to 0xFFFFFFC0 and spoil the
  // other channels.
  const auto channel = [&](size_t at) { return uint32_t{static_cast<uint8_t>(bytes[at])}; };
  std::vector<uint32_t> pixels;
  // Three bytes make a pixel: C0 40 40 becomes 0x00C04040. An incomplete last pixel is dropped,
  // and no output gives an empty result.
  for (size_t at = 0; at + 3 <= bytes.size(); at += 3) {
    pixels.push_back(channel(at) << 16 | channel(at + 1) << 8 | channel(at + 2));
  }
  return pixels;
}

}  // namespace pimora::test
