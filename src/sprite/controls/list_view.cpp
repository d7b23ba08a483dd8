// A list's contents and how they are drawn. What the user does to it is in list_view_input.cpp.
#include "sprite/controls/list_view.h"

#include <numeric>

#include "image/raster/draw_context.h"
#include "sprite/controls/pieces.h"
#include "sprite/text/font_image.h"

namespace pimora {
namespace {

// In front of the first column's text, and on either side of an icon.
constexpr int32_t kMargin = 8;

// Null for an index outside the items, negative ones included, so callers need no range check of
// their own. The pointer is const if the items are.
template <class Items>
auto* ItemAt(Items& items, int32_t index) {
  return index >= 0 && index < std::ssize(items) ? &items[static_cast<size_t>(index)] : nullptr;
}

// Never shrinks, and the added items are empty or zero.
template <class Items>
void GrowTo(Items& items, int32_t count) {
  if (count > std::ssize(items)) items.resize(static_cast<size_t>(count));
}

// Adds up the widths one character at a time and keeps those that fit entirely. With room for 25
// and characters 10 wide, room goes to 15, 5 and -5, so two are kept. Negative room keeps none.
std::u16string_view CutToFit(std::u16string_view text, const ERealFontImage& layout, int64_t room) {
  size_t length = 0;
  while (length < text.size() && (room -= layout.MeasureTextWidth(text.substr(length, 1))) >= 0) {
    ++length;
  }
  return text.substr(0, length);
}

}  // namespace

// One line

std::u16string_view EListViewSprite::ELine::GetText(int32_t column) const {
  // A line may have fewer texts than the list has columns; the rest read as empty.
  const std::u16string* const text = ItemAt(texts, column);
  return text != nullptr ? std::u16string_view(*text) : std::u16string_view();
}

int32_t EListViewSprite::ELine::Compare(const EListViewSprite& /*list*/, const ELine& other,
                                        int32_t column) const {
  // Goes by the value of the UTF-16 units and not by any language's order, so "B" comes before
  // "a".
  return GetText(column).compare(other.GetText(column));
}

void EListViewSprite::ELine::Draw(const EListViewSprite& list, OXN_DRAW_CONTEXT& context,
                                  const Rect& band) const {
  // The line's flags together are the index of its style, so a line that is both selected and
  // focused has a style of its own. A combination without a style is not drawn.
  if (state >= list.style_.states.size()) return;
  context.PrepareRectangle(band, list.style_.states[state].back_color);
  context.FillShape();

  // Only the first column is indented: by 8 without an icon, and by 8 + 16 + 8 = 32 with one that
  // is 16 wide.
  int32_t indent = kMargin;
  if (const ImageRef* image = ItemAt(list.icons_, icon); image != nullptr && *image) {
    // The icon is shifted by the scroll position here; for the texts DrawCell does that.
    context.DrawImage(
        {.flags = kDrawBlend, .x = kMargin - list.scroll_x_, .y = band.top, .image = image->get()});
    indent += (*image)->width + kMargin;
  }
  for (int32_t column = 0; column < std::ssize(texts); ++column) {
    list.DrawCell(context, GetText(column), state, column, column == 0 ? indent : 0, band.top);
  }
}

// Contents

EListViewSprite::EListViewSprite() { ESpriteInterface::SetFlags(GetFlags() | kSpriteTabStop); }

ZAMError EListViewSprite::Create(const ListViewStyleParam& style) {
  // On failure the style, the columns and the scroll position stay as they were.
  if (CreateControlImage(*this, style.size) == nullptr) return zamErrGeneral;
  style_ = style;
  // Starts with a single column as wide as the list. Lines and icons that are already there are
  // kept.
  column_widths_ = {style.size.width};
  scroll_x_ = 0;
  top_line_ = 0;
  focus_line_ = kNoLine;
  anchor_line_ = kNoLine;
  InvalidateRect(nullptr);
  return zamErrSuccess;
}

// The list keeps ownership; the pointer is null for an index outside it.
EListViewSprite::ELine* EListViewSprite::GetLine(int32_t index) const {
  const std::unique_ptr<ELine>* const line = ItemAt(lines_, index);
  return line != nullptr ? line->get() : nullptr;
}

// Takes over the line. An index beyond the end is reached by filling up with empty lines, and a
// null line is refused, so GetLine gives null only for an index outside the list.
void EListViewSprite::InsertLine(int32_t index, std::unique_ptr<ELine> line) {
  if (index < 0 || line == nullptr) return;
  while (GetLineCount() < index) lines_.push_back(std::make_unique<ELine>());
  lines_.insert(lines_.begin() + index, std::move(line));
  // Focus and anchor stay with their lines: with the focus on 2, an insertion at 1 moves it to 3.
  if (focus_line_ >= index) ++focus_line_;
  if (anchor_line_ >= index) ++anchor_line_;
  InvalidateRect(nullptr);
}

// Inserts a cell and pushes the later ones in the line to the right; SetItemText is the one that
// replaces. A missing line is created first, and a negative icon leaves the line's icon as it is.
void EListViewSprite::SetItem(std::u16string_view text, int32_t line_index, int32_t column,
                              int32_t icon) {
  if (line_index < 0 || column < 0) return;
  if (line_index >= GetLineCount()) InsertLine(line_index, std::make_unique<ELine>());

  ELine& line = *GetLine(line_index);
  if (icon >= 0) line.icon = icon;
  // Makes the insertion point exist. Column 2 in a line that holds only "a" gives "a", an empty
  // text and then the new one.
  GrowTo(line.texts, column);
  line.texts.emplace(line.texts.begin() + column, text);
  InvalidateRect(nullptr);
}

std::u16string_view EListViewSprite::GetItemText(int32_t line, int32_t column) const {
  return GetLine(line) != nullptr ? GetLine(line)->GetText(column) : std::u16string_view();
}

void EListViewSprite::SetItemText(int32_t line_index, int32_t column, std::u16string_view text) {
  ELine* const line = GetLine(line_index);
  if (line == nullptr || column < 0) return;
  // Missing columns are added, whereas a missing line is not.
  GrowTo(line->texts, column + 1);
  line->texts[static_cast<size_t>(column)] = text;
  InvalidateRect(nullptr);
}

int32_t EListViewSprite::CompareLines(const ELine& line, const ELine& other, int32_t column) const {
  return line.Compare(*this, other, column);
}

// An order of zero or more puts the larger line first, a negative one the smaller. Equal lines may
// change places: sorting 1a, 1b, 2 with the larger first swaps 1a with 2 and gives 2, 1b, 1a. The
// selected flag is part of the line and travels with it.
void EListViewSprite::Sort(int32_t column, int32_t order) {
  // The focus is a place in the list, so its mark must not travel with the line.
  const bool was_marked = MarkLine(focus_line_, kLineFocused, false);
  for (auto line = lines_.begin(); line != lines_.end(); ++line) {
    for (auto later = line + 1; later != lines_.end(); ++later) {
      const int32_t relation = CompareLines(**line, **later, column);
      if (order >= 0 ? relation < 0 : relation > 0) std::iter_swap(line, later);
    }
  }
  // Marks whichever line now stands at the focus, but only if the old one bore the mark.
  MarkLine(focus_line_, kLineFocused, was_marked);
  InvalidateRect(nullptr);
}

void EListViewSprite::SetColumnWidth(int32_t column, int32_t width) {
  if (column < 0) return;
  // Columns skipped on the way get a width of 0 and show no text until they are given one.
  GrowTo(column_widths_, column + 1);
  column_widths_[static_cast<size_t>(column)] = width;
  InvalidateRect(nullptr);
}

// Adds up the widths before the column. With widths of 100 and 50, column 1 starts at 100, and any
// column from 2 up gives the total, 150. The sum is formed in 64 bits and cut to the coordinate
// range at the end.
int32_t EListViewSprite::GetColumnX(int32_t column) const {
  const auto end =
      column_widths_.begin() + std::clamp<ptrdiff_t>(column, 0, std::ssize(column_widths_));
  return SaturateCoordinate(std::accumulate(column_widths_.begin(), end, int64_t{0}));
}

// Icons from the index on move up by one, while the numbers stored in the lines stay, so those
// lines show a different icon afterwards.
void EListViewSprite::InsertIcon(int32_t index, ImageRef image) {
  if (index < 0) return;
  GrowTo(icons_, index);
  icons_.insert(icons_.begin() + index, std::move(image));
  InvalidateRect(nullptr);
}

void EListViewSprite::ClearIcons() {
  // The lines keep their icon numbers. Those find nothing in Draw until icons are inserted again.
  icons_.clear();
  InvalidateRect(nullptr);
}

void EListViewSprite::SetSpriteFontFace(std::u16string_view face) {
  // DrawCell makes its font anew each time, so drawing again is enough for the new face to show.
  for (ListViewStyleParam::LineState& state : style_.states) state.text.font.SetFace(face);
  InvalidateRect(nullptr);
}

// Selection

bool EListViewSprite::MarkLine(int32_t index, uint32_t flag, bool on) {
  ELine* const line = GetLine(index);
  if (line == nullptr || ((line->state & flag) != 0) == on) return false;
  // The flag is known to differ from what is wanted, so flipping it sets it right.
  line->state ^= flag;
  const Rect band = GetLineRect(index);
  InvalidateRect(&band);
  return true;
}

// Leaves just this line selected. An index outside the list deselects everything, and one
// notification covers all the changes.
void EListViewSprite::Select(int32_t index) {
  bool changed = false;
  for (int32_t line = 0; line < GetLineCount(); ++line) {
    changed |= MarkLine(line, kLineSelected, line == index);
  }
  if (changed) NotifyCommand(this, kSelectionChanged, index).Ignore();
}

int32_t EListViewSprite::GetSelectedCount() const {
  const auto is_selected = [](const auto& line) { return (line->state & kLineSelected) != 0; };
  return static_cast<int32_t>(std::ranges::count_if(lines_, is_selected));
}

// The search includes the starting line, so to go on from a result pass the one after it.
int32_t EListViewSprite::GetNextSelected(int32_t from) const {
  for (int32_t index = std::max(from, 0); index < GetLineCount(); ++index) {
    if ((GetLine(index)->state & kLineSelected) != 0) return index;
  }
  return kNoLine;
}

// Geometry and scrolling

int32_t EListViewSprite::GetLineHeight(int32_t index) const {
  const ELine* const line = GetLine(index);
  if (line == nullptr) return 0;
  // A line's own height wins if it is positive; otherwise the style's applies.
  return std::clamp(line->height > 0 ? line->height : style_.line_height, 0, kLongestControlSide);
}

// Subtracts heights from the top visible line down until y turns negative. With lines of 20, y 25
// becomes 5 and then -15, which is the second visible line.
int32_t EListViewSprite::LineFromY(int32_t y) const {
  for (int32_t index = top_line_; y >= 0 && index < GetLineCount(); ++index) {
    y -= GetLineHeight(index);
    if (y < 0) return index;
  }
  return kNoLine;
}

// Empty for a line above the top one or below the lower edge. The sum stops at that edge, so a
// distant line costs no more than a screenful.
Rect EListViewSprite::GetLineRect(int32_t index) const {
  if (index < top_line_ || index >= GetLineCount()) return {};
  int32_t y = 0;
  for (int32_t above = top_line_; above < index && y < GetHeight(); ++above) {
    y += GetLineHeight(above);
  }
  return y < GetHeight() ? Rect{0, y, GetWidth() - 1, y + GetLineHeight(index)} : Rect{};
}

void EListViewSprite::EnsureVisible(int32_t index) {
  // Counts in lines of the style's height and ignores heights that lines set themselves. Both
  // bounds of 1 matter: one prevents a division by zero, the other keeps a very low list
  // scrolling.
  const int32_t visible_lines = std::max(GetHeight() / std::max(style_.line_height, 1), 1);
  if (index < top_line_) {
    SetVertScrollPos(index);
  } else if (index - top_line_ >= visible_lines) {
    SetVertScrollPos(index - visible_lines + 1);
  }
}

void EListViewSprite::SetVertScrollPos(int32_t position) {
  // The lower bound is applied last, so an empty list, whose last index is -1, ends at 0.
  top_line_ = std::max(std::min(position, GetLineCount() - 1), 0);
  InvalidateRect(nullptr);
}

void EListViewSprite::SetHorzScrollPos(int32_t position) {
  scroll_x_ = std::clamp(position, 0, GetHorzScrollRange());
  InvalidateRect(nullptr);
}

int32_t EListViewSprite::GetHorzScrollRange() const {
  // How far the columns reach beyond the list: 100 for columns of 300 in a width of 200, and 0 if
  // they all fit, never less.
  return std::max(GetColumnX(INT32_MAX), GetWidth()) - GetWidth();
}

// Drawing

void EListViewSprite::RedrawRect(const Rect& rect) {
  ESpriteInterface::RedrawRect(rect);
  OXN_DRAW_CONTEXT context;
  // The rectangle limits the drawing, so the loop can go through all visible lines whichever part
  // is due.
  if (GetImage() == nullptr || context.SetTarget(GetImage(), &rect).Failed()) return;

  int32_t y = 0;
  for (int32_t index = top_line_; index < GetLineCount() && y < GetHeight(); ++index) {
    const Rect band = Rect::At({0, y}, {GetWidth(), GetLineHeight(index)});
    if (!band.IsEmpty()) DrawLine(context, *GetLine(index), index, band);
    // A line without height is not drawn and takes no room.
    y += band.Height();
  }
}

void EListViewSprite::DrawLine(OXN_DRAW_CONTEXT& context, const ELine& line, int32_t /*index*/,
                               const Rect& band) {
  line.Draw(*this, context, band);
}

void EListViewSprite::DrawCell(OXN_DRAW_CONTEXT& context, std::u16string_view text, uint32_t state,
                               int32_t column, int32_t indent, int32_t y) const {
  const int32_t* const width = ItemAt(column_widths_, column);
  // A text in a column that was given no width is not drawn at all.
  if (text.empty() || state >= style_.states.size() || width == nullptr) return;
  const TextStyleParam& style = style_.states[state].text;

  ERealFontImage layout;
  layout.font = EFontObject(style.font).CreateFont();
  // As large as a control can be, so the layout does not break the text; CutToFit alone decides
  // where it ends.
  layout.area = {0, 0, kLongestControlSide, kLongestControlSide};
  layout.line_height = style.line_height;
  layout.pen = Point{GetColumnX(column), y} + Point{indent, 0} - Point{scroll_x_, 0};
  // Only the text up to its first line break is shown. The indent comes off the column's width, so
  // a first column of 100 with an indent of 32 has room for 68. The font must be set by now, as
  // CutToFit measures with it.
  layout.OutputText(CutToFit(text.substr(0, text.find(u'\n')), layout, int64_t{*width} - indent));
  DrawTextStyle(context, layout, style);
}

}  // namespace pimora
