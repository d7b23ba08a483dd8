/*
 * Works out folder paths from environment variables, falling back on the user database, the
 * desktop's settings file or /tmp, and hands them out as UTF-16. Nothing is kept between calls, so
 * a changed variable shows in the next one. The data and configuration folders build on the home
 * folder unless their own variable is set, and the engine's folders build on those. The program's
 * own path comes from /proc instead.
 */
#include "platform/files/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/text/unicode.h"

namespace pimora::platform {
namespace {

// The size check spares the root: "///" shrinks to "/", not to nothing.
std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The XDG rules ignore a variable that is not an absolute path.
std::string FromVariable(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value == '/' ? WithoutTrailingSeparator(value) : fallback;
}

// An empty folder stays empty, since joining it would give a relative path that depends on the
// current directory.
std::string Below(const std::string& folder, std::string_view name) {
  return folder.empty() ? folder : (std::filesystem::path(folder) / name).string();
}

std::string Home() {
  if (std::string home = FromVariable("HOME", ""); !home.empty()) return home;
  // The strings of the entry lie in `buffer`, so pw_dir has to be copied into the result before
  // returning. `found` stays null when the user has no entry or the lookup fails.
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found);
  return found ? WithoutTrailingSeparator(found->pw_dir) : "";
}

std::string DataHome() { return FromVariable("XDG_DATA_HOME", Below(Home(), ".local/share")); }
std::string ConfigHome() { return FromVariable("XDG_CONFIG_HOME", Below(Home(), ".config")); }

// The desktop's name depends on the user's language: XDG_DESKTOP_DIR="$HOME/デスクトップ".
std::string Desktop() {
  constexpr std::string_view kAssignment = "XDG_DESKTOP_DIR=\"";
  constexpr std::string_view kHomeVariable = "$HOME";
  std::string desktop = Below(Home(), "Desktop");
  std::ifstream file(Below(ConfigHome(), "user-dirs.dirs"));
  for (std::string line; std::getline(file, line);) {
    if (!line.starts_with(kAssignment)) continue;
    // For XDG_DESKTOP_DIR="$HOME/x" the value starts at 17 and the last quote is at 24, which
    // leaves the 7 characters $HOME/x.
    std::string value = line.substr(kAssignment.size(), line.rfind('"') - kAssignment.size());
    if (value.starts_with(kHomeVariable)) value.replace(0, kHomeVariable.size(), Home());
    // A relative value is passed over; of several usable lines the last wins.
    if (value.starts_with('/')) desktop = WithoutTrailingSeparator(value);
  }
  return FromVariable("XDG_DESKTOP_DIR", desktop);
}

std::filesystem::path Executable() {
  std::error_code error;
  // With an error code a failure gives an empty path instead of an exception.
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

}  // namespace

std::u16string StandardFolderPath(StandardFolder folder) {
  switch (folder) {
    case StandardFolder::kHome:
      return FromUtf8(Home());
    case StandardFolder::kDesktop:
      return FromUtf8(Desktop());
    case StandardFolder::kPrograms:
      return FromUtf8(Below(DataHome(), "applications"));
    case StandardFolder::kApplicationData:
      return FromUtf8(DataHome());
    case StandardFolder::kEngineData:
      return FromUtf8(Below(DataHome(), "pimora"));
    case StandardFolder::kEngineSettings:
      return FromUtf8(Below(ConfigHome(), "pimora"));
    case StandardFolder::kTemporary:
      return FromUtf8(FromVariable("TMPDIR", "/tmp"));
    case StandardFolder::kRuntime:
      return FromUtf8(FromVariable("XDG_RUNTIME_DIR", "/tmp"));
  }
  return {};
}

std::u16string ExecutablePath() { return FromUtf8(Executable().string()); }

std::u16string ExecutableDirectory() { return FromUtf8(Executable().parent_path().string()); }

}  // namespace pimora::platform
