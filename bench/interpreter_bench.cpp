// Ordinary programs beside their line-for-line twins, and the cost of starting at all. Lua is the
// one to beat: each program within a quarter of its time, all of them together well ahead of it,
// and of Python. The first five are the general ones; each of the others leans on one construct.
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
    Compare(name, Script(name), "Lua", Run("lua5.4 ", name + ".lua"), 1.25);
  }
  CompareGeometricMean("geometric mean of the five", "Python", programs, 0.6);
  CompareGeometricMean("geometric mean of the five", "Lua", programs, 1);

  const std::vector<std::string> constructs = {
      "states", "actors",   "tally",  "lines",     "records", "trees",    "rays",
      "movers", "drawlist", "scores", "particles", "grid",    "inventory"};
  for (const std::string& name : constructs) {
    Compare(name, Script(name), "Python", Run(kPython, name + ".py"), 1);
    Compare(name, Script(name), "Lua", Run("lua5.4 ", name + ".lua"), 1.25);
  }
  std::vector<std::string> every_program = programs;
  every_program.insert(every_program.end(), constructs.begin(), constructs.end());
  CompareGeometricMean("geometric mean of every program", "Python", every_program, 0.6);
  CompareGeometricMean("geometric mean of every program", "Lua", every_program, 0.8);
  Compare("shapes with the lock on", Script("locked"), "Python", Run(kPython, "shapes.py"), 2);
  Compare("shapes with the lock on", Script("locked"), "Lua", Run("lua5.4 ", "shapes.lua"), 1.25);
  Compare("trees with the lock on", Script("locked_trees"), "Python", Run(kPython, "trees.py"), 1);
  Compare("trees with the lock on", Script("locked_trees"), "Lua", Run("lua5.4 ", "trees.lua"),
          1.25);
  Compare("start and end", Script("empty"), "Python", Command(kPython + std::string("-c pass")),
          0.3);
}

}  // namespace pimora::bench
