// A machine on which fontconfig finds no font at all.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/engine_sandbox.h"
#include "support/virtual_desktop.h"

namespace pimora::test {

// Text takes the room it would take with a font, so that a script that pages through it ends.
TEST(NoFonts, TextStillTakesItsRoomAndLeavesNoInk) {
  EngineSandbox sandbox;
  sandbox.Write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  sandbox.Write("main.vds", R"(Option loose type
Include "host.vdh"
Include "testing.vdh"
Function void main()
  Sprite canvas
  canvas.CreateSprite(FormatRgb, 80, 40)
  DrawTextParam param
  param.rcArea := Rect(0, 0, 79, 39)
  param.nLineHeight := 20
  param.nFontSize := 16
  Print(canvas.DrawText(param, "Hello"))
  param.ptCurPos := Point(0, 0)
  param.strFontFace := "MS ゴシック"
  Print(canvas.DrawText(param, "田" * 12))

  MessageSprite message
  message.CreateMessage(80, 40, Rect(0, 0, 79, 39), true)
  Print(message.OutputMessage("a" * 50))
  message.ClearMessage()
  Print(message.OutputMessage("田" * 50))
  Print(message.GetCharacterCount())
EndFunc
)");
  EngineRun run = sandbox.Run("main.vds", "FONTCONFIG_FILE=\"$PWD/fonts.conf\"");
  std::ranges::replace(run.output, '\n', ' ');
  EXPECT_EQ(run.output, "5 10 24 15 0 ") << run.errors;
  EXPECT_EQ(run.status, 0);
}

// A box whose text and buttons nobody could read is not shown: it takes its safe answer at once.
TEST(NoFonts, AMessageBoxIsNotShownWithoutLetters) {
  const VirtualDesktop desktop;
  ASSERT_TRUE(desktop.IsRunning());
  EngineSandbox sandbox;
  sandbox.Write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  sandbox.Write("main.vds", R"(Option loose type
Include "testing.vdh"
DeclareType Setup
Function void main()
  Setup setup
  Print(setup.InstallationMessageBox("Delete everything?", "Question", 4))
EndFunc
)");
  const EngineRun run =
      sandbox.Run("main.vds", std::string("FONTCONFIG_FILE=\"$PWD/fonts.conf\" PIMORA_UNATTENDED=0 "
                                          "SDL_VIDEODRIVER=x11 DISPLAY=") +
                                  getenv("DISPLAY") + " timeout 20");
  EXPECT_EQ(run.output, "0\n") << run.errors;
  EXPECT_EQ(run.status, 0);
}

}  // namespace pimora::test
