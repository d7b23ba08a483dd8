// Shared by the tests of controls and forms: a page of the sample skin, in a window.
#pragma once

#include "base/xml/description.h"
#include "base/xml/xml_stream.h"
#include "engine/window/window_fixture.h"
#include "platform/text/unicode.h"
#include "sprite/forms/form_resource_manager.h"
#include "sprite/sprite_fixture.h"
#include "sprite/window/window_sprite.h"
#include "support/skin_builder.h"

namespace pimora::test {

using Lines = std::vector<std::string>;

// Loads a skin from bytes in memory and collects the messages it reports in errors, so that a test
// can compare them.
struct TalkativeSkin : EFormResourceManager {
  ZAMError Load(SkinBuilder::Bytes bytes) {
    EMemoryFile file(std::move(bytes));
    EDescription description;
    return LoadSkin(file, description);
  }
  void ReportError(std::u16string_view message) override {
    errors.push_back(platform::ToUtf8(message));
  }

  Lines errors;
};

// Sends a command written as XML. Single quotes become double ones before parsing, which spares
// callers the escapes but also changes any apostrophe in the text. A failed assertion ends this
// function, not the test that called it.
inline void Command(ESpriteInterface& control, std::u16string xml) {
  std::ranges::replace(xml, u'\'', u'"');
  EXMLStreamWideString stream;
  stream.Assign(xml);
  EDescription description;
  ASSERT_OK(description.ParseDescription(stream));
  ASSERT_OK(control.SendCommand(description));
}

struct Form {
  static constexpr Pixel kRed = 0xC04040, kGreen = 0x40C040, kBlue = 0x4060E0;
  static constexpr Pixel kGrey = 0x808080, kWhite = 0xFFFFFF;

  // Builds the page before the window is created and pumps once, so a test starts with a form that
  // is already shown. EXPECT is used because ASSERT cannot return from a constructor. The command
  // queue has to be on for Reports to find anything.
  explicit Form(const std::string& controls, SkinBuilder builder = SampleSkin()) {
    builder.AddPages("<page id='p' width='320' height='240'>" + controls + "</page>");
    EXPECT_OK(skin.Load(builder.Build()));
    EXPECT_OK(skin.BuildPageBackground(page, *skin.FindForm(u"p")));
    EXPECT_OK(skin.BuildPageControls(page, *skin.FindForm(u"p")));
    page.SetBackColor(0xFFD8D8C8, true);
    page.InvalidateRect(nullptr);
    page.SetVisible(true);
    root.AttachDisplaySprite(&page);
    root.EnableCommandQueue(true);
    EXPECT_OK(window.Create({.title = u"form", .client_size = {320, 240}}));
    window.ShowWindow();
    Pump();
  }

  template <class Control = ESpriteInterface>
  Control& Get(std::u16string_view id) {
    return *CastTo<Control>(page.FindSpriteByID(id, true));
  }

  // What was reported since the last call, as "path notification parameter".
  Lines Reports() {
    Lines reports;
    // Empties the queue until GetCommand fails, so a command is reported once and callers that
    // count over time must keep the lines.
    for (EWndSpriteCmd command; root.GetCommand(command, 0).Succeeded();) {
      reports.push_back(platform::ToUtf8(command.strFullID) + " " +
                        std::to_string(command.nNotification) + " " +
                        std::to_string(command.nParameter));
    }
    return reports;
  }

  Pixel Shown(int32_t x, int32_t y) {
    // Handles waiting messages first, so that changes just made are painted before the pixel is
    // read.
    Pump();
    return ShownPixel(window, x, y);
  }

  void Move(int32_t x, int32_t y) { Inject(window, {EventKind::kPointerMoved, 0, {x, y}}); }
  void Press(int32_t x, int32_t y, uint32_t keys = 0, int32_t button = platform::kKeyLeftButton) {
    // Moves there first, so the control under the point has the hover before the button goes down.
    Move(x, y);
    Inject(window, {EventKind::kButtonDown, button, {x, y}, 0, keys});
  }
  void Release(int32_t x, int32_t y, int32_t button = platform::kKeyLeftButton) {
    Inject(window, {EventKind::kButtonUp, button, {x, y}});
  }
  void Click(int32_t x, int32_t y, uint32_t keys = 0, int32_t button = platform::kKeyLeftButton) {
    Press(x, y, keys, button);
    Release(x, y, button);
  }
  void KeyDown(int32_t key, int32_t modifiers = 0) {
    Inject(window, {EventKind::kKeyDown, key, {}, modifiers});
  }
  void KeyUp(int32_t key, int32_t modifiers = 0) {
    Inject(window, {EventKind::kKeyUp, key, {}, modifiers});
  }
  void Key(int32_t key, int32_t modifiers = 0) {
    // Sends the key alone, with no character event, so text has to come from Type.
    KeyDown(key, modifiers);
    KeyUp(key, modifiers);
  }
  void Type(std::u16string_view text) {
    // One event per UTF-16 unit, so a character outside the basic plane arrives as two.
    for (const char16_t unit : text) Inject(window, {EventKind::kCharacter, unit});
  }

  TalkativeSkin skin;
  ESpriteInterface page;
  EWindowSpriteInterface root;
  // Declared last and therefore destroyed first, while the root it points to, and the page that
  // root shows, still exist.
  EWindow window{&root};
};

}  // namespace pimora::test
