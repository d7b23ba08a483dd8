// The desktop's own lettering for dialogs: one face that can write Japanese, at one size. It needs
// nothing of the engine, so a box can still be shown when the engine has failed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/desktop/picture.h"
#include "platform/font/font.h"

namespace pimora::platform {

class LabelFont {
 public:
  static constexpr int32_t kLineHeight = 20;

  // Null on a machine without fonts.
  static std::unique_ptr<LabelFont> Open();

  explicit LabelFont(std::shared_ptr<Font> font) : font_(std::move(font)) {}

  int32_t Measure(std::u16string_view text) const;

  // Breaks at line ends, and wherever a line would grow wider than `width`.
  std::vector<std::u16string> Wrap(std::u16string_view text, int32_t width) const;

  // `corner` is the top left of the line.
  void Draw(const PixelView& target, const Box& clip, Point corner, std::u16string_view text,
            uint32_t color) const;

 private:
  int32_t Advance(char16_t character) const;

  std::shared_ptr<Font> font_;
};

}  // namespace pimora::platform
