// An edit field's creation, options and layout, and ways of looking at its text.
#include "sprite/controls/edit/text_edit.h"

#include "base/text/text_stream.h"
#include "base/text/usage_pattern.h"
#include "base/xml/description.h"
#include "sprite/controls/pieces.h"

namespace pimora {
namespace {

constexpr int32_t kFramePriority = 16;
constexpr int32_t kTextPriority = 0;
constexpr int32_t kCaretPriority = -16;

constexpr std::u16string_view kNoLineStartChars =
    u",.!?;:)]，．、。！？；：」】）〕｝〉》』ぁぃぅぇぉっゃゅょァィゥェォッャュョ";

// What a word of the `deny` attribute does to the input flags. `accept` undoes the clearing.
struct Denial {
  std::u16string_view word;
  uint32_t clears;
  uint32_t sets;
};
// The first two words take away an acceptance and the other four add a refusal. Those four have
// nothing in `clears`, so naming them in `accept` changes no flag.
constexpr Denial kDenials[] = {
    {u"return", kEditAcceptsReturn, 0},        {u"tab", kEditAcceptsTab, 0},
    {u"alphabet", 0, kEditRefusesLetters},     {u"number", 0, kEditRefusesDigits},
    {u"8bit_char", 0, kEditRefusesSingleByte}, {u"mbchar", 0, kEditRefusesDoubleByte},
};

// The stream is taken by value because reading uses it up; each call starts at the first word
// again.
bool HasWord(EStreamWideString words, std::u16string_view word) {
  while (!words.IsEndOfStream()) {
    if (words.GetWord() == word) return true;
  }
  return false;
}

uint32_t ReadInputFlags(const EDescription& option, uint32_t flags) {
  for (const Denial& denial : kDenials) {
    if (HasWord(option.GetAttrString(u"deny"), denial.word)) {
      flags = (flags & ~denial.clears) | denial.sets;
    }
    // Comes after `deny`, so `return` or `tab` named in both attributes ends up accepted.
    if (HasWord(option.GetAttrString(u"accept"), denial.word)) flags |= denial.clears;
  }
  const auto read_switch = [&](std::u16string_view name, uint32_t flag) {
    // The present state is the default, so an attribute that is absent leaves its flag as it was.
    flags = option.GetAttrInteger(name, (flags & flag) != 0) != 0 ? flags | flag : flags & ~flag;
  };
  read_switch(u"line_tab_indent", kEditLineTabIndent);
  read_switch(u"auto_indent", kEditAutoIndent);
  return flags;
}

// Takes 64 bits so that a difference of two coordinates, as in ApplyStyle(), can be formed before
// it is bounded. Negative lengths stay negative.
int32_t BoundLength(int64_t pixels) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(pixels, -kLongestControlSide, kLongestControlSide));
}

bool IsOneOf(char16_t character, std::u16string_view set) {
  return set.find(character) != set.npos;
}

}  // namespace

ETextEditSprite::ETextEditSprite() : no_line_start_(kNoLineStartChars) {
  ESpriteInterface::SetFlags(GetFlags() | kSpriteTabStop);
}

// Master and views hold plain pointers to each other, so both directions are unlinked.
// DetachView() removes the view from `views_`, which is what ends the loop.
ETextEditSprite::~ETextEditSprite() {
  if (master_ != nullptr) std::erase(master_->views_, this);
  while (!views_.empty()) DetachView(*views_.back());
}

// Creation

ZAMError ETextEditSprite::Create(const EditTextStyleParam& style) {
  // Create() can run again on a field in use. The old text has to go before ApplyStyle(), because
  // Remeasure() puts back whatever text it finds.
  DetachAllSprites();
  ClearDocument();
  input_flags_ = 0;
  limit_ = 0;
  multiline_ = style.multiline;
  RETURN_IF_ERROR(CreateImages(style));

  AddSprite(kFramePriority, &frame_sprite_);
  AddSprite(kTextPriority, &text_sprite_);
  AddSprite(kCaretPriority, &caret_sprite_);
  frame_sprite_.SetVisible(true);
  text_sprite_.SetVisible(true);
  // Not a no-op: the override adds kSpriteTakesTimer, which the constructor bypassed by calling
  // the base class directly.
  SetFlags(GetFlags());
  // Comes after CreateImages(), since wrapping a multiline field reads the width of the text
  // image.
  ApplyStyle(style);
  return zamErrSuccess;
}

