/*
 * Holds the state for drawing a frame: target, view, transform, camera, lights and the flags that
 * limit shading. Setting a target clears the scene, so camera and lights have to be set after it,
 * or taken from another context with CopyState or ShareScene. Sorting and painting are passed on
 * to helpers that are created on first use and then kept.
 */
#include "engine/render3d/render_context.h"

#include "base/processor.h"
#include "engine/render3d/geometry/primitive_sorter.h"
#include "engine/render3d/lighting/scene_lights.h"
#include "engine/render3d/spans/primitive_painter.h"

namespace pimora {
namespace {

// The shading bits that render flags may switch on for surfaces that do not ask for them.
constexpr uint32_t kForcibleShading = kShadingPerPixel | kShadingTracedMask;

KernelFamily EnabledKernelFamily() {
  return (EnabledProcessorType() & kProcessorSse) != 0 ? KernelFamily::kSse : KernelFamily::kX87;
}

}  // namespace

std::unique_ptr<OXN_RENDER_CONTEXT> CreateRenderContext() {
  return std::make_unique<OXN_RENDER_CONTEXT>();
}

// The cast is unchecked, so a task's resource must never hold anything but a render context.
OXN_RENDER_CONTEXT& oxnGetTaskRenderContext() {
  std::unique_ptr<TaskResource>& resource = GetTaskResource();
  if (!resource) resource = CreateRenderContext();
  return static_cast<OXN_RENDER_CONTEXT&>(*resource);
}

OXN_RENDER_CONTEXT::OXN_RENDER_CONTEXT() : family_(EnabledKernelFamily()) {}
// Defined where the headers of the sorter and the painter are included, since unique_ptr needs the
// complete types to delete them.
OXN_RENDER_CONTEXT::~OXN_RENDER_CONTEXT() = default;

ZAMError OXN_RENDER_CONTEXT::SetTarget(const PIXImageBuffer* target, const Rect* clip,
                                       const PIXImageBuffer* depth, const RenderView* view) {
  // These three resets come before the call that can fail, so even a failed change of target
  // leaves the scene empty. The view and the kernel family then keep their old values.
  if (painter_) painter_->Forget();
  scene_ = {};
  band_.Begin({});
  RETURN_IF_ERROR(draw_context_.OXN_DRAW_CONTEXT::SetTarget(target, clip, depth));
  family_ = EnabledKernelFamily();
  const auto width = static_cast<float>(target->width);
  const auto height = static_cast<float>(target->height);
  // By default the view is centred and its scale is the width: 640 by 480 gives a centre of (320,
  // 240) and a scale of 640.
  view_ = view != nullptr ? *view : RenderView{width / 2, height / 2, width};
  return zamErrSuccess;
}

ZAMError OXN_RENDER_CONTEXT::CopyState(const OXN_RENDER_CONTEXT& source, const Rect* clip) {
  const OXN_DRAW_CONTEXT& source_draw = source.GetDrawContext();
  const DrawTarget target = source_draw.GetTarget();
  Rect area = clip != nullptr ? target.clip.Intersection(*clip) : target.clip;
  const bool empty = area.IsEmpty();
  // A clip that misses the target can give an inverted area. It is closed to zero size, so left 10
  // and right 4 become 10 and 10. The state is still copied, and the caller gets an error.
  area.right = std::max(area.right, area.left);
  area.bottom = std::max(area.bottom, area.top);

  draw_context_.SetOrigin(source_draw.GetOrigin());
  draw_context_.SetFlags(source_draw.GetFlags());
  Scene scene = source.scene_;  // Taken first, since the source may be this context.
  const ZAMError result = SetTarget(target.image, &area, target.second, &source.view_);
  // SetTarget() has just emptied the scene, so the saved one goes in afterwards. The transform is
  // not copied.
  settings_ = source.settings_;
  scene_ = std::move(scene);
  return empty ? zamErrGeneral : result;
}

// The lights are shared and not duplicated. This context keeps its target, view and render flags.
void OXN_RENDER_CONTEXT::ShareScene(const OXN_RENDER_CONTEXT& source) {
  scene_ = source.scene_;
  SetZClipRange(source.GetNearZ(), source.GetFarZ());
  settings_.trace = source.settings_.trace;
  // The shading masks depend on the trace flags just copied, so they are worked out again from the
  // same render flags.
  SetRenderFlags(settings_.render_flags);
}

RenderView OXN_RENDER_CONTEXT::GetViewOnTarget() const {
  const Point origin = draw_context_.GetOrigin();
  return {view_.center_x + static_cast<float>(origin.x),
          view_.center_y + static_cast<float>(origin.y), view_.scale};
}

void OXN_RENDER_CONTEXT::SetRenderFlags(uint32_t flags) {
  if ((EnabledProcessorType() & kProcessorSse2) == 0) flags &= ~kRenderHighPrecision;

  uint32_t allowed = ~0U;
  if ((flags & kRenderFilterTextures) == 0) allowed &= ~kShadingBilinear;
  if ((settings_.trace.flags & kTraceShadows) == 0) allowed &= ~kShadingShadows;
  if ((settings_.trace.flags & kTraceReflection) == 0) allowed &= ~kShadingReflection;
  if ((settings_.trace.flags & kTraceRefraction) == 0) allowed &= ~kShadingRefraction;

  settings_.render_flags = flags;
  settings_.shading_mask = allowed;
  // Masking with `allowed` keeps a render flag from forcing what the trace settings switch off:
  // shadows are forced only if kTraceShadows is set too.
  settings_.forced_shading = flags & kForcibleShading & allowed;
}

void OXN_RENDER_CONTEXT::SetZClipRange(float near_z, float far_z) {
  settings_.near_z = near_z;
  settings_.far_z = far_z;
}

void OXN_RENDER_CONTEXT::SetTransform(const E3DMatrix& matrix, const E3DVector* translation,
                                      const E3DVector* scale) {
  transform_ = matrix;
  // Each call replaces the whole transform, so a null translation clears the previous one. The
  // translation is kept apart from the matrix and is not scaled.
  translation_ = translation != nullptr ? *translation : E3DVector();
  if (scale == nullptr) return;
  const E3DMatrix scaling(*scale);
  // The order matters when a rotation meets a scale that differs between the axes. An even scale
  // gives the same matrix either way, but for rounding.
  transform_ = family_ == KernelFamily::kSse ? scaling * transform_ : transform_ * scaling;
}

void OXN_RENDER_CONTEXT::TransformVertices(std::span<E3DVertex> output,
                                           std::span<const E3DVertex> input) const {
  TransformVectorArray(transform_, output, input, translation_);
}

void OXN_RENDER_CONTEXT::ProjectVertices(std::span<PointF> points,
                                         std::span<const E3DVertex> positions) const {
  const RenderView view = GetViewOnTarget();
  // The shorter span sets the count, and points beyond it are left untouched.
  const size_t count = std::min(points.size(), positions.size());
  for (size_t i = 0; i < count; ++i) points[i] = view.Project(positions[i]);
}

void OXN_RENDER_CONTEXT::SetCamera(const E3DMatrix* matrix, const ViewBlock* block) {
  if (block != nullptr) scene_.view_block = *block;
  // A determinant that is zero, subnormal, infinite or NaN gives no usable inverse, so the
  // previous one stays. A null argument likewise leaves its part alone.
  if (matrix != nullptr && std::isnormal(matrix->Determinant())) {
    scene_.inverse_camera.SetInverse(*matrix);
  }
}

void OXN_RENDER_CONTEXT::SetLightEntries(std::span<const E3DLightEntry> entries) {
  // A new set is made and the old one is not altered, so contexts that share the old one keep it.
  scene_.lights = std::make_shared<const SceneLights>(entries);
}

// Without lights this is an empty set that lives as long as the program. Otherwise the reference
// holds only while some context keeps the set.
const SceneLights& OXN_RENDER_CONTEXT::GetLights() const {
  static const SceneLights kDarkness;
  return scene_.lights ? *scene_.lights : kDarkness;
}

void OXN_RENDER_CONTEXT::SortPrimitives(std::span<OXN_PRIMITIVE*> primitives, uint32_t flags,
                                        const SortThreads& threads) {
  if (!sorter_) sorter_ = std::make_unique<PrimitiveSorter>();
  sorter_->Sort(primitives, flags, threads);
}

PrimitivePainter& OXN_RENDER_CONTEXT::Painter() {
  if (!painter_) painter_ = std::make_unique<PrimitivePainter>(*this);
  return *painter_;
}

ZAMError OXN_RENDER_CONTEXT::PreparePrimitive(const OXN_PRIMITIVE& primitive) {
  return Painter().Prepare(primitive);
}

ZAMError OXN_RENDER_CONTEXT::DrawPrimitive() { return Painter().Draw(); }

}  // namespace pimora
