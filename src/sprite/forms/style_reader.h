// Fills the controls' style records from the style elements of a skin. Each reader expects a fresh
// record, and leaves to its caller the sizes that a control's own element gives.
#pragma once

#include "base/error.h"
#include "sprite/controls/styles.h"

namespace pimora {

class EDescription;
class EFormResourceManager;

class StyleReader {
 public:
  // Supplies pictures and other styles, and hears of what is wrong.
  explicit StyleReader(EFormResourceManager& skin) : skin_(skin) {}

  ZAMError ReadFrameStyle(FramePieces& pieces, const EDescription& element);
  ZAMError ReadProgressBarStyle(ProgressBarStyleParam& style, const EDescription& element);
  void ReadButtonStyle(ButtonStyleParam& style, const EDescription& element);
  ZAMError ReadScrollBarStyle(ScrollBarStyleParam& style, const EDescription& element);
  ZAMError ReadEditTextStyle(EditTextStyleParam& style, const EDescription& element);
  ZAMError ReadListViewStyle(ListViewStyleParam& style, const EDescription& element);
  ZAMError ReadComboListStyle(ComboListStyleParam& style, const EDescription& element);

 private:
  // Reports a child that is missing.
  const EDescription* Require(const EDescription& element, std::u16string_view tag,
                              std::u16string_view control);
  ImageRef ReadImage(const EDescription& element, std::u16string_view attribute) const;
  ZAMError ReadBarStrip(StripPieces& strip, const EDescription& element, std::u16string_view tag);
  void ReadArrowButton(ButtonStyleParam& button, const EDescription* element);
  ZAMError ReadThumbStates(ScrollBarStyleParam& style, const EDescription& element);

  EFormResourceManager& skin_;
};

}  // namespace pimora
