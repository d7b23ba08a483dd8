#include "engine/render3d/render_context.h"

#include "base/processor.h"

namespace pimora {
namespace {

constexpr uint32_t kShadingFilterTexture = 0x400;
constexpr uint32_t kForcibleShading =
    kRenderPixelLighting | kRenderShadows | kRenderReflection | kRenderRefraction;

}  // namespace

std::unique_ptr<OXN_RENDER_CONTEXT> CreateRenderContext() {
  return std::make_unique<OXN_RENDER_CONTEXT>();
}

OXN_RENDER_CONTEXT& oxnGetTaskRenderContext() {
  std::unique_ptr<TaskResource>& resource = GetTaskResource();
  if (!resource) resource = CreateRenderContext();
  return static_cast<OXN_RENDER_CONTEXT&>(*resource);
}

ZAMError OXN_RENDER_CONTEXT::SetTarget(const PIXImageBuffer* target, const Rect* clip,
                                       const PIXImageBuffer* depth, const RenderView* view) {
  RETURN_IF_ERROR(draw_context_.OXN_DRAW_CONTEXT::SetTarget(target, clip, depth));
  const auto width = static_cast<float>(target->width);
  const auto height = static_cast<float>(target->height);
  view_ = view != nullptr ? *view : RenderView{width / 2, height / 2, width};
  return zamErrSuccess;
}

ZAMError OXN_RENDER_CONTEXT::CopyState(const OXN_RENDER_CONTEXT& source, const Rect* clip) {
  const OXN_DRAW_CONTEXT& source_draw = source.GetDrawContext();
  const DrawTarget target = source_draw.GetTarget();
  Rect area = clip != nullptr ? target.clip.Intersection(*clip) : target.clip;
  const bool empty = area.IsEmpty();
  area.right = std::max(area.right, area.left);
  area.bottom = std::max(area.bottom, area.top);

  draw_context_.SetOrigin(source_draw.GetOrigin());
  draw_context_.SetFlags(source_draw.GetFlags());
  const ZAMError result = SetTarget(target.image, &area, target.second, &source.view_);
  settings_ = source.settings_;
  return empty ? zamErrGeneral : result;
}

RenderView OXN_RENDER_CONTEXT::GetViewOnTarget() const {
  const Point origin = draw_context_.GetOrigin();
  return {view_.center_x + static_cast<float>(origin.x),
          view_.center_y + static_cast<float>(origin.y), view_.scale};
}

void OXN_RENDER_CONTEXT::SetRenderFlags(uint32_t flags) {
  if ((EnabledProcessorType() & kProcessorSse2) == 0) flags &= ~kRenderHighPrecision;

  uint32_t allowed = ~0U;
  if ((flags & kRenderFilterTextures) == 0) allowed &= ~kShadingFilterTexture;
  if ((settings_.trace_features & kTraceShadows) == 0) allowed &= ~kRenderShadows;
  if ((settings_.trace_features & kTraceReflection) == 0) allowed &= ~kRenderReflection;
  if ((settings_.trace_features & kTraceRefraction) == 0) allowed &= ~kRenderRefraction;

  settings_.render_flags = flags;
  settings_.shading_mask = allowed;
  settings_.forced_shading = flags & kForcibleShading & allowed;
}

void OXN_RENDER_CONTEXT::SetZClipRange(float near_z, float far_z) {
  settings_.near_z = near_z;
  settings_.far_z = far_z;
}

}  // namespace pimora
