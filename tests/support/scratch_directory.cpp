/*
 * Makes a uniquely named folder under the system's temporary directory and deletes it with its
 * contents at the end. File access goes through Path(), while RunCommand() knows nothing of the
 * folder.
 */
#include "support/scratch_directory.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pimora::test {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() : root_(fs::temp_directory_path() / "pimora-test-XXXXXX") {
  // mkdtemp() replaces the six X in place, so root_ then holds the real name.
  if (!mkdtemp(root_.data())) std::abort();
}

ScratchDirectory::~ScratchDirectory() {
  // With an error code remove_all() reports failure without throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string ScratchDirectory::Path(std::string_view name) const {
  return name.empty() ? root_ : root_ + "/" + std::string(name);
}

std::u16string ScratchDirectory::WidePath(std::string_view name) const {
  const std::string path = Path(name);
  // The char8_t string makes the path read its bytes as UTF-8.
  return fs::path(std::u8string(path.begin(), path.end())).u16string();
}

void ScratchDirectory::Write(std::string_view name, std::string_view contents) const {
  fs::create_directories(fs::path(Path(name)).parent_path());
  std::ofstream(Path(name), std::ios::binary) << contents;
}

std::string ScratchDirectory::Read(std::string_view name) const {
  std::ostringstream contents;
  // A file that cannot be opened reads as empty.
  contents << std::ifstream(Path(name), std::ios::binary).rdbuf();
  return contents.str();
}

CommandResult RunCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) std::abort();
  std::string output;
  char block[4096];
  while (const size_t size = fread(block, 1, sizeof block, pipe)) output.append(block, size);
  const int status = pclose(pipe);
  // A shell ended by SIGKILL, signal 9, gives 137.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), output};
}

}  // namespace pimora::test
