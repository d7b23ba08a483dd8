/*
 * Keeps one upright image for each eye, copies a frame's buffers into the pair and hands both to a
 * stereo output opened on the attached window. Attaching and sizing may come in either order, but
 * drawing and presenting return kViewNotReady until both have succeeded.
 */
#include "engine/window/stereo/quad_buffer_view.h"

#include "engine/window/native_geometry.h"
#include "engine/window/window.h"

namespace pimora {

ZAMError EOpenGLQuadBufferView::AttachWindow(EWindow* window) {
  const std::lock_guard lock(lock_);
  // The old output is closed before native_ is replaced, because an output must not outlive the
  // window it was opened on.
  output_ = nullptr;
  window_ = window;
  native_ = window != nullptr ? window->Native() : nullptr;
  if (native_ == nullptr) return kViewNotReady;
  output_ = driver_.open(*native_);
  return SuccessIf(output_ != nullptr);
}

ZAMError EOpenGLQuadBufferView::DetachWindow() {
  const std::lock_guard lock(lock_);
  output_ = nullptr;
  native_ = nullptr;
  return EStereoView::DetachWindow();
}

ZAMError EOpenGLQuadBufferView::SetViewSize(Size size) {
  const std::lock_guard lock(lock_);
  right_eye_ = CreateUprightImage(size);
  left_eye_ = CreateUprightImage(size);
  return SuccessIf(right_eye_ && left_eye_);
}

ZAMError EOpenGLQuadBufferView::DrawBuffer(uint32_t /*flags*/, Point position,
                                           std::span<const EViewBufferInfo> buffers) {
  const std::lock_guard lock(lock_);
  const std::optional<EyePair> eyes = ReadEyes(buffers);
  if (!eyes) return kViewBadBuffers;
  if (output_ == nullptr || !right_eye_ || !left_eye_) return kViewNotReady;
  return SuccessIf(CopyInto(*right_eye_, position, eyes->right) &&
                   CopyInto(*left_eye_, position, eyes->left));
}

ZAMError EOpenGLQuadBufferView::PresentView() {
  const std::lock_guard lock(lock_);
  if (output_ == nullptr || !right_eye_ || !left_eye_) return kViewNotReady;
  // SetViewSize() gives both eyes the same size, so the right one can stand for the pair.
  const Rect destination = DestinationFor(right_eye_->Dimensions()).ToRect();
  return SuccessIf(
      output_->Present(ToNative(*right_eye_), ToNative(*left_eye_), ToNative(destination)));
}

}  // namespace pimora
