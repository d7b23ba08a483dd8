// The eyes in alternating rows or columns, for a polarised or lenticular screen.
//
// Which eye a line reaches is a property of the screen, not of the window. So the picture is
// composed at its final size, and the order of the lines follows the window as it moves: the right
// eye has the even lines of the screen, or the odd ones when the eyes are swapped.
#pragma once

#include "engine/window/stereo/stereo_view.h"

namespace pimora {

class EInterleavedView final : public EStereoView {
 public:
  EInterleavedView(bool by_rows, bool swap_eyes) : by_rows_(by_rows), swap_eyes_(swap_eyes) {}

  ZAMError AttachWindow(EWindow* window) override;
  std::optional<intptr_t> FilterMessage(const WindowMessage& message) override;
  ZAMError SetViewSize(Size size) override;
  ZAMError SetDestinationRect(const Box& destination) override;
  ZAMError DrawBuffer(uint32_t flags, Point position,
                      std::span<const EViewBufferInfo> buffers) override;
  ZAMError PrepareView() override;
  ZAMError PresentView() override;

 private:
  void UpdateParity();
  ZAMError DrawPlain(Point position, const PIXImageBuffer& image) const;
  Rect ScaleToComposite(const Rect& eye_area) const;
  // Fills one eye's lines for `eye_area` from a source whose corner lies at `origin`.
  void ComposeEye(int32_t parity, const PIXImageBuffer& source, Point origin,
                  const Rect& eye_area) const;

  const bool by_rows_;
  const bool swap_eyes_;
  int32_t right_parity_ = 0;  // Of the composite's lines that the right eye owns.
  ImageRef composite_;
  ImageRef right_eye_;
  ImageRef left_eye_;
  Rect dirty_;  // Drawn into the eye images and not composed yet.
};

}  // namespace pimora
