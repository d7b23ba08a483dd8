// A 3D scene as a sprite. It has no image: it draws its polygons straight into its parent's, and
// covers whatever they covered when SetContextView() was last called.
#pragma once

#include "3d/render/render_polygon.h"
#include "sprite/core/sprite.h"

namespace pimora {

class E3DRenderSprite : public ESprite, public E3DRenderPolygon {
  ZAM_CLASS(E3DRenderSprite, E3DRenderPolygon, ESprite);

  Rect GetRectangle() const override { return rect_; }
  void Draw(OXN_RENDER_CONTEXT& target) override;

  // Also has the old and the new area repainted.
  ZAMError SetContextView() override;

 private:
  Rect rect_;
};

}  // namespace pimora
