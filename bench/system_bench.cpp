// Script files, threads, saved games and the installer, each as a whole run of the executable.
#include <filesystem>
#include <fstream>

#include "compare.h"

namespace pimora::bench {
namespace {

// The executable and the folder are joined as literals, and the argument follows a space: "save"
// and "25000" run save.vds with 25000. The argument goes into the command unquoted, so it can also
// carry more shell text.
Workload Script(const std::string& name, const std::string& argument = {}) {
  return Command(PIMORA_EXECUTABLE " " SCRIPT_DIR "/" + name + ".vds " + argument);
}

Workload Python(const std::string& name, const std::string& argument = {}) {
  return Command("/usr/bin/python3 " SCRIPT_DIR "/" + name + ".py " + argument);
}

// The stream closes when the function returns, so the file is complete before a script is given
// its path.
std::string WriteLines() {
  const std::string path = std::filesystem::absolute(PIMORA_EXECUTABLE "_bench_lines.txt");
  std::ofstream file(path);
  for (int line = 0; line < 1'000'000; ++line) file << "line " << line << " of a long story\r\n";
  return path;
}

// 200 files of 1 MiB, and all of them again as one.
std::string WriteDisc() {
  const std::string folder = std::filesystem::absolute(PIMORA_EXECUTABLE "_bench_install");
  // It makes the parent folder as well, and does not fail when both are left from an earlier run.
  std::filesystem::create_directories(folder + "/disc");
  const std::string block(1 << 20, 'x');
  std::ofstream whole(folder + "/whole");
  for (int index = 0; index < 200; ++index) {
    // The temporary stream closes at the end of the statement, so only one of the 200 files is
    // open at a time.
    std::ofstream(folder + "/disc/" + std::to_string(index)) << block;
    whole << block;
  }
  return folder;
}

}  // namespace

void RegisterComparisons() {
  const std::string lines = WriteLines();
  Compare("read lines", Script("lines", lines), "Python", Python("lines", lines), 1);
  Compare("share a mutex", Script("mutex"), "Python", Python("mutex"), 1);
  // Linear growth gives 4, and quadratic 16.
  Compare("save and load 100,000 objects", Script("save", "100000"), "25,000 objects",
          Script("save", "25000"), 6);

  const std::string folder = WriteDisc();
  // Each run removes its own copy, so the next one finds no game folder. Both sides carry this
  // cost, and && skips it when the copy failed.
  const std::string clean_up = " && rm -r " + folder + "/game";
  // --reflink=never makes cp copy the data even where the file system could share the blocks.
  Compare("install 200 MiB", Script("install", folder + clean_up), "cp -r",
          Command("cp -r --reflink=never " + folder + "/disc " + folder + "/game" + clean_up), 1.5);
  Compare("MD5 of 200 MiB", Script("digest", folder + "/whole"), "md5sum",
          Command("md5sum " + folder + "/whole >/dev/null"), 1.25);
}

}  // namespace pimora::bench
