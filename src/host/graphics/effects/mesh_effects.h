// The effects that lay a grid over the image and move its points. Each cell is drawn as two
// triangles, placed like the sprite itself.
#pragma once

#include <vector>

#include "host/graphics/effects/image_effect.h"

namespace pimora {

// The points of equal cells that cover `area`, row by row.
std::vector<PointF> MakeRegularGrid(Size area, Size cells);

class MeshEffect : public ImageEffect {
 public:
  void Draw(OXN_RENDER_CONTEXT& target, const PIXImageBuffer& image, int32_t degree) final;

 protected:
  using ImageEffect::ImageEffect;

  Size points_;
  std::vector<PointF> base_;     // On the image.
  std::vector<PointF> current_;  // Where those points go, in the sprite's own coordinates.
};

// Rings that spread from the middle as the degree grows. A Shimmer keeps the rings it began with.
class RippleEffect final : public MeshEffect {
 public:
  RippleEffect(const ESpriteServer& sprite, const EffectParam& param, int32_t degree);

  void SetDegree(int32_t degree) override;
  Rect GetRectangle() const override { return sprite_.ESpriteServer::GetRectangle(); }

 private:
  void Displace(int32_t degree);
};

// Runs from the first key mesh to the last as the degree goes from 0 to kFullDegree.
class MeshWarpEffect final : public MeshEffect {
 public:
  MeshWarpEffect(const ESpriteServer& sprite, KeyMeshes keys, int32_t degree);

  const KeyMeshes& GetKeyMeshes() const { return keys_; }

  void SetDegree(int32_t degree) override;
  Rect GetRectangle() const override;

 private:
  const KeyMeshes keys_;
  Rect bounds_;  // Of the current grid.
};

}  // namespace pimora
