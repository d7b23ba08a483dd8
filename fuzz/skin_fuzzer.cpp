// Loads a skin, builds its first page, draws it and pokes at its controls.
#include "base/io/memory_file.h"
#include "base/xml/description.h"
#include "platform/sanitizer_settings.h"
#include "sprite/core/sprite_interface.h"
#include "sprite/forms/form_resource_manager.h"

namespace pimora {
namespace {

// Makes five rounds, with offsets 0, 12, 24, 36 and 48.
void Poke(ESpriteInterface& page) {
  for (int32_t offset = 0; offset < 60; offset += 12) {
    // At offset 24 the button goes down at (24, 8), moves to (24, 24) and comes up at (24, 8)
    // again, so a control can see a drag that leaves and returns.
    const Point point = {offset, offset / 3};
    page.OnLButtonDown(0, point);
    page.OnMouseMove(0, {offset, offset});
    page.OnLButtonUp(0, point);
    page.OnMouseWheel(0, platform::kWheelNotch, point);
    page.MoveFocus(/*forward=*/true);
    page.OnKeyMessage(nullptr, {MessageType::kChar, u'あ'});
    page.OnKeyMessage(nullptr, {MessageType::kKeyDown, platform::kKeyDown});
    page.OnTimer(kFrameTimerId);
    page.AdvanceTime(100);
  }
  // Drawn once, after the input has changed the state of the controls.
  page.Update();
}

}  // namespace
}  // namespace pimora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pimora::EMemoryFile file;
  file.Open(data, size);
  pimora::EFormResourceManager skin;
  pimora::EDescription description;
  if (skin.LoadSkin(file, description).Failed()) return 0;

  const pimora::EDescription* const form = description.GetElement(u"skin")->GetElement(u"page");
  pimora::ESpriteInterface page;
  // A page needs its description and background. Controls that fail to build are ignored below, so
  // a partly built page is poked as well.
  if (form == nullptr || skin.BuildPageBackground(page, *form).Failed()) return 0;
  skin.BuildPageControls(page, *form).Ignore();
  pimora::Poke(page);
  return 0;
}
