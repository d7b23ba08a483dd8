// The desktop's own lettering for dialogs: one face that can write Japanese, at one size. It needs
// nothing of the engine, so a box can still be shown when the engine has failed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/picture.h"

namespace pimora::platform {

class LabelFont {
 public:
  static constexpr int32_t kLineHeight = 20;

  // Null on a machine without fonts.
  static std::unique_ptr<LabelFont> Open();
  ~LabelFont();

  int32_t Measure(std::u16string_view text) const;

  // Breaks at line ends, and wherever a line would grow wider than `width`.
  std::vector<std::u16string> Wrap(std::u16string_view text, int32_t width) const;

  // `corner` is the top left of the line.
  void Draw(const PixelView& target, const Box& clip, Point corner, std::u16string_view text,
            uint32_t color) const;

 private:
  struct Face;
  explicit LabelFont(std::unique_ptr<Face> face);

  std::unique_ptr<Face> face_;
};

}  // namespace pimora::platform
