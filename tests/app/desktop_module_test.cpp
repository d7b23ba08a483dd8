// Windows, input and sound are a module of their own, which only a run that needs them loads.
#include <gtest/gtest.h>

#include "support/engine_sandbox.h"

namespace pimora::test {
namespace {

constexpr const char* kPrintOnly = R"(Include "testing.vdh"
Function void main()
  Print("plain")
EndFunc
)";

// The prints on both sides of CreateDisplay() show how far a run gets.
constexpr const char* kOpensAWindow = R"(Option loose type
Include "host.vdh"
Include "testing.vdh"
Function void main()
  Window screen
  Print("before")
  Print(screen.CreateDisplay("x", LevelWindow, 32, 24))
  Print("after")
EndFunc
)";

// LD_DEBUG=files makes the glibc loader report the files it loads on the error stream. The window
// run has to show both names there; without it, the plain run could pass merely because nothing
// was reported.
TEST(DesktopModule, IsLoadedOnlyByARunThatNeedsIt) {
  EngineSandbox sandbox;
  sandbox.Write("plain.vds", kPrintOnly);
  sandbox.Write("window.vds", kOpensAWindow);

  const EngineRun plain = sandbox.Run("plain.vds", "LD_DEBUG=files");
  EXPECT_EQ(plain.output, "plain\n");
  EXPECT_EQ(plain.errors.find("pimora_desktop.so"), std::string::npos);
  EXPECT_EQ(plain.errors.find("libSDL2"), std::string::npos);

  const EngineRun window = sandbox.Run("window.vds", "LD_DEBUG=files");
  EXPECT_EQ(window.output, "before\n0\nafter\n");
  EXPECT_NE(window.errors.find("pimora_desktop.so"), std::string::npos);
  EXPECT_NE(window.errors.find("libSDL2"), std::string::npos);
}

TEST(DesktopModule, ItsAbsenceEndsTheRunWhereItIsNeededAndSaysWhy) {
  EngineSandbox sandbox;
  // The desktop module is left out of this list, so the engine starts without it.
  sandbox.ShipEngineWith({"pimora_pictures.so", "pimora_media.so"});
  sandbox.Write("plain.vds", kPrintOnly);
  sandbox.Write("window.vds", kOpensAWindow);

  const EngineRun plain = sandbox.Run("plain.vds");
  EXPECT_EQ(plain.output, "plain\n") << plain.errors;
  EXPECT_EQ(plain.status, 0);

  // "before" is still printed, so the module is looked for only when the window is made. "after"
  // is missing because the run ends there with status 1, well before the limit of 20 seconds if
  // all goes right.
  const EngineRun window = sandbox.Run("window.vds", {}, 20);
  EXPECT_EQ(window.output, "before\n");
  EXPECT_EQ(window.status, 1);
  EXPECT_NE(window.errors.find("pimora_desktop.so を読み込めない"), std::string::npos)
      << window.errors;
}

}  // namespace
}  // namespace pimora::test
