// A description of a font, and the font that was last made from it. Changing the description has no
// effect until the next CreateFont().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/object.h"
#include "platform/font/font.h"

namespace pimora {

using FontHandle = std::shared_ptr<platform::Font>;

constexpr int32_t kFontWeightNormal = 400;
constexpr int32_t kFontWeightBold = 700;
constexpr uint8_t kDefaultCharSet = 1;

// Size, weight, italic, pitch and face choose the font. The rest is only kept.
struct LogFont {
  int32_t height = 0;  // As in platform::FontRequest.
  int32_t width = 0;
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 0;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
  uint8_t char_set = kDefaultCharSet;
  uint8_t output_precision = 0;
  uint8_t clip_precision = 0;
  uint8_t quality = 0;
  uint8_t pitch_and_family = 0;
  std::u16string face = {};

  // Keeps as many characters as fit in 31 bytes of code page 932.
  void SetFace(std::u16string_view name);

  friend bool operator==(const LogFont&, const LogFont&) = default;
};

class EFontObject : public ZAMObject {
  ZAM_CLASS(EFontObject, ZAMObject);

  EFontObject() = default;
  explicit EFontObject(const LogFont& description) { SetLogFont(description); }

  // The handle is null when the system has no fonts. Copies of it outlive this object.
  const FontHandle& CreateFont();
  void DeleteFont() { font_.reset(); }

  void SetLogFont(const LogFont& description);

  // Gives the height.
  int32_t GetFontSize(int32_t* width = nullptr) const;
  void SetFontSize(int32_t height, int32_t width = 0);
  int32_t GetWeight() const { return description_.weight; }
  void SetWeight(int32_t weight) { description_.weight = weight; }
  bool IsItalic() const { return description_.italic; }
  void SetItalic(bool italic) { description_.italic = italic; }
  bool IsUnderline() const { return description_.underline; }
  void SetUnderline(bool underline) { description_.underline = underline; }
  bool IsStrikeOut() const { return description_.strike_out; }
  void SetStrikeOut(bool strike_out) { description_.strike_out = strike_out; }
  uint8_t GetCharSet() const { return description_.char_set; }
  void SetCharSet(uint8_t char_set) { description_.char_set = char_set; }
  uint8_t GetPitchAndFamily() const { return description_.pitch_and_family; }
  void SetPitchAndFamily(uint8_t value) { description_.pitch_and_family = value; }
  const std::u16string& GetFaceName() const { return description_.face; }
  void SetFaceName(std::u16string_view name) { description_.SetFace(name); }

 private:
  LogFont description_;
  FontHandle font_;
};

}  // namespace pimora
