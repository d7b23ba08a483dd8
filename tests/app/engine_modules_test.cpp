// Windows, input and sound, and fonts, are modules of their own, which only a run that needs them
// loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_sandbox.h"

namespace pimora::test {
namespace {

// Needs nothing but printing, so a run of it must bring in none of the modules below.
constexpr const char* kPrintOnly = R"(Include "testing.vdh"
Function void main()
  Print("plain")
EndFunc
)";

struct NeededModule {
  std::string file;
  std::vector<std::string> libraries;  // What it brings into the process.
  std::string body;                    // Of a main() that needs it, between two Prints.
  std::string answer;                  // What that body prints.
};

// The last test picks entries by index: it breaks the first and ships the second. Another order
// would change which module it breaks, and a third entry would not be shipped there.
const NeededModule kModules[] = {
    {"pimora_desktop.so",
     {"libSDL2"},
     "  Window screen\n  Print(screen.CreateDisplay(\"x\", LevelWindow, 32, 24))\n",
     "0\n"},
    {"pimora_fonts.so",
     {"libfreetype", "libfontconfig"},
     "  Sprite canvas\n  canvas.CreateSprite(FormatRgb, 80, 40)\n  DrawTextParam param\n"
     "  param.rcArea := Rect(0, 0, 79, 39)\n  param.nLineHeight := 20\n"
     "  Print(canvas.DrawText(param, \"Hello\"))\n",
     "5\n"},
};

// The two Prints show how far a run gets. With "after" in the output the body ran through;
// "before" alone means that the script got as far as the body and stopped there.
std::string NeedingScript(const NeededModule& module) {
  return "Option loose type\nInclude \"host.vdh\"\nInclude \"testing.vdh\"\nFunction void main()\n"
         "  Print(\"before\")\n" +
         module.body + "  Print(\"after\")\nEndFunc\n";
}

bool Mentions(const std::string& text, const std::string& name) {
  return text.find(name) != std::string::npos;
}

TEST(EngineModules, AreLoadedOnlyByARunThatNeedsThem) {
  EngineSandbox sandbox;
  sandbox.Write("plain.vds", kPrintOnly);
  // With LD_DEBUG=files the dynamic loader of glibc reports the files it loads on standard error,
  // so errors holds a trace here and is not expected to be empty.
  const EngineRun plain = sandbox.Run("plain.vds", "LD_DEBUG=files");
  EXPECT_EQ(plain.output, "plain\n");

  for (const NeededModule& module : kModules) {
    SCOPED_TRACE(module.file);
    EXPECT_FALSE(Mentions(plain.errors, module.file));
    for (const std::string& library : module.libraries) {
      EXPECT_FALSE(Mentions(plain.errors, library)) << library;
    }

    sandbox.Write("needs.vds", NeedingScript(module));
    const EngineRun needs = sandbox.Run("needs.vds", "LD_DEBUG=files");
    EXPECT_EQ(needs.output, "before\n" + module.answer + "after\n");
    // The same search must succeed here; otherwise the checks on the plain run would pass even if
    // the loader wrote no trace.
    EXPECT_TRUE(Mentions(needs.errors, module.file));
    for (const std::string& library : module.libraries) {
      EXPECT_TRUE(Mentions(needs.errors, library)) << library;
    }
  }
}

TEST(EngineModules, TheAbsenceOfOneEndsTheRunWhereItIsNeededAndSaysWhy) {
  for (const NeededModule& missing : kModules) {
    SCOPED_TRACE(missing.file);
    EngineSandbox sandbox;
    std::vector<std::string> shipped = {"pimora_pictures.so", "pimora_media.so"};
    for (const NeededModule& module : kModules) {
      // With pimora_desktop.so missing, for example, the pictures, media and fonts modules are
      // shipped, so the failure points to the one left out.
      if (module.file != missing.file) shipped.push_back(module.file);
    }
    sandbox.ShipEngineWith(shipped);
    sandbox.Write("plain.vds", kPrintOnly);
    sandbox.Write("needs.vds", NeedingScript(missing));

    const EngineRun plain = sandbox.Run("plain.vds");
    EXPECT_EQ(plain.output, "plain\n") << plain.errors;
    EXPECT_EQ(plain.status, 0);

    const EngineRun needs = sandbox.Run("needs.vds", {}, 20);
    EXPECT_EQ(needs.output, "before\n");
    EXPECT_EQ(needs.status, 1);
    EXPECT_TRUE(Mentions(needs.errors, missing.file + " を読み込めないため")) << needs.errors;
    EXPECT_TRUE(Mentions(needs.errors, "同じフォルダーに置いて")) << needs.errors;
  }
}

// As where a library that the module needs is not installed: the file is where it should be.
TEST(EngineModules, OneThatIsThereButCannotBeLoadedIsNotSaidToBeMissing) {
  const NeededModule& broken = kModules[0];
  EngineSandbox sandbox;
  sandbox.ShipEngineWith({"pimora_pictures.so", "pimora_media.so", kModules[1].file});
  // An empty file has the right name but is no shared object, so it is there and still fails to
  // load.
  sandbox.Write("engine/" + broken.file, "");
  sandbox.Write("needs.vds", NeedingScript(broken));

  const EngineRun needs = sandbox.Run("needs.vds", {}, 20);
  EXPECT_EQ(needs.output, "before\n");
  EXPECT_EQ(needs.status, 1);
  EXPECT_TRUE(Mentions(needs.errors, broken.file + " を読み込めないため")) << needs.errors;
  EXPECT_TRUE(Mentions(needs.errors, "ライブラリー")) << needs.errors;
  // The advice to put the file in the same folder is for a missing one; here it would send the
  // user after a file already in place.
  EXPECT_FALSE(Mentions(needs.errors, "同じフォルダーに置いて")) << needs.errors;
}

}  // namespace
}  // namespace pimora::test
