/*
 * Owns the context, worker pool, scene builder and painter behind the renderer and puts the calls
 * to them in order. Joints are transformed to camera space and handed to the scene builder, which
 * fills the current list. SetContextView() then sets the camera and sorts that list, and
 * RenderFrame() has the painter draw it, through RenderPart() on the workers unless the frame is
 * traced. Setting a target, sorting and drawing each end an open batch first, since it may still
 * occupy the workers.
 */
#include "3d/render/render_polygon.h"

#include <vector>

#include "3d/render/frame_painter.h"
#include "3d/render/scene_builder.h"
#include "3d/render/worker_pool.h"
#include "base/thread/thread.h"

namespace pimora {
namespace {

constexpr uint32_t kRenderRays = kRenderShadows | kRenderReflection | kRenderRefraction;

std::unique_ptr<WorkerPool> CreateWorkers(uint32_t thread_mode) {
  const uint32_t processors = zamGetProcessorCount();
  // The two fixed modes are numbers of threads themselves, so the mode is passed on as the count.
  const bool fixed = thread_mode == kRenderOnOneThread || thread_mode == kRenderOnTwoThreads;
  return std::make_unique<WorkerPool>(fixed ? thread_mode : processors, processors);
}

std::optional<E3DColorPair> CopyOf(const E3DColorPair* colors) {
  return colors != nullptr ? std::optional(*colors) : std::nullopt;
}

}  // namespace

// Defined here because the header only forward-declares classes that its unique_ptr members
// delete.
E3DRenderPolygon::E3DRenderPolygon() = default;
E3DRenderPolygon::~E3DRenderPolygon() = default;

ZAMError E3DRenderPolygon::Initialize(PIXImageBuffer* image, const Rect* clip,
                                      PIXImageBuffer* z_buffer, const E3DVector* projection,
                                      uint32_t heap_size, uint32_t list_capacity,
                                      uint32_t thread_mode) {
  // Everything is built in locals first: if a constructor throws, the members stay empty together.
  // The references the parts hold to each other survive the moves, which hand over ownership and
  // leave the objects where they are.
  if (!context_) {
    auto context = CreateRenderContext();
    auto workers = CreateWorkers(thread_mode);
    auto scene = std::make_unique<SceneBuilder>(*context, *workers, heap_size, list_capacity);
    painter_ = std::make_unique<FramePainter>(*this, *workers);
    scene_ = std::move(scene);
    workers_ = std::move(workers);
    context_ = std::move(context);
  }
  return SetTarget(image, clip, z_buffer, projection);
}

ZAMError E3DRenderPolygon::Release() {
  // Users go before what they use: the painter and the scene builder refer to the workers, and the
  // builder to the context.
  painter_.reset();
  scene_.reset();
  workers_.reset();
  context_.reset();
  image_ = nullptr;
  z_buffer_ = nullptr;
  return zamErrSuccess;
}

ZAMError E3DRenderPolygon::SetTarget(PIXImageBuffer* image, const Rect* clip,
                                     PIXImageBuffer* z_buffer, const E3DVector* projection) {
  if ((image == nullptr && clip == nullptr) || projection == nullptr) return zamErrInvalidParam;
  if (!context_) return zamErrGeneral;
  scene_->EndBatch();
  const RenderView view = {projection->x, projection->y, projection->z};
  const ZAMError result = context_->SetTarget(image, clip, z_buffer, &view);
  image_ = ImageRef::Share(image);
  z_buffer_ = ImageRef::Share(z_buffer);
  return result;
}

// Points are transformed and moved by the camera's position, directions only transformed; lights
// of other kinds come back unchanged. A directional light's frame is copied into `frame` and the
// result points at it, so `frame` has to outlive the result.
E3DLightEntry E3DRenderPolygon::ToCameraSpace(E3DLightEntry light, E3DLightFrame& frame) const {
  const E3DMatrix& matrix = camera_.GetSingleWorldMatrix();
  const auto place = [&](E3DVector& point) {
    point = matrix * point + camera_.GetSingleWorldPosition();
  };
  if (light.Kind() == kLightPoint) place(light.vector);
  if (light.Kind() != kLightDirectional) return light;

  matrix.Transform(light.vector);
  // Afterwards the flag and the pointer agree: both set, or neither.
  if ((light.type & kLightHasFrame) == 0 || light.frame == nullptr) {
    light.type &= ~kLightHasFrame;
    light.frame = nullptr;
    return light;
  }
  frame = *light.frame;
  place(frame.origin);
  place(frame.image_origin);
  for (E3DVector* axis : {&frame.axis, &frame.u_axis, &frame.v_axis}) matrix.Transform(*axis);
  light.frame = &frame;
  return light;
}

ZAMError E3DRenderPolygon::SetLights(std::span<const E3DLightEntry> lights) {
  if (!context_) return zamErrGeneral;
  std::vector<E3DLightEntry> entries(lights.size());
  // Sized once and not grown, because the entries point into it.
  std::vector<E3DLightFrame> frames(lights.size());
  for (size_t i = 0; i < lights.size(); ++i) entries[i] = ToCameraSpace(lights[i], frames[i]);
  context_->SetLightEntries(entries);
  return zamErrSuccess;
}

void E3DRenderPolygon::SetViewParameters(const ViewBlock* block) {
  view_block_ = block != nullptr ? std::optional(*block) : std::nullopt;
}

void E3DRenderPolygon::SelectBuffer(size_t index) {
  if (scene_) scene_->SelectBuffer(index);
}

ZAMError E3DRenderPolygon::FlushAllPolygon() {
  if (scene_) scene_->Flush();
  return zamErrSuccess;
}

// A parent goes before its sub-joints, and each joint's sub-joints in their order. The walk keeps
// a stack of its own, since scripts can make trees of any depth.
ZAMError E3DRenderPolygon::AddModel(E3DModelJoint& joint, const E3DColorPair* colors,
                                    uint32_t transparency, bool recurse,
                                    uint32_t excluded_shading) {
  if (!context_) return zamErrGeneral;
  const bool traced = tracing_ && (context_->GetRenderFlags() & kRenderRays) != 0;
  const ModelAppearance appearance = {CopyOf(colors), transparency, excluded_shading, traced};

  std::vector<E3DModelJoint*> pending = {&joint};
  while (!pending.empty()) {
    E3DModelJoint& next = *pending.back();
    pending.pop_back();
    AddJointModels(next, appearance);
    if (!recurse) break;
    const auto sub_joints = next.GetSubJoints();
    // Pushed last to first, so the first sub-joint is on top. With sub-joints A and B, A and all
    // below it are done before B.
    for (auto sub_joint = sub_joints.rbegin(); sub_joint != sub_joints.rend(); ++sub_joint) {
      pending.push_back(sub_joint->get());
    }
  }
  return zamErrSuccess;
}

void E3DRenderPolygon::AddJointModels(E3DModelJoint& joint, const ModelAppearance& appearance) {
  joint.TransformAsRoot();
  // A root hangs from the camera, which brings the whole tree to camera space. Otherwise the
  // parent's result is used, so the parent must have been through here already.
  joint.TransformByParent(joint.GetParentJoint() ? *joint.GetParentJoint() : camera_);
  for (const ModelLink& link : joint.GetModels()) {
    if (E3DPolygonModel* model = link.get()) scene_->AddModel(joint, *model, appearance);
  }
}

ZAMError E3DRenderPolygon::AddPrimitive(const PrimitiveInput& primitive, const E3DColorPair* colors,
                                        uint32_t transparency) {
  if (!context_) return zamErrGeneral;
  scene_->AddPrimitive(primitive, {CopyOf(colors), transparency});
  return zamErrSuccess;
}

ZAMError E3DRenderPolygon::BeginRendering(bool asynchronous, uint32_t excluded_shading) {
  if (scene_) scene_->BeginBatch(asynchronous, excluded_shading);
  return zamErrSuccess;
}

ZAMError E3DRenderPolygon::EndRendering() {
  if (scene_) scene_->EndBatch();
  return zamErrSuccess;
}

ZAMError E3DRenderPolygon::SetContextView() {
  if (!context_) return zamErrSuccess;
  // The list must be complete and the workers free, as the sort runs on them too.
  RETURN_IF_ERROR(EndRendering());
  const E3DMatrix view(camera_.local_matrix);
  context_->SetCamera(&view, view_block_ ? &*view_block_ : nullptr);
  const SortThreads threads = {workers_->size(), [this](const WorkerPool::Task& task) {
                                 workers_->Run(workers_->size(), task);
                               }};
  context_->SortPrimitives(scene_->GetLists().drawable, sorting_flags_, threads);
  // Kernels that cannot trace still draw the list.
  if (tracing_) scene_->BuildTraceScene().Ignore();
  return zamErrSuccess;
}

OXN_RENDER_CONTEXT::PrimitiveList E3DRenderPolygon::GetPolygons() const {
  if (!scene_) return {};
  return scene_->GetLists().drawable;
}

ZAMError E3DRenderPolygon::RenderFrame(OXN_RENDER_CONTEXT* context, bool traced,
                                       int32_t band_height) {
  if (!context_) return SuccessIf(context != nullptr);  // There are no polygons either.
  const OXN_RENDER_CONTEXT& target = context != nullptr ? *context : *context_;
  // An empty clip must not reach Rasterize(), which divides by its width.
  if (target.GetClip().IsEmpty()) return zamErrGeneral;

  RETURN_IF_ERROR(EndRendering());  // The workers can do only one thing at a time.
  if (traced) {
    painter_->Trace(target);
  } else {
    painter_->Rasterize(target, band_height);
  }
  return zamErrSuccess;
}

void E3DRenderPolygon::RenderPart(OXN_RENDER_CONTEXT& context, size_t /*part*/) {
  // Each call goes through the whole list in its sorted order; the clip of the context confines
  // what is drawn. Null entries and primitives that cannot be prepared are skipped.
  for (const OXN_PRIMITIVE* primitive : GetPolygons()) {
    if (primitive != nullptr && context.PreparePrimitive(*primitive).Succeeded()) {
      context.DrawPrimitive().Ignore();
    }
  }
}

int32_t E3DRenderPolygon::GetWorkerIndex() const {
  return workers_ && workers_->size() > 1 ? workers_->CurrentIndex() : 0;
}

OXN_RENDER_CONTEXT* E3DRenderPolygon::GetWorkerContext() const {
  const int32_t index = GetWorkerIndex();
  // With one worker, or on a thread outside the pool, this is the renderer's own context and not
  // one of the painter's.
  if (!workers_ || workers_->size() == 1 || index < 0) return context_.get();
  return &painter_->GetContext(static_cast<size_t>(index));
}

ZAMError E3DRenderPolygon::WaitWorkers(int32_t milliseconds) {
  // Without other workers there is nothing to wait for, whatever the time limit.
  const bool alone = !workers_ || workers_->size() == 1;
  return alone || workers_->WaitUntilPassed(milliseconds) ? zamErrSuccess : zamErrTimeout;
}

ZAMError E3DRenderPolygon::StopRendering() {
  if (!context_) return zamErrGeneral;
  // A traced frame runs on the painter's contexts, so these are stopped along with the renderer's
  // own, whose result is returned.
  painter_->AbortTrace();
  return context_->AbortTrace();
}

}  // namespace pimora
