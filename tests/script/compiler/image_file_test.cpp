// A compiled program kept as an image file does what its source does.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/io/raw_file.h"
#include "script/compiler/compiler_fixture.h"
#include "support/engine_sandbox.h"
#include "support/printers.h"
#include "support/project_paths.h"

namespace pimora::test {
namespace {

// Compiles each listed program in the test process, writes its image into a sandbox beside the
// source, and runs both files there to compare output and exit status. A file that cannot be
// opened reads as empty text.
std::string ReadSourceFile(const std::string& name) {
  std::ifstream file(SourceDirectory() + "/tests/scripts/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Whole programs with classes, exceptions, jumps and macros, and their expected output.
TEST(ImageFile, RunsAsItsSourceDoes) {
  for (const char* program :
       {"objects/virtual_calls.vds", "objects/destructors.vds", "control/exceptions.vds",
        "control/goto.vds", "preprocessor/macros.vds", "declarations/construction.vds"}) {
    TestCompiler compiler;
    // The compiler is given the program as text, so the header has to be handed over under its
    // name before Compile.
    compiler.include_files["testing.vdh"] = ReadSourceFile("testing.vdh");
    ASSERT_TRUE(compiler.Compile(ReadSourceFile(program))) << compiler.errors[0].message;
    ASSERT_OK(compiler.image.ResolveReferences());

    const EngineSandbox sandbox;
    sandbox.Write("program.vds", ReadSourceFile(program));
    ASSERT_OK(
        compiler.image.WriteImage(*OpenRawFile(sandbox.WidePath("program.bin"), kCreateForUpdate)));
    const EngineRun from_source = sandbox.Run("program.vds");
    const EngineRun from_image = sandbox.Run("program.bin");
    // Two runs that both fail silently would agree, so the source must have printed something
    // before the comparison means anything.
    EXPECT_FALSE(from_source.output.empty()) << program;
    EXPECT_EQ(from_image.output, from_source.output) << program;
    EXPECT_EQ(from_image.status, from_source.status) << program << from_image.errors;
  }
}

}  // namespace
}  // namespace pimora::test
