/*
 * Turns models and single primitives into lists for drawing and ray tracing, in one of two
 * buffers. Outside an asynchronous batch AddModel() transforms and builds at once on the calling
 * thread; inside one it queues a job for DrainJobs() on the pool's workers. Either way
 * BuildModel() fills an arena's own lists and Publish() appends them to the selected buffer. The
 * arenas own what the primitives borrow, so Flush() empties both together. EndBatch() has to come
 * before the lists are read, because workers append to them until then.
 */
#include "3d/render/scene_builder.h"

#include <new>
#include <utility>

#include "3d/joint/model_joint.h"
#include "3d/model/polygon_model.h"
#include "3d/render/worker_pool.h"
#include "base/diagnostics/trace.h"
#include "base/thread/thread.h"

namespace pimora {
namespace {

// Both sizes come from scripts, and both only save growing later.
constexpr size_t kLargestHeapRegion = size_t{1} << 26;
constexpr size_t kLargestListReserve = size_t{1} << 20;

// Lets an empty list start at 16 entries; a full one of 100 goes to 100 + 50 + 16 = 166.
constexpr size_t kLeastListGrowth = 16;

void AppendEntries(E3DPolygonEntryList& list, const E3DPolygonEntryList& entries) {
  for (OXN_PRIMITIVE* entry : entries) {
    if (list.size() == list.capacity()) {
      list.reserve(list.size() + list.capacity() / 2 + kLeastListGrowth);
      zamDebugTrace("E3DRenderPolygon : polygon entry list size was expanded in %d\n",
                    static_cast<int>(list.capacity()));
    }
    list.push_back(entry);
  }
}

// The two flags act apart: a primitive barred from rays can still cast a shadow, and one with both
// flags goes into no list here.
void FileForRays(PolygonLists& lists, const TracePrimitive& traced) {
  if ((traced.placement & kPlacementNoShadow) == 0)
    lists.shadow_casters.push_back(traced.primitive);
  if ((traced.placement & kPlacementNoRays) != 0) return;
  const bool is_backdrop = traced.primitive->Has(kShadingBackdrop);
  (is_backdrop ? lists.backdrop : lists.bounce_targets).push_back(traced.primitive);
}

}  // namespace

void PolygonLists::Append(const PolygonLists& other) {
  AppendEntries(drawable, other.drawable);
  AppendEntries(shadow_casters, other.shadow_casters);
  AppendEntries(bounce_targets, other.bounce_targets);
  AppendEntries(backdrop, other.backdrop);
}

void PolygonLists::Clear() {
  drawable.clear();
  shadow_casters.clear();
  bounce_targets.clear();
  backdrop.clear();
}

// Polygons that share a surface share one copy. The deque matters because emplace_back() leaves
// its elements where they are, so pointers already given out stay valid.
const E3DSurfaceAttribute* SceneBuilder::Arena::Keep(const E3DSurfaceAttribute* surface) {
  if (surface == nullptr) return nullptr;
  const E3DSurfaceAttribute*& copy = surface_copies[surface];
  if (copy == nullptr) copy = &surfaces.emplace_back(*surface);
  return copy;
}

void SceneBuilder::Arena::Keep(const ImageRef& image) {
  if (images.empty() || images.back() != image) images.push_back(image);
}

// The heap itself stays for reuse. surface_copies and built go stale here, and OpenArena() empties
// them before the next build.
void SceneBuilder::Arena::Clear() {
  if (heap) zamStackHeapFree(heap.get());
  surfaces.clear();
  images.clear();
}

SceneBuilder::SceneBuilder(OXN_RENDER_CONTEXT& context, WorkerPool& workers, size_t heap_size,
                           size_t list_capacity)
    : context_(context), workers_(workers), heap_size_(std::min(heap_size, kLargestHeapRegion)) {
  for (Buffer& buffer : buffers_) {
    buffer.lists.drawable.reserve(std::min(list_capacity, kLargestListReserve));
    buffer.arenas = std::vector<Arena>(workers.size());
  }
}

SceneBuilder::~SceneBuilder() {
  {
    const std::scoped_lock lock(mutex_);
    jobs_.clear();
  }
  try {
    EndBatch();
  } catch (const std::exception&) {
    // A worker failed on a scene that nobody will see.
  }
}

void SceneBuilder::SelectBuffer(size_t index) {
  // Workers read current_ while they build, so they must be done before it changes.
  EndBatch();
  if (index < kBufferCount) current_ = index;
}

void SceneBuilder::Flush() {
  if (asynchronous_) {  // The workers are writing to the arenas.
    // EndBatch() zeroes the exclusions, so they are saved for the new batch. It also clears
    // asynchronous_, which lets the inner Flush() go past this branch.
    const uint32_t exclusions = batch_exclusions_;
    EndBatch();
    Flush();
    return BeginBatch(true, exclusions);
  }
  Buffer& buffer = buffers_[current_];
  const PolygonLists& lists = buffer.lists;
  // The trace scene is rebuilt empty before the arenas give up the primitives it was built from.
  if (!lists.shadow_casters.empty() || !lists.bounce_targets.empty() || !lists.backdrop.empty()) {
    context_.BuildTraceScene(OpenArena(0).heap.get(), {}, {}, {}).Ignore();
  }
  buffer.lists.Clear();
  for (Arena& arena : buffer.arenas) arena.Clear();
}

ZAMError SceneBuilder::BuildTraceScene() {
  const PolygonLists& lists = GetLists();
  return context_.BuildTraceScene(OpenArena(0).heap.get(), lists.shadow_casters,
                                  lists.bounce_targets, lists.backdrop);
}

void SceneBuilder::AddModel(E3DModelJoint& joint, E3DPolygonModel& model,
                            ModelAppearance appearance) {
  appearance.excluded_shading |= batch_exclusions_;
  if (!asynchronous_) {
    joint.TransformModel(model);
    return BuildModel(0, model, appearance);
  }
  const std::scoped_lock lock(mutex_);
  // The transform is copied now, so the joint may change before a worker gets to the job.
  jobs_.push_back(
      {joint.GetSingleWorldMatrix(), joint.GetSingleWorldPosition(), &model, appearance});
  jobs_changed_.notify_one();
}

// Can be called within an asynchronous batch by the thread that runs it: arena 0 belongs to worker
// 0, which works only inside EndBatch().
void SceneBuilder::AddPrimitive(PrimitiveInput primitive, const ModelAppearance& appearance) {
  Arena& arena = OpenArena(0);
  std::visit([&](auto& input) { input.surface = arena.Keep(input.surface); }, primitive);
  if (const auto* quad = std::get_if<ImageQuadInput>(&primitive)) {
    arena.Keep(ImageRef::Share(const_cast<PIXImageBuffer*>(quad->image)));
  }
  BuildPrimitive(arena, primitive, appearance);
  Publish(arena);
}

SceneBuilder::Arena& SceneBuilder::OpenArena(size_t worker) {
  Arena& arena = buffers_[current_].arenas[worker];
  if (!arena.heap) arena.heap.reset(zamStackHeapCreate(heap_size_, heap_size_));
  if (!arena.heap) throw std::bad_alloc();
  // Copies are shared within one model only, since a source surface may change, or its address be
  // used again, before the next.
  arena.surface_copies.clear();
  arena.built.Clear();
  return arena;
}

void SceneBuilder::BuildModel(size_t worker, const E3DPolygonModel& model,
                              const ModelAppearance& appearance) {
  Arena& arena = OpenArena(worker);
  const ModelArrays arrays = model.TransformedArrays();
  for (const ModelPrimitive& primitive : model.GetPrimitives()) {
    const E3DSurfaceAttribute* surface = primitive.surface;
    // One shared flag is enough to skip: flags 6 with exclusions 4 give 4. A primitive without a
    // surface is never skipped here.
    if (surface && (surface->nShadingFlags & appearance.excluded_shading) != 0) continue;
    if (const auto* sprite = std::get_if<ModelSprite>(&primitive.shape)) arena.Keep(sprite->image);
    if (const auto input = ViewPrimitive(primitive, arrays, arena.Keep(surface))) {
      BuildPrimitive(arena, *input, appearance);
    }
  }
  Publish(arena);
}

void SceneBuilder::BuildPrimitive(Arena& arena, const PrimitiveInput& input,
                                  const ModelAppearance& appearance) const {
  const OXN_RENDER_CONTEXT& context = context_;  // Other workers are using it too.
  ZAMStackHeap* heap = arena.heap.get();

  OXN_PRIMITIVE* primitive = nullptr;
  if (appearance.traced) {
    const TracePrimitive traced = context.CreateTracePrimitive(heap, input);
    primitive = traced.primitive;
    // Filed before ProcessPrimitive(), so a primitive for which that returns null can still meet
    // rays although it is not drawn.
    if (primitive != nullptr) FileForRays(arena.built, traced);
  } else {
    primitive = context.CreatePrimitive(heap, input);
  }
  if (primitive != nullptr) primitive = context.ProcessPrimitive(heap, primitive);
  if (primitive == nullptr) return;

  if (appearance.colors || appearance.transparency != 0) {
    const E3DColorPair* colors = appearance.colors ? &*appearance.colors : nullptr;
    context.ModulatePrimitive(*primitive, colors, appearance.transparency);
  }
  arena.built.drawable.push_back(primitive);
}

void SceneBuilder::Publish(Arena& arena) {
  const std::scoped_lock lock(mutex_);
  GetLists().Append(arena.built);
}

void SceneBuilder::BeginBatch(bool asynchronous, uint32_t excluded_shading) {
  if (std::exchange(in_batch_, true)) return;
  batch_exclusions_ = excluded_shading;
  const size_t engaged = std::min<size_t>(zamGetProcessorCount(), workers_.size());
  if (!asynchronous || engaged < 2) return;

  asynchronous_ = true;
  // Has to be set before the workers start, or they would find no jobs and leave at once.
  more_jobs_to_come_ = true;
  workers_.Start(engaged, [this](size_t worker) { DrainJobs(worker); });
}

void SceneBuilder::EndBatch() {
  in_batch_ = false;
  batch_exclusions_ = 0;
  if (!std::exchange(asynchronous_, false)) return;
  {
    const std::scoped_lock lock(mutex_);
    // Changed under the lock, so a worker between its test and its sleep can't miss the
    // notification below.
    more_jobs_to_come_ = false;
  }
  jobs_changed_.notify_all();
  workers_.Finish();
}

void SceneBuilder::DrainJobs(size_t worker) {
  while (const std::optional<E3DRenderJob> job = WaitForJob()) {
    E3DPolygonModel* model = job->model.get();
    if (model == nullptr) continue;
    // Two joints may show one model, which has only one set of transformed arrays.
    const std::scoped_lock lock(model->GetLock());
    // The lock is held through BuildModel() too, because that reads the arrays written here.
    model->Transform(job->matrix, job->position);
    BuildModel(worker, *model, job->appearance);
  }
}

std::optional<SceneBuilder::E3DRenderJob> SceneBuilder::WaitForJob() {
  std::unique_lock lock(mutex_);
  // Jobs left in the queue when the batch ends are still handed out; nullopt comes only once it is
  // empty.
  jobs_changed_.wait(lock, [&] { return !jobs_.empty() || !more_jobs_to_come_; });
  if (jobs_.empty()) return std::nullopt;
  E3DRenderJob job = std::move(jobs_.front());
  jobs_.pop_front();
  return job;
}

}  // namespace pimora
