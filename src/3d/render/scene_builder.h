// The half of the renderer that turns models into primitives, and keeps those until a flush.
//
// Each worker builds in an arena of its own and hands over a whole model's primitives at once, so
// in a batch the lock is taken twice for a model and never for a polygon. Lock order: a model's
// lock, then the builder's.
#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "3d/model/model_link.h"
#include "engine/render3d/render_context.h"

namespace pimora {

class E3DModelJoint;
class WorkerPool;

using E3DPolygonEntryList = std::vector<OXN_PRIMITIVE*>;

struct PolygonLists {
  E3DPolygonEntryList drawable;
  // What rays can meet.
  E3DPolygonEntryList shadow_casters;
  E3DPolygonEntryList bounce_targets;
  E3DPolygonEntryList backdrop;

  void Append(const PolygonLists& other);
  void Clear();
};

// How a model is to be shown.
struct ModelAppearance {
  std::optional<E3DColorPair> colors = {};
  uint32_t transparency = 0;
  uint32_t excluded_shading = 0;
  bool traced = false;
};

class SceneBuilder {
 public:
  static constexpr size_t kBufferCount = 2;

  SceneBuilder(OXN_RENDER_CONTEXT& context, WorkerPool& workers, size_t heap_size,
               size_t list_capacity);
  ~SceneBuilder();

  void SelectBuffer(size_t index);
  PolygonLists& GetLists() { return buffers_[current_].lists; }
  void Flush();

  // The joint's world transform must be up to date.
  void AddModel(E3DModelJoint& joint, E3DPolygonModel& model, ModelAppearance appearance);
  void AddPrimitive(PrimitiveInput primitive, const ModelAppearance& appearance);
  ZAMError BuildTraceScene();

  void BeginBatch(bool asynchronous, uint32_t excluded_shading);
  void EndBatch();

 private:
  // Holds one worker's primitives, and everything that they borrow.
  struct Arena {
    StackHeapPtr heap;  // Made on first use.
    std::deque<E3DSurfaceAttribute> surfaces;
    std::vector<ImageRef> images;

    // For the model in hand.
    std::unordered_map<const E3DSurfaceAttribute*, const E3DSurfaceAttribute*> surface_copies;
    PolygonLists built;

    const E3DSurfaceAttribute* Keep(const E3DSurfaceAttribute* surface);
    void Keep(const ImageRef& image);
    void Clear();
  };

  struct Buffer {
    PolygonLists lists;
    std::vector<Arena> arenas;  // One for each worker.
  };

  struct E3DRenderJob {
    E3DMatrix matrix;
    E3DVector position;
    ModelLink model;
    ModelAppearance appearance;
  };

  Arena& OpenArena(size_t worker);
  void BuildModel(size_t worker, const E3DPolygonModel& model, const ModelAppearance& appearance);
  void BuildPrimitive(Arena& arena, const PrimitiveInput& input,
                      const ModelAppearance& appearance) const;
  void Publish(Arena& arena);

  void DrainJobs(size_t worker);
  std::optional<E3DRenderJob> WaitForJob();

  OXN_RENDER_CONTEXT& context_;
  WorkerPool& workers_;
  const size_t heap_size_;
  std::array<Buffer, kBufferCount> buffers_;
  size_t current_ = 0;

  bool in_batch_ = false;
  bool asynchronous_ = false;
  uint32_t batch_exclusions_ = 0;

  std::mutex mutex_;  // Guards the lists, and what follows.
  std::condition_variable jobs_changed_;
  std::deque<E3DRenderJob> jobs_;
  bool more_jobs_to_come_ = false;
};

}  // namespace pimora
