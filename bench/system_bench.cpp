// Script files, threads and saved games, each as a whole run of the executable.
#include <filesystem>
#include <fstream>

#include "compare.h"

namespace pimora::bench {
namespace {

Workload Script(const std::string& name, const std::string& argument = {}) {
  return Command(PIMORA_EXECUTABLE " " SCRIPT_DIR "/" + name + ".vds " + argument);
}

Workload Python(const std::string& name, const std::string& argument = {}) {
  return Command("python3 " SCRIPT_DIR "/" + name + ".py " + argument);
}

std::string WriteLines() {
  const std::string path = std::filesystem::absolute(PIMORA_EXECUTABLE "_bench_lines.txt");
  std::ofstream file(path);
  for (int line = 0; line < 1'000'000; ++line) file << "line " << line << " of a long story\r\n";
  return path;
}

}  // namespace

void RegisterComparisons() {
  const std::string lines = WriteLines();
  Compare("read lines", Script("lines", lines), "Python", Python("lines", lines), 1);
  Compare("share a mutex", Script("mutex"), "Python", Python("mutex"), 1);
  // Linear growth gives 4, and quadratic 16.
  Compare("save and load 100,000 objects", Script("save", "100000"), "25,000 objects",
          Script("save", "25000"), 6);
}

}  // namespace pimora::bench
