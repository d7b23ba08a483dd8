// Stereo in an ordinary window whose OpenGL visual has a pair of buffers for each eye.
#pragma once

#include <memory>

#include "engine/window/draw_image.h"
#include "engine/window/stereo/stereo_view.h"

namespace pimora {

class EOpenGLQuadBufferView final : public EStereoView {
 public:
  explicit EOpenGLQuadBufferView(StereoDriver driver = {}) : driver_(std::move(driver)) {}

  static bool IsOpenGLStereoAvailable() { return platform::StereoOutput::IsAvailable(); }

  ZAMError AttachWindow(EWindow* window) override;
  ZAMError DetachWindow() override;
  ZAMError SetViewSize(Size size) override;
  ZAMError DrawBuffer(uint32_t flags, Point position,
                      std::span<const EViewBufferInfo> buffers) override;
  ZAMError PresentView() override;

 private:
  const StereoDriver driver_;
  std::shared_ptr<platform::Window> native_;  // Outlives the output.
  std::unique_ptr<platform::StereoOutput> output_;
  ImageRef right_eye_;
  ImageRef left_eye_;
};

}  // namespace pimora
