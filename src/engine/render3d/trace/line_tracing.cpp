// The render context's ray operations, and the tracer that fills the target with a ray per pixel.
#include "engine/render3d/lighting/traced_lighting.h"
#include "engine/render3d/render_context.h"
#include "engine/render3d/trace/hit_surface.h"
#include "engine/render3d/trace/trace_mesh.h"

namespace pimora {
namespace {

constexpr float kStepPastBack = 1.0F / 1024;  // Of the distance from the eye.
constexpr int kMostRestarts = 256;            // A face through the eye allows no step at all.

// The first surface that is not the back of a one-sided one. One back is passed by leaving out its
// face and a second of the same mesh by leaving out the mesh; only then is the ray restarted
// further on, which could step over a surface close behind.
std::optional<HitSurface> FindVisibleSurface(const TraceScene& scene, const E3DVector& direction) {
  const auto is_back = [&](const std::optional<HitSurface>& hit) {
    return hit && hit->LetsPass(direction);
  };
  Ray ray = {{}, direction};
  std::optional<HitSurface> hit = FindSurface(scene, ray);
  for (int restarts = 0; is_back(hit); ++restarts) {
    if (restarts == kMostRestarts) return std::nullopt;
    ray.start = hit->face;
    ray.skipped = nullptr;
    hit = FindSurface(scene, ray);
    if (!is_back(hit)) break;

    const E3DVector second_back = hit->position;
    if (hit->face.mesh == ray.start.mesh) {
      ray.skipped = ray.start.mesh;
      hit = FindSurface(scene, ray);
    }
    ray.nearest = GetVectorLength(second_back) * kStepPastBack;
    ray.origin = second_back + direction * ray.nearest;
  }
  return hit;
}

Pixel TracePixel(const OXN_RENDER_CONTEXT& context, const RenderView& view, Point pixel) {
  const E3DVector direction =
      NormalizeVector(E3DVector(static_cast<float>(pixel.x) - view.center_x,
                                static_cast<float>(pixel.y) - view.center_y, view.scale));
  const std::optional<HitSurface> hit = FindVisibleSurface(context.GetTraceScene(), direction);
  if (!hit) return 0;
  const TracedLighting lighting(context, context.GetTraceScene());
  return lighting.LightHit(*hit, {}, context.GetTraceParameters().depth).adder | kAlphaMask;
}

}  // namespace

ZAMError OXN_RENDER_CONTEXT::SetTraceParameters(const TraceParameters& parameters) {
  if (family_ != KernelFamily::kSse) return zamErrGeneral;
  settings_.trace = parameters;
  if ((parameters.flags & kTraceHasExtraHitRoom) == 0) settings_.trace.extra_hit_room = 0;
  settings_.trace.flags |= kTraceHasExtraHitRoom;
  SetRenderFlags(settings_.render_flags);
  return zamErrSuccess;
}

ZAMError OXN_RENDER_CONTEXT::BuildTraceScene(ZAMStackHeap* heap, PrimitiveList shadow_casters,
                                             PrimitiveList bounce_targets, PrimitiveList backdrop) {
  if (family_ != KernelFamily::kSse) return zamErrGeneral;
  scene_.trace = {BuildSphereGroups(heap, shadow_casters), BuildSphereGroups(heap, bounce_targets),
                  BuildSphereGroups(heap, backdrop)};
  return zamErrSuccess;
}

ZAMError OXN_RENDER_CONTEXT::BeginLineBands(const Rect* area) {
  if (family_ != KernelFamily::kSse) return zamErrGeneral;
  band_.Begin(area != nullptr ? GetClip().Intersection(*area) : GetClip());
  return zamErrSuccess;
}

ZAMError OXN_RENDER_CONTEXT::TraceLines(OXN_RENDER_CONTEXT* band_context) {
  if (family_ != KernelFamily::kSse) return zamErrGeneral;
  stop_tracing_ = false;
  traced_pixels_ = 0;

  OXN_RENDER_CONTEXT& owner = band_context != nullptr ? *band_context : *this;
  const Rect area = owner.band_.Area();
  const PIXImageBuffer* const target = draw_context_.GetTarget().image;
  if (owner.draw_context_.GetTarget().image == nullptr || target == nullptr ||
      target->bits_per_pixel != 32 || !target->Bounds().Contains(area)) {
    return zamErrGeneral;
  }

  const RenderView view = GetViewOnTarget();
  uint32_t pixels = 0;
  for (int32_t y = area.top; y <= area.bottom; ++y) {
    if (!owner.band_.Claim(y)) continue;
    for (int32_t x = area.left; x <= area.right; ++x) {
      StorePixel32(target->Address(x, y), TracePixel(*this, view, {x, y}));
      traced_pixels_.store(++pixels, std::memory_order_relaxed);
      if (stop_tracing_.load(std::memory_order_relaxed)) return zamErrAborted;
    }
  }
  return zamErrSuccess;
}

ZAMError OXN_RENDER_CONTEXT::AbortTrace() {
  if (family_ != KernelFamily::kSse) return zamErrGeneral;
  stop_tracing_ = true;
  return zamErrSuccess;
}

ZAMError OXN_RENDER_CONTEXT::GetTraceProgress(uint32_t& pixels) const {
  if (family_ != KernelFamily::kSse) return zamErrGeneral;
  pixels = traced_pixels_;
  return zamErrSuccess;
}

int32_t OXN_RENDER_CONTEXT::ClaimLines(Rect& lines, int32_t maximum, int32_t reserve) {
  lines = band_.ClaimRun(maximum, reserve);
  return lines.Height();
}

}  // namespace pimora
