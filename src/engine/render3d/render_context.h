// What every sprite draws through: a 2D draw context together with the state of the 3D renderer.
//
// SetTarget() comes first, and again whenever the target or its size changes. A context borrows its
// images and is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "base/error.h"
#include "image/library.h"
#include "image/raster/draw_context.h"

namespace pimora {

// Render function flags. The four that force a shading feature share its bit.
constexpr uint32_t kRenderSmoothEdges = 0x001;
constexpr uint32_t kRenderFilterTextures = 0x002;
constexpr uint32_t kRenderPixelLighting = 0x004;
constexpr uint32_t kRenderShadows = 0x010;
constexpr uint32_t kRenderReflection = 0x020;
constexpr uint32_t kRenderRefraction = 0x040;
constexpr uint32_t kRenderHighPrecision = 0x100;  // Needs kProcessorSse2.

// The features that the trace parameters allow.
constexpr uint32_t kTraceShadows = 0x01;
constexpr uint32_t kTraceReflection = 0x10;
constexpr uint32_t kTraceRefraction = 0x20;

// The projection: (x, y, z) lands on centre + (x, y) * scale / z.
struct RenderView {
  float center_x = 0;
  float center_y = 0;
  float scale = 0;

  friend constexpr bool operator==(const RenderView&, const RenderView&) = default;
};

class OXN_RENDER_CONTEXT final : public TaskResource {
 public:
  // As OXN_DRAW_CONTEXT::SetTarget(). Without a view the projection is centred on the target, with
  // its width as the scale. The origin and all flags stay.
  ZAMError SetTarget(const PIXImageBuffer* target, const Rect* clip = nullptr,
                     const PIXImageBuffer* depth = nullptr, const RenderView* view = nullptr);

  // Makes this context draw as `source` does, within `clip` as well. When nothing of the source's
  // clip is left it fails, and the clip becomes a single column or line.
  ZAMError CopyState(const OXN_RENDER_CONTEXT& source, const Rect* clip = nullptr);

  // Its SetTarget() does nothing: the target is this context's to set.
  OXN_DRAW_CONTEXT& GetDrawContext() { return draw_context_; }
  const OXN_DRAW_CONTEXT& GetDrawContext() const { return draw_context_; }

  const RenderView& GetView() const { return view_; }
  // With the draw context's origin added to the centre.
  RenderView GetViewOnTarget() const;

  uint32_t GetRenderFlags() const { return settings_.render_flags; }
  void SetRenderFlags(uint32_t flags);
  // What is left of a surface's shading flags under the render flags.
  uint32_t EffectiveShadingFlags(uint32_t surface_flags) const {
    return (surface_flags & settings_.shading_mask) | settings_.forced_shading;
  }

  void SetZClipRange(float near_z, float far_z);
  float GetNearZ() const { return settings_.near_z; }
  float GetFarZ() const { return settings_.far_z; }

 private:
  class EmbeddedDrawContext final : public OXN_DRAW_CONTEXT {
   public:
    ZAMError SetTarget(const PIXImageBuffer*, const Rect*, const PIXImageBuffer*) override {
      return zamErrSuccess;
    }
  };

  // What outlasts SetTarget() and is handed on by CopyState().
  struct Settings {
    uint32_t render_flags = 0;
    uint32_t shading_mask = ~(kRenderShadows | kRenderReflection | kRenderRefraction);
    uint32_t forced_shading = 0;
    uint32_t trace_features = 0;
    float near_z = 1;
    float far_z = 0x1p32F;
  };

  EmbeddedDrawContext draw_context_;
  RenderView view_;
  Settings settings_;
};

std::unique_ptr<OXN_RENDER_CONTEXT> CreateRenderContext();

// The calling thread's own context, made on first use. It lasts until the thread's task closes.
OXN_RENDER_CONTEXT& oxnGetTaskRenderContext();

}  // namespace pimora
