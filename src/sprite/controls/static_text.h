// A label. The whole text is rendered into an image once, and the sprite shows a window of that
// image which can be scrolled up and down. The pointer goes through it.
#pragma once

#include "sprite/controls/text_style.h"
#include "sprite/core/sprite_interface.h"

namespace pimora {

class EStaticTextSprite : public ESpriteInterface {
  ZAM_CLASS(EStaticTextSprite, ESpriteInterface);

  // A text that reaches further right than `visible` widens the sprite.
  ZAMError Create(const TextStyleParam& style, Size visible);
  ZAMError SetText(std::u16string_view text);
  const TextStyleParam& GetStyle() const { return style_; }

  EWideString GetSpriteText() const override { return EWideString(style_.text); }
  void SetSpriteText(std::u16string_view text) override { SetText(text).Ignore(); }
  void SetSpriteFontFace(std::u16string_view face) override;
  // Adds <style>.
  ZAMError SendCommand(const EDescription& description) override;
  bool IsHitSprite(Point) const override { return false; }

  int32_t GetVertScrollPos() const override { return scroll_position_; }
  void SetVertScrollPos(int32_t position) override;
  int32_t GetVertScrollRange() const override { return scroll_range_; }

 private:
  ZAMError Render();
  void RenderIfCreated();
  void ShowWindowAt(int32_t position);

  TextStyleParam style_;
  ImageRef text_image_;
  Size visible_;
  int32_t scroll_range_ = 0;
  int32_t scroll_position_ = 0;
};

}  // namespace pimora