ZAMError ETextEditSprite::CreateImages(const EditTextStyleParam& style) {
  const StripPieces& frame = style.frame;
  // Without a complete frame the text image covers the whole control. A frame image and text
  // offset left by an earlier style are reset here.
  if (!frame.IsComplete()) {
    frame_sprite_.DeleteImage();
    text_sprite_.SetPosition({});
    return SuccessIf(CreateControlImage(*this, style.size) != nullptr &&
                     CreateControlImage(text_sprite_, style.size) != nullptr);
  }

  constexpr Axis kRow{.horizontal = true};
  const int32_t tile_count = CountStripTiles(frame, kRow, style.size.width);
  // The control takes the width of the assembled strip, which need not be the style's width; the
  // style's height is a minimum.
  const Size size = Enclosing(MeasureStrip(frame, kRow, tile_count), {0, style.size.height});
  // The right edge is the last column before the right end piece: with a width of 100 and a piece
  // of 8 it is 91. ApplyStyle() likewise counts `text_bottom` as part of the band.
  const Rect text_area = {frame.left->width, style.text_top, size.width - frame.right->width - 1,
                          style.text_bottom};
  if (CreateControlImage(*this, size) == nullptr ||
      CreateControlImage(frame_sprite_, size) == nullptr ||
      CreateControlImage(text_sprite_, text_area.Dimensions()) == nullptr) {
    return zamErrGeneral;
  }
  PaintStrip(*frame_sprite_.GetImage(), frame, kRow, tile_count);
  text_sprite_.SetPosition(text_area.Corner());
  return zamErrSuccess;
}

void ETextEditSprite::ApplyStyle(const EditTextStyleParam& style) {
  caret_size_ = {BoundLength(style.caret_size.width), BoundLength(style.caret_size.height)};
  caret_interval_ = style.caret_interval;
  caret_sprite_.SetColor(style.caret_color);
  text_color_ = style.text_color;
  selection_color_ = style.selection_color;
  font_ = style.font;
  font_.height = BoundLength(font_.height);
  // Both edges count, so a band from 4 to 19 gives 16. It must be at least 1 because
  // PositionFromPoint() divides by it.
  line_height_ = std::max(BoundLength(int64_t{style.text_bottom} - style.text_top + 1), 1);
  Remeasure();
}

void ETextEditSprite::SetSpriteFontFace(std::u16string_view face) {
  font_.SetFace(face);
  Remeasure();
}

// Brings everything in line with a new font.
void ETextEditSprite::Remeasure() {
  font_image_.font = EFontObject(font_).CreateFont();
  font_image_.area = {0, 0, kLongestControlSide, kLongestControlSide};
  font_image_.line_height = line_height_;
  // The cached glyphs were measured in the old font, so they must go before the text is put back
  // and measured again.
  glyphs_.clear();

  // A copy is needed, as Text() only refers to the document's own storage, which the next line
  // empties.
  const std::u16string text(document_.Text());
  document_.Erase(0, document_.Length());
  Splice(0, text);
  RelayoutAll();
  UpdateCaret(GetSelection());
}

// Views

void ETextEditSprite::AttachView(ETextEditSprite& view) {
  // Attaching to a view attaches to its master instead. If B is a view of A, attaching A to B
  // therefore ends at the next line and no cycle can form.
  ETextEditSprite& master = Master();
  if (&view == &master) return;
  // This also serves the recursive calls below: each one takes a field out of `view.views_`, so
  // that loop ends.
  if (view.master_ != nullptr) view.master_->DetachView(view);
  // There is only ever one level of views.
  while (!view.views_.empty()) master.AttachView(*view.views_.back());

  // Here as in DetachView(), this runs while the view's `master_` is null, so Master() is the view
  // itself and not the field whose text it shows.
  view.ClearDocument();
  view.master_ = &master;
  master.views_.push_back(&view);
  view.UpdateCaret(master.selection_);
  view.Redraw(/*with_views=*/false);
}

void ETextEditSprite::DetachView(ETextEditSprite& view) {
  // Has an effect only on the master itself; called on another view, or for a field not attached
  // here, it does nothing.
  if (view.master_ != this) return;
  std::erase(views_, &view);
  view.master_ = nullptr;
  view.ClearDocument();
  view.PlaceCaret();
  view.Redraw(/*with_views=*/false);
}

// Options

uint32_t ETextEditSprite::SetFlags(uint32_t flags) {
  // The timer flag is added whatever the caller passes, so it cannot be switched off through this
  // method.
  return ESpriteInterface::SetFlags(flags | kSpriteTakesTimer);
}

void ETextEditSprite::SetInputFlags(uint32_t flags) {
  input_flags_ = flags;
  Redraw(/*with_views=*/true);
}

