// Turns text into a message's characters: it gives each its picture, its place and its start time.
// It knows nothing of sprite trees or clocks; control_codes.h drives it, and the message sprite
// shows what it makes.
//
// Operations that return bool say whether their output found room, which only a page can deny.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "host/graphics/message/message_character.h"
#include "host/graphics/message/message_style.h"
#include "sprite/text/font_image.h"

namespace pimora {

// Milliseconds between two characters, and for each to appear.
struct MessageSpeed {
  static constexpr int32_t kUnitScale = 256;

  int32_t default_interval = 0;
  int32_t interval = 0;
  int32_t default_fade = 0;
  int32_t fade = 0;
  int32_t scale = kUnitScale;  // Of the default interval.

  void Reset() {
    interval = SaturateCoordinate(int64_t{default_interval} * scale / kUnitScale);
    fade = default_fade;
  }
};

class MessageLayout {
 public:
  // The bottom of an area that scrolls.
  static constexpr int32_t kEndlessBottom = 0x7FFF;

  MessageStyle style;
  MessageSpeed speed;
  bool bordering = false;
  bool page_mode = false;  // Output stops at the bottom of the area.
  int32_t time_cursor = 0;
  std::vector<std::unique_ptr<EMsgImageSprite>> characters;  // In order of output.

  const Rect& GetArea() const { return text_.area; }
  void SetArea(const Rect& area) { text_.area = area; }
  Point GetPen() const { return text_.pen; }
  void SetPen(Point pen) { text_.pen = pen; }
  void RewindPen();

  // Plain text. Gives how many of its characters found room.
  size_t OutputTextRun(std::u16string_view text);
  // The same, on a new line unless all of it fits on this one.
  bool OutputWord(std::u16string_view word);
  bool OutputRuby(std::u16string_view base, std::u16string_view ruby);
  // Shares the image.
  bool OutputImage(PIXImageBuffer& image);

 private:
  void FollowStyle();
  void AlignRun(std::u16string_view text);
  int64_t RoomInLine() const;
  bool IsBeyondPage(Point point) const;
  std::unique_ptr<EMsgImageSprite> MakeCharacter(const EImageSprite& glyph) const;
  // `count` is the number of intervals that it stands for.
  bool PlaceImage(std::unique_ptr<EMsgImageSprite> sprite, int64_t count);
  void Schedule(EMsgImageSprite& character, int64_t count);

  ERealFontImage text_;
};

}  // namespace pimora
