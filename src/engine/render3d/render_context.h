// What every sprite draws through: a 2D draw context together with the software 3D renderer.
//
// SetTarget() comes first, and again whenever the target or its size changes. Geometry is in camera
// space: x to the right, y down, z away from the eye. A frame goes
//
//   CreatePrimitive, ProcessPrimitive, ModulatePrimitive   for each primitive
//   SortPrimitives                                         once
//   PreparePrimitive, DrawPrimitive                        for each primitive, in each strip
//
// A context borrows its images and is used by one thread at a time, except that any number may be
// in its const operations, each with a stack heap of its own. To draw on several threads, give each
// a context made by CopyState().
//
// There are two families of kernels, and SetTarget() chooses by the processor flags. The one for
// processors without SSE has no texture filter, per-pixel lighting or rays, and rounds differently.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "base/error.h"
#include "base/math/matrix.h"
#include "base/memory/stack_heap.h"
#include "engine/render3d/geometry/primitive_sorter.h"
#include "engine/render3d/image_polygon.h"
#include "engine/render3d/light_entry.h"
#include "engine/render3d/primitive.h"
#include "engine/render3d/surface_attribute.h"
#include "engine/render3d/trace/line_band.h"
#include "engine/render3d/trace/trace_parameters.h"
#include "engine/render3d/trace/trace_scene.h"
#include "image/library.h"
#include "image/raster/draw_context.h"

namespace pimora {

class PrimitivePainter;
struct SceneLights;

// Render function flags. The four that force a shading feature share its bit.
constexpr uint32_t kRenderSmoothEdges = 0x001;
constexpr uint32_t kRenderFilterTextures = 0x002;
constexpr uint32_t kRenderPixelLighting = kShadingPerPixel;
constexpr uint32_t kRenderShadows = kShadingShadows;
constexpr uint32_t kRenderReflection = kShadingReflection;
constexpr uint32_t kRenderRefraction = kShadingRefraction;
constexpr uint32_t kRenderHighPrecision = 0x100;  // Needs kProcessorSse2.

// Sorting flags.
constexpr uint32_t kSortTranslucent = 0x1;
constexpr uint32_t kSortOpaque = 0x2;

// A depth buffer holds camera-space z as floats, and is cleared to these bits.
constexpr uint32_t kClearDepth = 0x7F000000;

enum class KernelFamily { kSse, kX87 };

// The projection: (x, y, z) lands on centre + (x, y) * scale / z.
struct RenderView {
  float center_x = 0;
  float center_y = 0;
  float scale = 0;

  PointF Project(const E3DVector& position) const {
    return {position.x * scale / position.z + center_x, position.y * scale / position.z + center_y};
  }
  friend constexpr bool operator==(const RenderView&, const RenderView&) = default;
};

struct ViewBlock {
  ImageRef environment = {};              // For surfaces with kShadingGlobalEnvironment.
  std::array<uint32_t, 5> reserved = {};  // Kept, but not read.
};

struct TracePrimitive {
  OXN_PRIMITIVE* primitive = nullptr;
  uint32_t placement = 0;  // kPlacement flags.
};

class OXN_RENDER_CONTEXT final : public TaskResource {
 public:
  using PrimitiveList = std::span<OXN_PRIMITIVE* const>;  // Entries may be null.

  OXN_RENDER_CONTEXT();
  ~OXN_RENDER_CONTEXT() override;

  // --- Target and settings ---

  // As OXN_DRAW_CONTEXT::SetTarget(). Without a view the projection is centred on the target, with
  // its width as the scale. Lights, camera and trace scene are forgotten; the origin, all flags and
  // the trace parameters stay. Polygons are drawn only on targets of 32 bits.
  ZAMError SetTarget(const PIXImageBuffer* target, const Rect* clip = nullptr,
                     const PIXImageBuffer* depth = nullptr, const RenderView* view = nullptr);

  // Makes this context draw as `source` does, within `clip` as well. When nothing of the source's
  // clip is left it fails, and the clip becomes a single column or line.
  ZAMError CopyState(const OXN_RENDER_CONTEXT& source, const Rect* clip = nullptr);

  // Takes over lights, camera, depth range, trace parameters and trace scene, so that primitives
  // made by `source` can be drawn on this context's target.
  void ShareScene(const OXN_RENDER_CONTEXT& source);

  // Its SetTarget() does nothing: the target is this context's to set.
  OXN_DRAW_CONTEXT& GetDrawContext() { return draw_context_; }
  const OXN_DRAW_CONTEXT& GetDrawContext() const { return draw_context_; }
  const Rect& GetClip() const { return draw_context_.GetTarget().clip; }
  KernelFamily GetKernelFamily() const { return family_; }

  const RenderView& GetView() const { return view_; }
  // With the draw context's origin added to the centre.
  RenderView GetViewOnTarget() const;

  uint32_t GetRenderFlags() const { return settings_.render_flags; }
  void SetRenderFlags(uint32_t flags);
  // What is left of a surface's shading flags under the render flags. Nothing is forced on a
  // surface that ignores light.
  uint32_t EffectiveShadingFlags(uint32_t surface_flags) const {
    const bool lit = (surface_flags & kShadingLitMask) != 0;
    return (surface_flags & settings_.shading_mask) | (lit ? settings_.forced_shading : 0);
  }

  void SetZClipRange(float near_z, float far_z);
  float GetNearZ() const { return settings_.near_z; }
  float GetFarZ() const { return settings_.far_z; }

