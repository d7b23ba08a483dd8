// Fonts are found and drawn by the module that the first of them loads.
#include "platform/font/font.h"

#include "platform/font/font_module.h"
#include "platform/process/dynamic_library.h"

namespace pimora::platform {

// Without the module no text could be measured or drawn, and a game would go on as if it had been,
// so its absence ends the process.
const FontModule& FontModule::Get() {
  static const FontModule& module =
      *DynamicLibrary::RequireEngineEntry<decltype(PimoraGetFontModule)>(
          "fonts", "PimoraGetFontModule", u"文字の表示")();
  return module;
}

std::shared_ptr<Font> Font::Open(const FontRequest& request) {
  return FontModule::Get().Open(request);
}

bool Font::FamilyExists(std::u16string_view family) {
  return FontModule::Get().FamilyExists(family);
}

}  // namespace pimora::platform
