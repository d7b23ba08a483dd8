// How a message's next characters will look.
//
// The truth is an XML style, the working style, which control codes edit and saved games hold.
// Every edit ends by deriving the fonts and colours from it afresh. Codes that go "back to normal"
// consult the base style, the one that the message was given by name.
#pragma once

#include <optional>
#include <string_view>

#include "base/xml/description.h"
#include "sprite/controls/text_style.h"

namespace pimora {

class MessageStyle {
 public:
  // Of the font and of a line, where a style has none.
  static constexpr int32_t kDefaultSize = 16;

  // ---- What follows from the working style.

  const TextStyleParam& Param() const { return param_; }
  const FontHandle& MainFont() const { return main_font_; }
  const FontHandle& RubyFont() const { return ruby_font_; }
  // The font has no bold face, so glyphs are drawn twice.
  bool IsFakeBold() const { return fake_bold_; }
  bool IsVertical() const { return vertical_; }

  // Not part of the working style: the next edit replaces it.
  void SetAlignment(TextAlignment alignment) { param_.alignment = alignment; }

  // ---- Whole styles. Both are copied, so their skin may go.

  void SetBase(const EDescription* style);
  void SetWorking(const EDescription& style);
  const EDescription& Working() const { return working_; }
  void ApplyStyle();

  // ---- Edits.

  void SetBold(bool bold);
  void SetItalic(bool italic);
  // Empty: the base style's.
  void SetFace(std::u16string_view face);
  void SetBaseFace(std::u16string_view face);
  void SetTextColor(Pixel text, std::optional<Pixel> shadow);
  void RestoreColors();
  void SetShadowTransparency(int32_t transparency);
  void SetFontSize(int32_t size);
  void SetLineHeight(int32_t height);

  int32_t FontSize() const;
  int32_t BaseFontSize() const;
  int32_t BaseLineHeight() const;

 private:
  std::optional<EDescription> base_;
  EDescription working_;

  TextStyleParam param_;
  FontHandle main_font_;
  FontHandle ruby_font_;
  bool fake_bold_ = false;
  bool vertical_ = false;
};

}  // namespace pimora
