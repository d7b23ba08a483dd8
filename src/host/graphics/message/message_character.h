// One unit of a message that appears on its own: a glyph with its shadow and border already drawn,
// a word with its ruby, or an inline image.
#pragma once

#include <memory>

#include "sprite/core/image_sprite.h"

namespace pimora {

class MessageStyle;

// How a character looks when it starts to appear. It eases from there into its place.
struct MessageEffect {
  double dx = 0;
  double dy = 0;
  double sx = 1;
  double sy = 1;
  double angle = 0;
};

class EMsgImageSprite final : public EImageSprite {
  ZAM_CLASS(EMsgImageSprite, EImageSprite);

  // Milliseconds, from the end of the output that made it.
  int32_t start_time = 0;
  int32_t fade_duration = 0;

  // Makes the image rest with its top left corner there, before any scrolling.
  void RestAt(Point corner);
  // Shows it as it looks `elapsed` after its start, in a message that has scrolled up by `scroll`.
  void Appear(int64_t elapsed, const MessageEffect& effect, int32_t scroll);
  void Complete(int32_t scroll) { Appear(fade_duration, {}, scroll); }
  void MoveUp(int32_t distance) { SetPosition(GetPosition() - Point{0, distance}); }

 private:
  Point base_position_;  // Of the image's middle.
};

// Dresses a glyph of ERealFontImage in the style's colours, shadow and border. `bordering` gives a
// border in the shadow's colour to a style that has none. Null when there is no room for the image.
std::unique_ptr<EMsgImageSprite> RenderCharacter(const EImageSprite& glyph,
                                                 const MessageStyle& style, bool bordering);

}  // namespace pimora
