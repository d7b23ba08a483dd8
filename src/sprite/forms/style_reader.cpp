/*
 * Turns the elements that declare a control's style into the parameter structs that describe it,
 * filling in defaults for what the skin leaves out. Pictures and styles declared elsewhere are
 * looked up through skin_, and a missing child that a control must have is reported there by
 * Require(). The larger styles are put together from the smaller readers: a scroll bar reads its
 * arrows as buttons, and a combo list reads an edit box, a button, a list, a frame and a scroll
 * bar. Sizes are derived from pictures, so these are read first. A reader that fails returns at
 * once and leaves its struct partly filled.
 */
#include "sprite/forms/style_reader.h"

#include "image/raster/draw_param.h"
#include "sprite/controls/attributes.h"
#include "sprite/controls/pieces.h"
#include "sprite/forms/form_resource_manager.h"

namespace pimora {
namespace {

constexpr std::u16string_view kDefaultFace = u"ＭＳ Ｐゴシック";
constexpr int32_t kDefaultFontSize = 16;
constexpr int32_t kDefaultLineHeight = 16;
constexpr Size kDefaultTextArea = {640, 480};
constexpr int32_t kDefaultCaretInterval = 500;
constexpr Pixel kDefaultCaretColor = 500;  // Odd, but skins without one rely on it.

// The position in this list is the index into FramePieces, row by row from the upper left, so
// "pane" at 4 is the middle. Reordering the names would swap the pictures.
constexpr std::array<std::u16string_view, 9> kFramePieceNames = {
    u"upper_left", u"upper",      u"upper_right", u"left",       u"pane",
    u"right",      u"under_left", u"under",       u"under_right"};
constexpr std::array<std::u16string_view, kThumbStateCount> kThumbStateNames = {
    u"normal", u"focus", u"tracking", u"disabled"};

// All but the face.
LogFont ReadFont(const EDescription& font) {
  return {.height = font.GetAttrInteger(u"size", kDefaultFontSize),
          .weight = ReadBoolean(font, u"bold").value_or(false) ? kFontWeightBold : 0,
          .italic = ReadBoolean(font, u"italic").value_or(false)};
}

// An element that has no <arrange> is of no type, whatever the default.
EWideString ReadType(const EDescription& element, std::u16string_view default_type = {}) {
  const EDescription* const arrange = element.GetElement(u"arrange");
  return arrange != nullptr ? arrange->GetAttrString(u"type", default_type) : EWideString();
}

bool HasArrangement(const EDescription& element) {
  return element.GetElement(u"arrange") != nullptr;
}

// Without <arrange> the button is kImage, and with one that has no type it is kPush. Words other
// than "button" and "check" give kRadio.
ButtonType ReadButtonType(const EDescription& element) {
  if (!HasArrangement(element)) return ButtonType::kImage;
  const EWideString type = ReadType(element, u"button");
  if (type == u"button") return ButtonType::kPush;
  return type == u"check" ? ButtonType::kCheck : ButtonType::kRadio;
}

ComboType ReadComboType(const EDescription& element) {
  const EWideString type = ReadType(element);
  if (!HasArrangement(element) || type == u"combolist") return ComboType::kListAlwaysShown;
  return type == u"dropdown" ? ComboType::kDropDown : ComboType::kDropDownList;
}

const EDescription* FindViewElement(const EDescription& element, ButtonView view) {
  for (const ButtonView stand_in : StandInsFor(view)) {
    if (const EDescription* found = element.GetElement(kButtonViewNames[stand_in])) return found;
  }
  return nullptr;
}

}  // namespace

void EFormResourceManager::ReadTextStyle(TextStyleParam& style, const EDescription& element) {
  // Values left by an earlier read must go, since the shadow offset is set and the border flag
  // raised only when their elements exist.
  style = {};
  const EDescription& arrange = ChildOrEmpty(element, u"arrange");
  style.alignment =
      ParseAlignment(arrange.GetAttrString(u"align", u"left")).value_or(TextAlignment::kSpread);
  style.area = Rect::At({arrange.GetAttrInteger(u"left"), arrange.GetAttrInteger(u"top")},
                        ReadSize(arrange, kDefaultTextArea));
  style.line_height = arrange.GetAttrInteger(u"line_height", kDefaultLineHeight);
  style.indent = arrange.GetAttrInteger(u"indent");
  style.pitch = arrange.GetAttrInteger(u"pitch");

  const EDescription& font = ChildOrEmpty(element, u"font");
  style.font = ReadFont(font);
  style.font.SetFace(ResolveFontFace(font.GetAttrString(u"face", kDefaultFace)));

  const EDescription& text = ChildOrEmpty(element, u"text");
  style.text_color = ReadUnsigned(text, u"color");
  style.text_transparency = ReadUnsigned(text, u"transparency");

  const EDescription& shadow = ChildOrEmpty(element, u"shadow");
  style.shadow_color = ReadUnsigned(shadow, u"color");
  // The default hides the shadow when there is no <shadow>. One that is there but gives no
  // transparency is hidden too. The same holds for the border below, even though its flag is
  // raised.
  style.shadow_transparency = ReadUnsigned(shadow, u"transparency", kInvisible);
  if (element.GetElement(u"shadow") != nullptr) style.shadow_offset = ReadPoint(shadow, {1, 1});

  const EDescription& border = ChildOrEmpty(element, u"border");
  style.border_color = ReadUnsigned(border, u"color");
  style.border_transparency = ReadUnsigned(border, u"transparency", kInvisible);
  if (element.GetElement(u"border") != nullptr) style.flags |= kTextHasBorder;
}

const EDescription* StyleReader::Require(const EDescription& element, std::u16string_view tag,
                                         std::u16string_view control) {
  const EDescription* const child = element.GetElement(tag);
  if (child == nullptr) {
    skin_.ReportError(EWideString(control) + u" スタイル : " + tag + u" タグが見つかりません。");
  }
  return child;
}

// Null stands both for an absent attribute and for a reference that cannot be resolved. Neither is
// reported here, so a caller that must have the picture has to test for it and report.
ImageRef StyleReader::ReadImage(const EDescription& element, std::u16string_view attribute) const {
  const EWideString reference = element.GetAttrString(attribute);
  return reference.IsEmpty() ? nullptr : skin_.GetImageView(reference);
}

ZAMError StyleReader::ReadFrameStyle(FramePieces& pieces, const EDescription& element) {
  const EDescription* const images = Require(element, u"image", u"static_frame");
  if (images == nullptr) return zamErrGeneral;
  // Missing pieces stay null and are accepted, whereas ReadBarStrip() fails on an incomplete
  // strip.
  for (size_t piece = 0; piece < pieces.size(); ++piece) {
    pieces[piece] = ReadImage(*images, kFramePieceNames[piece]);
  }
  return zamErrSuccess;
}

ZAMError StyleReader::ReadBarStrip(StripPieces& strip, const EDescription& element,
                                   std::u16string_view tag) {
  const EDescription* const images = Require(element, tag, u"progress_bar");
  if (images == nullptr) return zamErrGeneral;
  strip = {ReadImage(*images, u"left"), ReadImage(*images, u"right"), ReadImage(*images, u"way")};
  return SuccessIf(strip.IsComplete());
}

ZAMError StyleReader::ReadProgressBarStyle(ProgressBarStyleParam& style,
                                           const EDescription& element) {
  const EDescription& arrange = ChildOrEmpty(element, u"arrange");
  // An <arrange> without a type makes this bar horizontal, while in ReadScrollBarStyle() it makes
  // a vertical one. No <arrange> at all means vertical in both.
  style.horizontal = HasArrangement(element) && ReadType(element) != u"vert";
  style.bar_position = {arrange.GetAttrInteger(u"bar_x"), arrange.GetAttrInteger(u"bar_y")};
  RETURN_IF_ERROR(ReadBarStrip(style.frame, element, u"frame"));
  RETURN_IF_ERROR(ReadBarStrip(style.bar, element, u"bar"));
  style.size = MeasureStrip(style.frame, {style.horizontal}, 1);
  return zamErrSuccess;
}

// Adds to what `style` holds: the size grows from its present value and flags are only raised, so
// pass a fresh one.
void StyleReader::ReadButtonStyle(ButtonStyleParam& style, const EDescription& element) {
  style.type = ReadButtonType(element);
  for (size_t view = 0; view < style.images.size(); ++view) {
    const EDescription* const look = FindViewElement(element, static_cast<ButtonView>(view));
    if (look == nullptr) continue;
    style.images[view] = ReadImage(*look, u"image");
    EFormResourceManager::ReadTextStyle(style.text_styles[view], *look);
    // Grows to hold the largest picture in each direction: 64 by 24 and then 60 by 30 give 64 by
    // 30.
    style.size = Enclosing(style.size, SizeOf(style.images[view]));
  }

  const EDescription& mask = ChildOrEmpty(element, u"mask");
  style.mask = ReadImage(mask, u"image");
  style.size = Enclosing(style.size, SizeOf(style.mask));
  if (ReadBoolean(mask, u"rect").value_or(false)) style.flags |= kButtonHitsWholeRect;
}

// No element leaves the button untouched. Otherwise a declared style named by `style` comes first,
// then the element's own children, and an element with neither becomes kNone. A name that is not
// declared falls through to the children.
void StyleReader::ReadArrowButton(ButtonStyleParam& button, const EDescription* element) {
  if (element == nullptr) return;
  if (const EDescription* declared = skin_.FindStyle(element->GetAttrString(u"style"))) {
    ReadButtonStyle(button, *declared);
  } else if (element->GetElementCount() > 0) {
    ReadButtonStyle(button, *element);
  } else {
    button.type = ButtonType::kNone;
  }
}

ZAMError StyleReader::ReadThumbStates(ScrollBarStyleParam& style, const EDescription& element) {
  for (size_t state = 0; state < kThumbStateCount; ++state) {
    const EDescription* const look = Require(element, kThumbStateNames[state], u"scroll_bar");
    if (look == nullptr) return zamErrGeneral;
    style.thumbs[state] = ReadImage(*look, u"bar");
    if (!style.thumbs[state]) {
      skin_.ReportError(u"scroll_bar スタイル : " + look->GetAttrString(u"bar") +
                        u" つまみ画像の指定が不正です。");
      return zamErrGeneral;
    }
    style.columns[state] = ReadImage(*look, u"column");
    style.size = Enclosing(style.size, SizeOf(style.thumbs[state]));
    style.size = Enclosing(style.size, SizeOf(style.columns[state]));
  }
  return zamErrSuccess;
}

ZAMError StyleReader::ReadScrollBarStyle(ScrollBarStyleParam& style, const EDescription& element) {
  // The first test is needed because ReadType() ignores its default when <arrange> is missing. It
  // would return an empty string, which is not "vert", and the bar would turn horizontal.
  style.horizontal = HasArrangement(element) && ReadType(element, u"vert") != u"vert";
  const EDescription& track = ChildOrEmpty(element, u"track");
  style.track_margins = {track.GetAttrInteger(u"left"), track.GetAttrInteger(u"top"),
                         track.GetAttrInteger(u"right"), track.GetAttrInteger(u"bottom")};

  ReadArrowButton(style.up_button, element.GetElement(u"up_button"));
  ReadArrowButton(style.down_button, element.GetElement(u"down_button"));
  // Assigned, not grown, so it has to come before ReadThumbStates(), which enlarges it by the
  // thumbs and columns.
  style.size = Enclosing(style.up_button.size, style.down_button.size);

  const Axis axis{style.horizontal};
  const int32_t offset = ChildOrEmpty(element, u"arrange").GetAttrInteger(u"bar_offset");
  // The track starts where the up button ends. With a button of 16 by 20 and a `bar_offset` of 2,
  // a vertical bar gets (2, 20) and a horizontal one (16, 2).
  style.track_position = axis.MakePoint(axis.Along(style.up_button.size), offset);
  return ReadThumbStates(style, element);
}

ZAMError StyleReader::ReadEditTextStyle(EditTextStyleParam& style, const EDescription& element) {
  style.multiline = ReadType(element) == u"multiline";
  const EDescription* const frame = Require(element, u"frame", u"edit_text");
  if (frame == nullptr) return zamErrGeneral;
  style.frame = {ReadImage(*frame, u"left_image"), ReadImage(*frame, u"right_image"),
                 ReadImage(*frame, u"text_way_image")};
  // An incomplete frame is no error here: the size falls back to 1 by 1, which also makes the
  // default `text_bottom` 0.
  style.size =
      style.frame.IsComplete() ? MeasureStrip(style.frame, {.horizontal = true}, 1) : Size{1, 1};

  if (const EDescription* caret = element.GetElement(u"caret")) {
    style.caret_size = ReadSize(*caret, {});
    style.caret_interval = caret->GetAttrInteger(u"interval", kDefaultCaretInterval);
    style.caret_color = ReadUnsigned(*caret, u"color", kDefaultCaretColor);
  }
  if (const EDescription* font = element.GetElement(u"font")) {
    style.font = ReadFont(*font);
    style.font.SetFace(font->GetAttrString(u"face", kDefaultFace));
  }

  const EDescription& edit = ChildOrEmpty(element, u"edit");
  style.text_top = edit.GetAttrInteger(u"top");
  style.text_bottom = edit.GetAttrInteger(u"bottom", style.size.height - 1);
  style.text_color = ReadUnsigned(edit, u"color");
  style.selection_color = ReadUnsigned(edit, u"sel_color");
  return zamErrSuccess;
}

ZAMError StyleReader::ReadListViewStyle(ListViewStyleParam& style, const EDescription& element) {
  style.multiple_selection = ReadType(element) == u"sel_multiple";
  if (const EDescription* arrange = element.GetElement(u"arrange")) {
    style.line_height = arrange->GetAttrInteger(u"line_height", kDefaultLineHeight);
  }
  for (size_t state = 0; state < style.states.size(); ++state) {
    const EDescription* look = element.GetElement(kButtonViewNames[state]);
    if (look == nullptr) look = element.GetElement(kButtonViewNames[kViewNormal]);
    // A state that is not declared looks like the normal one, so only a style lacking both fails.
    if (look == nullptr) return zamErrGeneral;
    EFormResourceManager::ReadTextStyle(style.states[state].text, *look);
    style.states[state].back_color = ReadUnsigned(*look, u"back_color");
  }
  return zamErrSuccess;
}

ZAMError StyleReader::ReadComboListStyle(ComboListStyleParam& style, const EDescription& element) {
  using enum ComboListStyleParam::Part;
  // A part names a declared style, or else is one itself.
  const auto find_part = [&](std::u16string_view tag, uint32_t bit) -> const EDescription* {
    const EDescription* const part = element.GetElement(tag);
    if (part == nullptr) return nullptr;
    // The bit records that the tag is present, whatever the reading brings. An absent part is no
    // error and merely leaves its bit clear.
    style.parts |= bit;
    const EDescription* const declared = skin_.FindStyle(part->GetAttrString(u"style"));
    return declared != nullptr ? declared : part;
  };

  style.type = ReadComboType(element);
  if (const EDescription* part = find_part(u"edit_text", kEditText)) {
    // A part that fails ends the whole style, with the parts after it unread. The drop button is
    // the exception, since ReadButtonStyle() returns no error.
    RETURN_IF_ERROR(ReadEditTextStyle(style.edit, *part));
  }
  if (const EDescription* part = find_part(u"drop_button", kDropButton)) {
    ReadButtonStyle(style.drop_button, *part);
  }
  if (const EDescription* part = find_part(u"list_view", kListView)) {
    RETURN_IF_ERROR(ReadListViewStyle(style.list_view, *part));
  }
  if (const EDescription* part = find_part(u"list_frame", kListFrame)) {
    RETURN_IF_ERROR(ReadFrameStyle(style.list_frame, *part));
  }
  if (const EDescription* part = find_part(u"list_scroll", kListScroll)) {
    RETURN_IF_ERROR(ReadScrollBarStyle(style.list_scroll, *part));
  }
  return zamErrSuccess;
}

}  // namespace pimora
