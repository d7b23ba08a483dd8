// The two views that take the whole monitor through the presentation device. Both need stereo
// hardware; without it they leave the display mode alone and refuse every frame.
#pragma once

#include "engine/window/draw_image.h"
#include "engine/window/stereo/stereo_view.h"

namespace pimora {

// Keeps a view's surfaces in step with the device, which it borrows and which may be null.
class EDeviceStereoView : public EStereoView, private PIXDrawImage::EDeviceListener {
 public:
  bool IsFullScreenView() const override { return true; }
  int32_t GetViewDepth() const override { return EDisplayMode::kBitsPerPixel; }

  ZAMError SetViewSize(Size size) override;
  ModeChange ChangeDisplayMode(int32_t monitor, Size size, int32_t frequency) override;
  bool RestoreDisplayMode() override;
  ZAMError DrawBuffer(uint32_t flags, Point position,
                      std::span<const EViewBufferInfo> buffers) override;

 protected:
  explicit EDeviceStereoView(PIXDrawImage* device);
  ~EDeviceStereoView() override;

  // The size of the one surface that holds both eyes, the right eye's image on the left.
  virtual Size SurfaceSize(Size view_size) const = 0;
  virtual ZAMError TakeMonitor(int32_t monitor, Size size, int32_t frequency) = 0;

  ZAMError ShowSurface();

  PIXDrawImage* const device_;
  Size view_size_;
  ImageRef surface_;

 private:
  void OnReleaseDevice(PIXDrawImage* device) override;
  void OnRestoreDevice(PIXDrawImage* device) override;
  std::optional<EyePair> SurfaceHalves() const;
};

// A stereo flip chain. In a window it shows the right eye only.
class EDDStereoscopicView final : public EDeviceStereoView {
 public:
  explicit EDDStereoscopicView(PIXDrawImage* device) : EDeviceStereoView(device) {}

  uint32_t GetViewCaps() const override { return 37; }
  ZAMError PresentView() override;

 private:
  Size SurfaceSize(Size view_size) const override;
  ZAMError TakeMonitor(int32_t monitor, Size size, int32_t frequency) override;
};

// Both eyes side by side above a row that marks the surface as a stereo image. Full screen only.
class ENVStereoBltView final : public EDeviceStereoView {
 public:
  explicit ENVStereoBltView(PIXDrawImage* device) : EDeviceStereoView(device) {}

  ZAMError DrawBuffer(uint32_t flags, Point position,
                      std::span<const EViewBufferInfo> buffers) override;
  ZAMError PresentView() override;

  const PIXImageBuffer* StereoSurface() const { return surface_.get(); }

 private:
  Size SurfaceSize(Size view_size) const override;
  ZAMError TakeMonitor(int32_t monitor, Size size, int32_t frequency) override;
  void WriteStereoHeader() const;
};

}  // namespace pimora
