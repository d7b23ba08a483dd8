/*
 * Turns runs of text, ruby and images into characters that know their place and start time. Output
 * first calls FollowStyle, because codes may have changed the style since the last time, and then
 * moves the shared pen and time cursor on. Text goes through text_, which breaks it into glyphs to
 * be dressed one by one; ruby and images come in as one picture through PlaceImage.
 */
#include "host/graphics/message/message_layout.h"

#include "image/raster/draw_context.h"

namespace pimora {

void MessageLayout::RewindPen() {
  text_.pen = {style.IsVertical() ? text_.area.right : text_.area.left, text_.area.top};
}

void MessageLayout::FollowStyle() {
  // Without a font the earlier settings all stay, not just the font.
  if (style.MainFont() == nullptr) return;
  text_.font = style.MainFont();
  text_.vertical = style.IsVertical();
  text_.line_height = style.Param().line_height;
  text_.indent = style.Param().indent;
}

int64_t MessageLayout::RoomInLine() const {
  return text_.vertical ? int64_t{text_.area.bottom} - text_.pen.y
                        : int64_t{text_.area.right} - text_.pen.x;
}

bool MessageLayout::IsBeyondPage(Point point) const {
  // Vertical writing fills a page from right to left, so the page is full once x falls below 0.
  return page_mode && (text_.vertical ? point.x < 0 : point.y > text_.area.bottom);
}

void MessageLayout::Schedule(EMsgImageSprite& character, int64_t count) {
  character.start_time = time_cursor;
  character.fade_duration = speed.fade;
  // At an interval of 30, a ruby over 3 characters that starts at 60 moves the cursor to 150.
  time_cursor = SaturateCoordinate(time_cursor + count * speed.interval);
}

std::unique_ptr<EMsgImageSprite> MessageLayout::MakeCharacter(const EImageSprite& glyph) const {
  if (IsBeyondPage(glyph.GetPosition())) return nullptr;
  return RenderCharacter(glyph, style, bordering);
}

// Always sideways, even in vertical writing; skins are designed around the result.
void MessageLayout::AlignRun(std::u16string_view text) {
  const TextAlignment alignment = style.Param().alignment;
  if (alignment == TextAlignment::kLeft) return;
  const int64_t spare = int64_t{text_.area.right} - text_.pen.x - text_.MeasureTextWidth(text);
  if (spare < 0) return;
  // With the right edge at 400, the pen at 100 and a text 200 wide, 100 are spare: centred text
  // starts at 150, right-aligned text at 200.
  text_.pen.x =
      SaturateCoordinate(text_.pen.x + (alignment == TextAlignment::kCenter ? spare / 2 : spare));
}

size_t MessageLayout::OutputTextRun(std::u16string_view text) {
  FollowStyle();
  AlignRun(text);
  const int32_t taken = text_.OutputText(text);
  // The alignment is used up only by a run that gave glyphs; a run without them passes it on to
  // the next.
  if (text_.GetCharacterCount() > 0) style.SetAlignment(TextAlignment::kLeft);

  for (const std::unique_ptr<EImageSprite>& glyph : text_.TakeAllCharacters()) {
    if (std::unique_ptr<EMsgImageSprite> character = MakeCharacter(*glyph)) {
      Schedule(*character, 1);
      characters.push_back(std::move(character));
    }
  }
  return static_cast<size_t>(taken);
}

bool MessageLayout::OutputWord(std::u16string_view word) {
  FollowStyle();
  if (text_.MeasureTextWidth(word) > RoomInLine()) OutputTextRun(u"\n");
  return OutputTextRun(word) == word.size();
}

bool MessageLayout::OutputRuby(std::u16string_view base, std::u16string_view ruby) {
  FollowStyle();
  const int32_t width = text_.MeasureTextWidth(base);
  text_.OutputTextSpread(base, {}, width);
  text_.font = style.RubyFont();
  text_.OutputTextSpread(ruby, -Point{0, style.Param().font.height}, width);
  text_.font = style.MainFont();
  const std::vector<std::unique_ptr<EImageSprite>> glyphs = text_.TakeAllCharacters();

  auto group = std::make_unique<EMsgImageSprite>();
  const PIXImageBuffer* const image = group->CreateImage(kImageRgba, width, text_.line_height, 32);
  OXN_DRAW_CONTEXT context;
  // false would mean a full page and make the parser stop here, so a ruby that cannot be drawn is
  // dropped and reported as fitting.
  if (image == nullptr || context.SetTarget(image).Failed()) return true;
  for (const std::unique_ptr<EImageSprite>& glyph : glyphs) {
    if (const auto character = MakeCharacter(*glyph)) context.DrawImage(character->GetDrawParam());
  }
  return PlaceImage(std::move(group), std::ssize(base));
}

bool MessageLayout::OutputImage(PIXImageBuffer& image) {
  FollowStyle();
  auto sprite = std::make_unique<EMsgImageSprite>();
  sprite->AttachImage(&image);
  return PlaceImage(std::move(sprite), 1);
}

// The image stands on the baseline. The pen goes on to the right, in vertical writing too.
bool MessageLayout::PlaceImage(std::unique_ptr<EMsgImageSprite> sprite, int64_t count) {
  const Size size = sprite->GetImage()->Dimensions();
  Schedule(*sprite, count);
  if ((text_.vertical ? size.height : size.width) > RoomInLine()) text_.NewLine(text_.indent);
  if (IsBeyondPage(text_.pen)) return false;

  // The image's foot stands on the bottom of the line: one 48 high, in a line of 32 at y 100,
  // starts at y 84.
  sprite->RestAt(text_.pen + Point{0, text_.line_height} - Point{0, size.height});
  characters.push_back(std::move(sprite));
  text_.pen = text_.pen + Point{size.width, 0};
  return true;
}

}  // namespace pimora
