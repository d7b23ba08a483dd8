// Private to the platform layer. Fonts are found and drawn by the module "fonts", which the first
// use loads, so that a run which draws no text never loads the libraries behind them.
#pragma once

#include <memory>
#include <string_view>

#include "platform/font/font.h"

namespace pimora::platform {

class FontModule {
 public:
  // Loads the module on first use. When it cannot be loaded, says so on the debug output and ends
  // the process with a failure.
  static const FontModule& Get();

  // As Font::Open and Font::FamilyExists.
  virtual std::shared_ptr<Font> Open(const FontRequest& request) const = 0;
  virtual bool FamilyExists(std::u16string_view family) const = 0;

 protected:
  ~FontModule() = default;
};

// The module's one export.
extern "C" const FontModule* PimoraGetFontModule();

}  // namespace pimora::platform
