// Plug-ins are otherwise tested by the scripts in tests/scripts/plugins/.
#include <gtest/gtest.h>

#include "support/engine_sandbox.h"

namespace pimora::test {
namespace {

TEST(Plugin, TheExampleRuns) {
  const EngineSandbox sandbox;
  sandbox.CopyFromSource("examples/plugin");
  const EngineRun run = sandbox.Run("counter.vds");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "42 counted, 25.0%\n");
}

}  // namespace
}  // namespace pimora::test