// Without `relayout`, tabs already in the text keep their advances until the lines that hold them
// are next wrapped.
void ETextEditSprite::SetTabWidth(int32_t width, bool relayout) {
  tab_width_ = BoundLength(width);
  if (relayout) RelayoutAll();
}

void ETextEditSprite::SetLeftSpace(int32_t pixels) {
  left_space_ = BoundLength(pixels);
  UpdateCaret(GetSelection());
}

void ETextEditSprite::ReadOptions(const EDescription& option) {
  limit_ = option.GetAttrInteger(u"limit", limit_);
  input_flags_ = ReadInputFlags(option, input_flags_);
  // Unlike the rest, these two go back to their defaults when they are not mentioned.
  left_space_ = BoundLength(option.GetAttrInteger(u"left_space"));
  // -1 wraps to the field, 0 never wraps, and a positive value is the width in pixels.
  wrap_width_ = option.GetAttrInteger(u"wordwrap", kWrapToField);
  // Must follow the two assignments above, because the relayout it starts wraps by them.
  SetTabWidth(option.GetAttrInteger(u"tab", tab_width_));
  UpdateCaret(GetSelection());
}

ZAMError ETextEditSprite::SendCommand(const EDescription& description) {
  for (const EDescription* command : description.GetElements()) {
    if (command->HasTag(u"option")) ReadOptions(*command);
  }
  return ESpriteInterface::SendCommand(description);
}

// Layout

ETextEditSprite::Glyph ETextEditSprite::CreateGlyph(char16_t character) {
  // A line break and other control characters get no advance, so they add nothing to a measured
  // line. The tab's advance serves where there are no tab stops.
  const bool takes_room = character >= u' ' || character == u'\t';
  return {character, takes_room ? font_image_.MeasureTextWidth({&character, 1}) : 0};
}

// The reference outlives later insertions, since an unordered_map does not move its elements, but
// not the clear() in Remeasure().
ETextEditSprite::Glyph& ETextEditSprite::GlyphFor(char16_t character) {
  const auto known = glyphs_.find(character);
  if (known != glyphs_.end()) return known->second;
  return glyphs_[character] = CreateGlyph(character);
}

TextDocument::WrapRules ETextEditSprite::CurrentWrapRules() {
  TextDocument::WrapRules rules = {.tab_advance = GlyphFor(u'\t').advance};
  // The default width is INT32_MAX, so in a single-line field only a '\n' can end a line.
  if (!multiline_) return rules;

  rules.tab_width = tab_width_;
  rules.no_line_start = no_line_start_;
  if (wrap_width_ != kNeverWrap) {
    // A text image 200 wide, a caret of 2, no left space and a font height of 16 leave 182.
    // However narrow the field, the width stays at least twice the font height, here 32.
    const int32_t room = text_sprite_.GetWidth() - caret_size_.width - left_space_ - font_.height;
    rules.width = std::max(wrap_width_ > 0 ? wrap_width_ : room, 2 * font_.height);
  }
  return rules;
}

void ETextEditSprite::Relayout(int32_t from, bool redraw) {
  // A view has no lines of its own, so the text is wrapped by the master's width and font, not the
  // view's.
  if (master_ != nullptr) return master_->Relayout(from, redraw);

  const int32_t old_count = GetLineCount();
  const TextDocument::WrapRules rules = CurrentWrapRules();
  for (int32_t line = document_.Wrap(from, rules); line < GetLineCount(); ++line) {
    OnLineLaidOut(line);
  }
  if (redraw) Redraw(/*with_views=*/true);

  // When wrapping to the field, the widest line counts as at least the full wrap width. A longest
  // line of 60 in a room of 182 gives 182, so typing within it does not report a new layout. Lines
  // may still be wider, as TakeLine() takes at least a minimum of characters.
  const bool fills_field = multiline_ && wrap_width_ < 0;
  const int32_t widest = std::max(document_.WidestLine(), fills_field ? rules.width : 0);
  const int32_t old_widest = std::exchange(widest_line_, widest);
  if (widest != old_widest || GetLineCount() != old_count) OnLayoutChanged();
}

// Passes the news on to the views. An override on a master has to call this one, or its views hear
// nothing.
void ETextEditSprite::OnLayoutChanged() {
  for (ETextEditSprite* view : views_) view->OnLayoutChanged();
}

int32_t ETextEditSprite::PositionFromLineX(int32_t line, int32_t x) const {
  return Document().PositionAt(line, SaturateCoordinate(int64_t{x} + scroll_.x));
}

int32_t ETextEditSprite::PositionFromPoint(Point point) const {
  const Point inside = point - text_sprite_.GetPosition();
  const int64_t line = int64_t{inside.y} / line_height_ + scroll_.top_line;
  return PositionFromLineX(SaturateCoordinate(line), inside.x);
}

