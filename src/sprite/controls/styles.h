// Everything that a control needs to know about its look. The form loader fills these records from
// a skin, and a control's Create() takes one.
//
// A record shares its images, so it stays good after the skin is gone. Any image may be null.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "image/image_buffer.h"
#include "sprite/controls/text_style.h"

namespace pimora {

// Nine pieces, row by row from the top left corner.
using FramePieces = std::array<ImageRef, 9>;

// Two end pieces, and one that is repeated between them. In a column `left` is the top end.
struct StripPieces {
  ImageRef left;
  ImageRef right;
  ImageRef way;

  bool IsComplete() const { return left && right && way; }
};

struct ProgressBarStyleParam {
  bool horizontal = false;
  Size size;
  Point bar_position;  // Inside the frame.
  StripPieces frame;
  StripPieces bar;
};

enum class ButtonType : int32_t {
  kImage = 0,         // Always shows the normal image, and no text.
  kImagePerView = 1,  // No text either.
  kPush = 2,
  kCheck = 3,
  kRadio = 4,
  kNone = 5,  // For a scroll bar that goes without.
};

// Scripts see these numbers in status notifications.
enum ButtonView : int32_t {
  kViewNormal,
  kViewFocus,
  kViewPushed,  // Checked.
  kViewPushedFocus,
  kViewDisabled,
  kViewPushDisabled,
  kViewActivePushed,  // Held down.
  kButtonViewCount,
};

inline constexpr std::array<std::u16string_view, kButtonViewCount> kButtonViewNames = {
    u"normal",   u"focus",         u"pushed",       u"pushed_focus",
    u"disabled", u"push_disabled", u"active_pushed"};

// The view itself, and then those whose look it takes when a style has none for it.
std::span<const ButtonView> StandInsFor(ButtonView view);

constexpr uint32_t kButtonHitsWholeRect = 0x1;

struct ButtonStyleParam {
  ButtonType type = ButtonType::kImage;
  uint32_t flags = 0;
  std::array<ImageRef, kButtonViewCount> images;
  ImageRef mask;
  Size size;
  std::array<TextStyleParam, kButtonViewCount> text_styles;
};

enum ThumbState { kThumbNormal, kThumbFocus, kThumbTracking, kThumbDisabled, kThumbStateCount };

struct ScrollBarStyleParam {
  bool horizontal = false;
  Size size;
  Point up_position;
  ButtonStyleParam up_button;
  Point down_position;
  ButtonStyleParam down_button;
  Point track_position;
  Rect track_margins = {0, 0, 0, 0};  // What the thumb keeps clear of on each side.
  int32_t track_length = 0;
  std::array<ImageRef, kThumbStateCount> columns;  // Repeated along the track.
  std::array<ImageRef, kThumbStateCount> thumbs;

  // Moves the down button to the far end and stretches the track between the buttons.
  void SetLength(int32_t length);
};

struct EditTextStyleParam {
  bool multiline = false;
  Size size;
  StripPieces frame;
  int32_t text_top = 0;  // The rows of the frame that one line of text takes.
  int32_t text_bottom = 0;
  Size caret_size;             // 0: as wide as the character, as high as the line.
  int32_t caret_interval = 0;  // Half a blink, in milliseconds. 0: steady.
  LogFont font;
  Pixel text_color = 0;
  Pixel selection_color = 0;  // Of selected characters.
  Pixel caret_color = 0;      // Also behind selected characters.
};

struct ListViewStyleParam {
  struct LineState {
    TextStyleParam text;
    Pixel back_color = 0;
  };

  bool multiple_selection = false;
  Size size;
  int32_t line_height = 0;
  std::array<LineState, 4> states;  // In the order of the first four button views.
};

enum class ComboType : int32_t {
  kListAlwaysShown = 0,
  kDropDown = 1,
  kDropDownList = 2,  // Its text cannot be typed.
};

struct ComboListStyleParam {
  enum Part : uint32_t {
    kEditText = 0x01,
    kDropButton = 0x02,
    kListFrame = 0x04,
    kListView = 0x08,
    kListScroll = 0x10,
  };

  bool Has(Part part) const { return (parts & part) != 0; }

  ComboType type = ComboType::kListAlwaysShown;
  uint32_t parts = 0;
  Size size;
  EditTextStyleParam edit;
  ButtonStyleParam drop_button;
  FramePieces list_frame;
  ListViewStyleParam list_view;
  ScrollBarStyleParam list_scroll;
};

}  // namespace pimora
