/*
 * Holds the order in which button views stand in for each other, and fits a scroll bar's layout to
 * a new length.
 */
#include "sprite/controls/styles.h"

#include <vector>

#include "sprite/controls/pieces.h"

namespace pimora {

std::span<const ButtonView> StandInsFor(ButtonView view) {
  // Indexed by view, so the rows must follow the order of ButtonView.
  static const std::array<std::vector<ButtonView>, kButtonViewCount> chains = {{
      {kViewNormal},
      {kViewFocus, kViewNormal},
      {kViewPushed, kViewNormal},
      {kViewPushedFocus, kViewPushed, kViewNormal},
      {kViewDisabled, kViewNormal},
      {kViewPushDisabled, kViewDisabled, kViewPushed, kViewNormal},
      {kViewActivePushed, kViewPushedFocus, kViewPushed, kViewNormal},
  }};
  return chains[view];
}

void ScrollBarStyleParam::SetLength(int32_t length) {
  const Axis axis{horizontal};
  // With a length of 200 and buttons of 16, the down button goes to 184 and the track gets 168.
  const int64_t down_offset = int64_t{length} - axis.Along(down_button.size);
  size = axis.MakeSize(length, axis.Across(size));
  down_position = axis.MakePoint(SaturateCoordinate(down_offset));
  track_length = SaturateCoordinate(down_offset - axis.Along(up_button.size));
}

}  // namespace pimora
