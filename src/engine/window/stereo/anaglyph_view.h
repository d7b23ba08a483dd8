// Both eyes mixed into one picture for red and cyan glasses: red is what the left eye sees.
#pragma once

#include "engine/window/stereo/stereo_view.h"

namespace pimora {

// Scripts pass these as numbers. Any other makes every frame fail.
enum AnaglyphMix : int32_t { kMixColor = 0, kMixSoftenedBlue = 1, kMixGrey = 2 };

class EAnaglyphView final : public EStereoView {
 public:
  explicit EAnaglyphView(int32_t mix) : mix_(mix) {}

  void SetAnaglyphMix(int32_t mix);

  ZAMError SetViewSize(Size size) override;
  ZAMError DrawBuffer(uint32_t flags, Point position,
                      std::span<const EViewBufferInfo> buffers) override;
  ZAMError PrepareView() override;
  ZAMError PresentView() override;

 private:
  // Fills `area` of the composite from eye images whose corners lie at `origin`.
  ZAMError Mix(const EyePair& eyes, Point origin, const Rect& area) const;

  int32_t mix_;
  ImageRef composite_;
  ImageRef right_eye_;
  ImageRef left_eye_;
  Rect dirty_;  // Drawn into the eye images and not mixed yet.
};

}  // namespace pimora
