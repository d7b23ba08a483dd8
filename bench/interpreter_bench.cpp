// Five ordinary programs beside their line-for-line twins, and the cost of starting at all. The
// geometric mean of the five should be no slower than Python; Lua is the one to beat.
#include "compare.h"

namespace pimora::bench {
namespace {

// The distribution's own optimised build, whatever else is on the path.
constexpr char kPython[] = "/usr/bin/python3 ";

Workload Run(const std::string& interpreter, const std::string& file) {
  return Command(interpreter + SCRIPT_DIR "/" + file + " >/dev/null 2>&1");
}

Workload Script(const std::string& name) { return Run(PIMORA_EXECUTABLE " ", name + ".vds"); }

}  // namespace

void RegisterComparisons() {
  const std::vector<std::string> programs = {"calls", "arrays", "bodies", "words", "shapes"};
  for (const std::string& name : programs) {
    Compare(name, Script(name), "Python", Run(kPython, name + ".py"), 2);
    Compare(name, Script(name), "Lua", Run("lua5.4 ", name + ".lua"), kNoTarget);
  }
  CompareGeometricMean("geometric mean of the five", "Python", programs, 1);
  CompareGeometricMean("geometric mean of the five", "Lua", programs, kNoTarget);
  Compare("shapes with the lock on", Script("locked"), "Python", Run(kPython, "shapes.py"), 2);
  Compare("start and end", Script("empty"), "Python", Command(kPython + std::string("-c pass")),
          1.5);
}

}  // namespace pimora::bench
