/*
 * Forwards sprite drawing to the polygon renderer.
 */
#include "3d/render/render_sprite.h"

namespace pimora {

void E3DRenderSprite::Draw(OXN_RENDER_CONTEXT& target) { RenderFrame(&target).Ignore(); }

ZAMError E3DRenderSprite::SetContextView() {
  // Must run while rect_ still holds the old bounds; a failure below leaves them in place.
  InvalidateRect(nullptr);
  RETURN_IF_ERROR(E3DRenderPolygon::SetContextView());
  const OXN_RENDER_CONTEXT* context = GetRenderContext();
  rect_ = context != nullptr ? context->GetPrimitiveBounds(GetPolygons()) : Rect();
  InvalidateRect(nullptr);
  return zamErrSuccess;
}

}  // namespace pimora
