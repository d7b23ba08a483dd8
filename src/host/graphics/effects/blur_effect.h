// ShadingOff and ShadingLight: the image goes out of focus, and the second also whitens it.
//
// Blurring is too slow to do for each frame. Five ever softer copies are kept instead, each made
// when it is first needed, and a frame is a cross-fade between two neighbours.
#pragma once

#include <optional>
#include <vector>

#include "host/graphics/effects/image_effect.h"

namespace pimora {

class BlurEffect final : public ImageEffect {
 public:
  BlurEffect(const ESpriteServer& sprite, const EffectParam& param);

  void OnImageChanged() override;
  Rect GetRectangle() const override { return sprite_.ESpriteServer::GetRectangle(); }
  void Draw(OXN_RENDER_CONTEXT& target, const PIXImageBuffer& image, int32_t degree) override;

 private:
  // Both are false when there is no room for an image.
  bool BuildLevels(const PIXImageBuffer& image, size_t count);
  bool BuildFrame(const PIXImageBuffer& image, int32_t degree);

  std::vector<ImageRef> levels_;  // Those that are up to date, sharpest first.
  ImageRef frame_;
  std::optional<int32_t> frame_degree_;  // A repaint may come in several rectangles.
};

}  // namespace pimora
