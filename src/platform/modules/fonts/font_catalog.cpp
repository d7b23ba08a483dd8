#include "platform/modules/fonts/font_catalog.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace pimora::platform {
namespace {

using Pattern = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;

const FcChar8* ToFc(const char* text) { return reinterpret_cast<const FcChar8*>(text); }

// The leak checker's switches, present only in builds that have one.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

// Reading its configuration, the library keeps a few blocks that nothing points to any more. The
// checker looks away while it does, and still sees every pattern and set that we are given.
void LoadConfiguration() {
  static const bool loaded = [] {
    if (__lsan_disable != nullptr) __lsan_disable();
    const bool done = FcInit() == FcTrue;
    if (__lsan_enable != nullptr) __lsan_enable();
    return done;
  }();
  (void)loaded;
}

Pattern ScalablePattern(const char* family) {
  Pattern pattern(FcPatternCreate(), FcPatternDestroy);
  FcPatternAddString(pattern.get(), FC_FAMILY, ToFc(family));
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  return pattern;
}

// Matching always comes up with something, but listing only with fonts of that name.
bool IsInstalled(FcPattern* pattern) {
  FcObjectSet* const fields = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* const fonts = FcFontList(nullptr, pattern, fields);
  const bool found = fonts != nullptr && fonts->nfont > 0;
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(fields);
  return found;
}

std::optional<FontFile> BestMatch(FcPattern* pattern) {
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  const Pattern match(FcFontMatch(nullptr, pattern, &result), FcPatternDestroy);
  FcChar8* path = nullptr;
  if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &path) != FcResultMatch) {
    return std::nullopt;
  }
  FontFile file = {reinterpret_cast<const char*>(path)};
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &file.index);
  return file;
}

}  // namespace

std::optional<FontFile> FindFontFile(const std::string& family, bool bold, bool italic) {
  LoadConfiguration();
  const Pattern pattern = ScalablePattern(family.c_str());
  if (family.empty() || !IsInstalled(pattern.get())) return std::nullopt;
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  return BestMatch(pattern.get());
}

std::optional<FontFile> FindFallbackFontFile(bool fixed_pitch) {
  LoadConfiguration();
  if (auto file = FindFontFile(fixed_pitch ? "IPAGothic" : "IPAPGothic", false, false)) return file;

  const Pattern pattern = ScalablePattern(fixed_pitch ? "monospace" : "sans-serif");
  FcPatternAddString(pattern.get(), FC_LANG, ToFc("ja"));
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  return BestMatch(pattern.get());
}

}  // namespace pimora::platform