  // An uneven scale acts after the matrix in the SSE family, and before it in the other.
  void SetTransform(const E3DMatrix& matrix, const E3DVector* translation = nullptr,
                    const E3DVector* scale = nullptr);
  void TransformVertices(std::span<E3DVertex> output, std::span<const E3DVertex> input) const;
  void ProjectVertices(std::span<PointF> points, std::span<const E3DVertex> positions) const;

  // --- Light ---

  // The camera serves only to hold environment maps still. Null, or a matrix that has no inverse,
  // leaves that part as it was.
  void SetCamera(const E3DMatrix* matrix, const ViewBlock* block = nullptr);
  const E3DMatrix& GetInverseCamera() const { return scene_.inverse_camera; }
  const ViewBlock& GetViewBlock() const { return scene_.view_block; }

  // Copies the entries and their frames. Contexts that shared the old lights keep them.
  void SetLightEntries(std::span<const E3DLightEntry> entries);
  const SceneLights& GetLights() const;

  // Replaces each pair by its lit form. Without a normal for each it does nothing.
  void LightVertices(const E3DSurfaceAttribute& surface, std::span<const E3DVertex> normals,
                     std::span<const E3DVertex> positions, std::span<E3DColorPair> pairs) const;

  // --- Primitives ---

  // Null when the input is culled or makes no sense.
  OXN_PRIMITIVE* CreatePrimitive(ZAMStackHeap* heap, const PrimitiveInput& input) const;
  // Clips, projects and lights. Returns the primitive, or null when none of it can be seen.
  OXN_PRIMITIVE* ProcessPrimitive(ZAMStackHeap* heap, OXN_PRIMITIVE* primitive) const;
  void ModulatePrimitive(OXN_PRIMITIVE& primitive, const E3DColorPair* colors,
                         uint32_t transparency) const;
  // Covers every pixel that the processed primitives may touch, and is not limited to the clip.
  Rect GetPrimitiveBounds(PrimitiveList primitives) const;
  // Puts the opaque primitives first, then the translucent ones, then the null entries. Each group
  // that the flags name is ordered back to front, and so are the faces of its meshes. With threads
  // to lend, the meshes are sorted on them, one mesh to a thread at a time.
  void SortPrimitives(std::span<OXN_PRIMITIVE*> primitives, uint32_t flags,
                      const SortThreads& threads = {});

  // Succeeds even when nothing will show; fails only for an image quad that cannot be drawn. The
  // primitive must last until DrawPrimitive().
  ZAMError PreparePrimitive(const OXN_PRIMITIVE& primitive);
  // Prepares a polygon that needs no stack heap of the caller's. Replaces the transform.
  ZAMError DrawImagePolygon(const ImagePolygon& description);
  // Fails unless the last preparation succeeded.
  ZAMError DrawPrimitive();

  // --- Rays. Without SSE those that return a result fail, and change nothing. ---

  ZAMError SetTraceParameters(const TraceParameters& parameters);
  const TraceParameters& GetTraceParameters() const { return settings_.trace; }

  // Like CreatePrimitive(), but polygons and meshes become meshes of triangles and are kept even
  // when only rays can reach them.
  TracePrimitive CreateTracePrimitive(ZAMStackHeap* heap, const PrimitiveInput& input) const;
  // The scene lives on `heap`. Build an empty one before that is freed.
  ZAMError BuildTraceScene(ZAMStackHeap* heap, PrimitiveList shadow_casters,
                           PrimitiveList bounce_targets, PrimitiveList backdrop);
  const TraceScene& GetTraceScene() const { return scene_.trace; }

  // Frees the lines of the clip, within `area` as well, for threads to claim.
  ZAMError BeginLineBands(const Rect* area = nullptr);
  // Traces every line that it can claim from `band_context` (null: this one), of which this must
  // be a copy. zamErrAborted after AbortTrace().
  ZAMError TraceLines(OXN_RENDER_CONTEXT* band_context = nullptr);
  // Any thread may call these two. The progress counts the pixels of the current TraceLines().
  ZAMError AbortTrace();
  ZAMError GetTraceProgress(uint32_t& pixels) const;
  // Claims a run of up to `maximum` free lines (0: any number), unless no more than `reserve` are
  // left, and returns its length.
  int32_t ClaimLines(Rect& lines, int32_t maximum, int32_t reserve);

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
    uint32_t shading_mask = ~kShadingTracedMask;
    uint32_t forced_shading = 0;
    float near_z = 1;
    float far_z = 0x1p32F;
    TraceParameters trace;
  };

  // What SetTarget() forgets.
  struct Scene {
    std::shared_ptr<const SceneLights> lights;
    E3DMatrix inverse_camera;
    ViewBlock view_block;
    TraceScene trace;
  };

  // The one polygon of DrawImagePolygon().
  struct LoosePolygon {
    StackHeapPtr heap;
    E3DSurfaceAttribute surface;
  };

  PrimitivePainter& Painter();

  EmbeddedDrawContext draw_context_;
  std::atomic<KernelFamily> family_;  // AbortTrace() reads it from any thread.
  RenderView view_;
  Settings settings_;
  Scene scene_;
  E3DMatrix transform_;
  E3DVector translation_;

  // Made on first use, since most contexts only ever draw sprites, and kept with their buffers.
  std::unique_ptr<PrimitivePainter> painter_;
  std::unique_ptr<PrimitiveSorter> sorter_;
  LoosePolygon loose_polygon_;

  LineBand band_;
  std::atomic<bool> stop_tracing_ = false;
  std::atomic<uint32_t> traced_pixels_ = 0;
};

std::unique_ptr<OXN_RENDER_CONTEXT> CreateRenderContext();

// The calling thread's own context, made on first use. It lasts until the thread's task closes.
OXN_RENDER_CONTEXT& oxnGetTaskRenderContext();

}  // namespace pimora
