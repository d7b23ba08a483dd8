// The polygon renderer: turns joint trees into a list of primitives in camera space, and draws that
// list on all processors. A frame goes
//
//   FlushAllPolygon()   empties the list
//   AddModel()          for each root joint
//   SetContextView()    sorts
//   RenderFrame()       any number of times
//
// The list holds copies of geometry and surfaces and shares the textures, so nothing that happens
// to a model afterwards can harm it.
//
// One thread at a time uses a renderer, except where said otherwise. The workers run only during
// RenderFrame() and during a batch.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "3d/joint/view_point_joint.h"
#include "base/error.h"
#include "engine/render3d/render_context.h"

namespace pimora {

class FramePainter;
class SceneBuilder;
struct ModelAppearance;
class WorkerPool;

// Thread modes. Any other number asks for a thread on each processor.
constexpr uint32_t kRenderOnAllProcessors = 0;
constexpr uint32_t kRenderOnOneThread = 1;
constexpr uint32_t kRenderOnTwoThreads = 2;

class E3DRenderPolygon : public ZAMObject {
  ZAM_CLASS(E3DRenderPolygon, ZAMObject);

  static constexpr uint32_t kDefaultHeapSize = 0x100000;
  static constexpr uint32_t kDefaultListCapacity = 0x8000;

  E3DRenderPolygon();
  ~E3DRenderPolygon() override;

  // --- Set-up ---

  // The last three arguments count only the first time, and after Release(). Every call goes on to
  // SetTarget().
  virtual ZAMError Initialize(PIXImageBuffer* image, const Rect* clip, PIXImageBuffer* z_buffer,
                              const E3DVector* projection, uint32_t heap_size = kDefaultHeapSize,
                              uint32_t list_capacity = kDefaultListCapacity,
                              uint32_t thread_mode = kRenderOnAllProcessors);
  virtual ZAMError Release();

  // Shares the images. `projection` is the centre (x, y) and the focal length (z), and is needed,
  // as is an image or a clip: zamErrInvalidParam otherwise. The lights are forgotten.
  ZAMError SetTarget(PIXImageBuffer* image, const Rect* clip, PIXImageBuffer* z_buffer,
                     const E3DVector* projection);

  // Holds the depth range and the render and trace flags. Null until Initialize().
  OXN_RENDER_CONTEXT* GetRenderContext() const { return context_.get(); }
  E3DViewPointJoint& GetCamera() { return camera_; }

  uint32_t GetSortingFlags() const { return sorting_flags_; }
  void SetSortingFlags(uint32_t flags) { sorting_flags_ = flags; }

  // Whether models are also gathered for rays, as the context's render flags ask for them.
  // A traced frame shows only what reflected or refracted rays may meet, so it needs one of those
  // among the trace parameters.
  void EnableTracing(bool enable) { tracing_ = enable; }

  // In scene space, as the camera stands now: set them again after moving it. zamErrGeneral before
  // Initialize().
  ZAMError SetLights(std::span<const E3DLightEntry> lights);
  void SetViewParameters(const ViewBlock* block);

  // --- Building the list ---

  // There are two lists, 0 and 1, so that one scene can be kept while another is built.
  // Initialize() starts with 0.
  virtual void SelectBuffer(size_t index);
  virtual ZAMError FlushAllPolygon();

  // Transforms the joint, whose parent must have been added before it, and adds its models.
  // Surfaces with any of `excluded_shading` are left out. zamErrGeneral before Initialize().
  virtual ZAMError AddModel(E3DModelJoint& joint, const E3DColorPair* colors = nullptr,
                            uint32_t transparency = 0, bool recurse = true,
                            uint32_t excluded_shading = 0);
  // One that is in camera space already.
  virtual ZAMError AddPrimitive(const PrimitiveInput& primitive,
                                const E3DColorPair* colors = nullptr, uint32_t transparency = 0);

  // In an asynchronous batch AddModel() leaves the work on each model to the workers, and neither
  // the models nor the context may be changed until the batch ends.
  virtual ZAMError BeginRendering(bool asynchronous, uint32_t excluded_shading = 0);
  virtual ZAMError EndRendering();

  virtual ZAMError SetContextView();

  // Of the current buffer.
  OXN_RENDER_CONTEXT::PrimitiveList GetPolygons() const;

  // --- Drawing ---

  // Draws on the target of `context` (null: the renderer's own), within its clip but with the
  // renderer's lights. Each worker takes one strip, or with a `band_height` one band after another.
  virtual ZAMError RenderFrame(OXN_RENDER_CONTEXT* context = nullptr, bool traced = false,
                               int32_t band_height = 0);

  // These run on the workers, for each strip or band. `part` is the worker's index.
  virtual void RenderPart(OXN_RENDER_CONTEXT& context, size_t part);
  virtual void FinishPart(OXN_RENDER_CONTEXT& /*context*/, size_t /*part*/) {}

  // For use in those two. The index is -1 on a thread that is no worker.
  int32_t GetWorkerIndex() const;
  OXN_RENDER_CONTEXT* GetWorkerContext() const;
  // Until the other workers have drawn their parts, or zamErrTimeout. Negative: no time limit.
  ZAMError WaitWorkers(int32_t milliseconds);

  // Cuts a traced frame short. Any thread may call it.
  ZAMError StopRendering();

 private:
  void AddJointModels(E3DModelJoint& joint, const ModelAppearance& appearance);
  E3DLightEntry ToCameraSpace(E3DLightEntry light, E3DLightFrame& frame) const;

  E3DViewPointJoint camera_;
  uint32_t sorting_flags_ = kSortTranslucent | kSortOpaque;
  bool tracing_ = false;
  std::optional<ViewBlock> view_block_;
  ImageRef image_;
  ImageRef z_buffer_;

  // All or none of these exist. Each uses those above it.
  std::unique_ptr<OXN_RENDER_CONTEXT> context_;
  std::unique_ptr<WorkerPool> workers_;
  std::unique_ptr<SceneBuilder> scene_;
  std::unique_ptr<FramePainter> painter_;
};

inline E3DRenderPolygon* CastToE3DRenderPolygon(ZAMObject* object) {
  return CastTo<E3DRenderPolygon>(object);
}

}  // namespace pimora