// Reading the text

std::u16string ETextEditSprite::GetText() const {
  std::u16string text;
  for (const char16_t character : Document().Text()) {
    // Each break makes the result one longer than the document, so document positions do not index
    // this string. GetTextRange() keeps the bare '\n'.
    if (character == u'\n') text += u'\r';
    text += character;
  }
  return text;
}

std::u16string ETextEditSprite::GetTextRange(int32_t from, int32_t to) const {
  return std::u16string(Document().Text(from, to));
}

std::u16string ETextEditSprite::GetSelectedText() const {
  // The anchor may lie behind the caret; TextDocument::Text() puts the two in order.
  return GetTextRange(GetSelection().anchor, GetSelection().caret);
}

bool ETextEditSprite::IsNoLineStartChar(char16_t character) const {
  return IsOneOf(character, no_line_start_);
}

CharClass ETextEditSprite::GetCharClass(char16_t character) const {
  const auto between = [character](char16_t first, char16_t last) {
    return first <= character && character <= last;
  };
  if (character <= u' ') return CharClass::kSpace;
  if (IsOneOf(character, u"\"'(),;<>[]{}")) return CharClass::kBracket;
  if (IsOneOf(character, u"!#$%&*+-./:=\\^`|~\x7F")) return CharClass::kPunctuation;
  // Whatever ASCII the tests above left over, which besides letters and digits includes '_', '@'
  // and '?'.
  if (character <= u'~') return CharClass::kAlphanumeric;
  if (between(u'１', u'ｚ')) return CharClass::kWideAlphanumeric;
  if (between(u'ぁ', u'ん')) return CharClass::kHiragana;
  if (between(u'ァ', u'ヶ')) return CharClass::kKatakana;
  // Must come after the kana ranges: small kana such as ぁ are also among the characters that may
  // not start a line. Changing that set can change where words end.
  if (character == u'\u3000' || IsNoLineStartChar(character)) return CharClass::kWidePunctuation;
  return CharClass::kOther;
}

ETextEditSprite::Word ETextEditSprite::GetWordRange(int32_t line, int32_t index) const {
  const std::u16string_view text = GetLineText(line);
  const int32_t length = GetLineLength(line);
  // An index at or past the end of the line gives an empty word there. The line's text includes
  // its '\n', which is of class kSpace and so joins the spaces before it.
  if (index < 0 || index >= length) return {index, index};

  const auto class_at = [&](int32_t at) { return GetCharClass(text[static_cast<size_t>(at)]); };
  Word word = {index, index + 1, class_at(index)};
  if (word.char_class == CharClass::kBracket) return word;
  while (word.start > 0 && class_at(word.start - 1) == word.char_class) --word.start;
  while (word.end < length && class_at(word.end) == word.char_class) ++word.end;
  return word;
}

int32_t ETextEditSprite::FindUsage(std::u16string_view pattern, int32_t from, int32_t direction,
                                   int32_t* end) const {
  EUsageToken usage;
  EWideString error;
  if (EStreamWideString::CompileUsage(usage, pattern, error).Failed()) return -1;

  int32_t found = -1;
  const std::u16string_view text = Document().Text();
  for (int32_t offset = 0; offset < GetTextLength();) {
    const std::u16string_view rest = text.substr(static_cast<size_t>(offset));
    EStreamWideString paragraph(rest.substr(0, rest.find(u'\n')));

    // Going forwards, a paragraph that ends before `from` is skipped, as `next` is then not below
    // its length. Going backwards, the search starts at the top of the text and remembers the
    // latest match.
    int32_t next = direction < 0 ? 0 : std::max(from, offset) - offset;
    while (next < paragraph.GetLength()) {
      paragraph.SetPosition(next);
      const int32_t start = paragraph.SearchUsage(usage);
      if (start < 0) break;
      // Candidates come in ascending order, so once one reaches `from` the remembered match is the
      // last before it. `end` already belongs to that match, and stays untouched if there was
      // none.
      if (direction < 0 && offset + start >= from) return found;
      // Moving on by one character, not by the match's length, lets a backward search find matches
      // that overlap, and retries behind a candidate that fails.
      next = start + 1;
      paragraph.SetPosition(start);
      if (paragraph.MatchUsage(usage).Failed()) continue;

      found = offset + start;
      if (end != nullptr) *end = offset + paragraph.GetPosition();
      if (direction >= 0) return found;
    }
    // The extra one steps over the '\n', which is not part of the paragraph.
    offset += paragraph.GetLength() + 1;
  }
  return found;
}

}  // namespace pimora
