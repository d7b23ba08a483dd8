// A script's changes to the controls of a form, before a save and in another process after it.
#include <gmock/gmock.h>

#include <fstream>

#include "support/engine_sandbox.h"
#include "support/skin_builder.h"

namespace pimora {
namespace {

// The face stands at (120, 30). The script moves the page by (5, 5) and cuts a picture of 20 by
// 20, hence the rectangle 125 35 145 55 in the test.
constexpr char kPage[] = R"xml(
  <page id='p' width='200' height='100'>
    <button id='start' style='push' text='Start'/>
    <button id='tick' style='check' x='70' width='70' height='20'/>
    <static_text id='label' style='label' y='30' width='100' height='20' text='old'/>
    <progress_bar id='meter' style='meter' y='55' width='100'/>
    <image id='face' rsrc='red' x='120' y='30'/>
  </page>)xml";

// Build runs only in the saving process, as loading resumes behind SaveContext. The file has a
// length just after a save but none after a load, and that chooses the name of the screenshot. The
// tick is set and cleared again, so its checked state shows only in the first print.
constexpr char kScript[] = R"vds(
Include "sprites.vdh"
Sprite stage, page
ResourceManager skin
ToneFilter dusk
Resource mask

Function void Build()
  skin.LoadResource("skin.arc")
  skin.CreateFormPage(page, "p")
  page.SetSpriteID("mine")
  page.MovePosition(5, 5)
  page.SetVisible(true)
  stage.CreateSprite(FormatRgb, 210, 110)
  stage.AddSprite(0, page)
  dusk.SetGeneralTone(0, 0, -64, 0, -128, 0, 0, 0)
  stage.AttachToneFilter(dusk)
  mask.LoadImage("mask.png")
  page.SetAlphaImage(mask, 8)
  page.SetBlendDegree(60)

  page.Enable(false, "start")
  page.SetSpriteText("label", "new")
  page.SetSpriteFontFace("label", "IPAMincho")
  page.SetSpriteImage("face", "green:RECT(0,0,20,20)")
  page.SetTransparency(100, "tick")
  page.SendCommand("meter", "<bar range=\"9\" pos=\"6\"/>")
  page.CheckButton("tick", true)
  Print(page.IsButtonChecked("tick") + page.IsButtonChecked("label") + page.GetButtonViewStyle("label"))
  page.CheckButton("tick", false)
EndFunc

Function void main(Array arguments)
  File file
  String name := arguments[0]
  If name == "load"
    file.Open("slot.sav")
    file.LoadContext()
  EndIf
  Build()
  file.Open("slot.sav", FileCreate | FileWrite)
  file.SaveContext()
  Shoot(stage, file.GetLength() > 0 ? "before.bmp" : "after.bmp")
  Print(page.GetSpriteID() + " " + stage.GetSpriteText("mine\\label"))
  Print(page.IsEnabled("start") + page.GetHorzScrollPos("meter") + page.GetBlendDegree())
  PrintRect(page.GetRectangle("face"))
EndFunc
)vds";

TEST(ScriptSpriteForm, ComesBackAsTheScriptLeftIt) {
  const test::EngineSandbox sandbox;
  sandbox.CopyFromSource("tests/scripts/sprites");
  const std::vector<uint8_t> skin = test::SampleSkin().AddPages(kPage).Build();
  sandbox.Write("skin.arc", std::string(skin.begin(), skin.end()));
  const std::string make_mask = "convert -size 200x100 gradient: -depth 8 ";
  // The mask has the size of the page, 200 by 100. It is an assertion because the script cannot be
  // judged without the picture.
  ASSERT_EQ(test::RunCommand(make_mask + sandbox.Path("mask.png")).status, 0);

  // The 66 is the sum of a disabled button, 0, the meter's position, 6, and the blend degree, 60.
  const std::string state = "mine new\n66\n125 35 145 55\n";
  const test::EngineRun saving = sandbox.RunSource(kScript, "save");
  EXPECT_EQ(saving.output, "-2\n" + state) << saving.errors;
  const test::EngineRun loading = sandbox.RunSource(kScript, "load");
  // The -2 printed by Build must be absent here, which shows that the form came from the save and
  // was not built again.
  EXPECT_EQ(loading.output, state) << loading.errors;
  // Compared inside EXPECT_TRUE so that a difference does not print two whole bitmaps.
  EXPECT_TRUE(sandbox.Read("before.bmp") == sandbox.Read("after.bmp"));
}

}  // namespace
}  // namespace pimora
