// A render sprite's life, camera and scene.
#include "host/3d/render/render_sprite.h"

#include "host/3d/joint/model_joint.h"
#include "host/3d/render/fault_guard.h"
#include "host/graphics/sprite/sprite.h"
#include "script/object/runtime/nesting.h"
#include "sprite/core/tree_lock.h"

namespace pimora {
namespace {

constexpr ZAMError kNoSuchOperator = u"RenderSprite への定義されていない演算子です。";
constexpr float kInitialNearZ = 1;
constexpr float kInitialFarZ = 0x1p32F;

}  // namespace

RTMRenderSprite::RTMRenderSprite() {
  for (size_t index = 0; index < 2; ++index) SetKey(index, {.target = {}});
}

RTMRenderSprite::~RTMRenderSprite() { RTMRenderSprite::Release().Ignore(); }

ZAMError RTMRenderSprite::InitializeOn(RTMSprite& parent, const Setup& setup) {
  RETURN_IF_ERROR(JoinParent(parent, setup));
  parent_source_.SetTarget(&parent);
  setup_ = setup;
  near_z_ = kInitialNearZ;
  far_z_ = kInitialFarZ;
  return zamErrSuccess;
}

ZAMError RTMRenderSprite::JoinParent(RTMSprite& parent, const Setup& setup) {
  RETURN_IF_ERROR(Initialize(parent.GetImage(), setup.clip ? &*setup.clip : nullptr,
                             parent.GetZBuffer().GetImage(), parent.GetScreenPosition(),
                             setup.heap_size, setup.list_capacity, setup.thread_mode));
  if (GetParent() != &parent) {
    parent.AddSprite(setup.priority, this);
    // Drawing nothing while saying that all went well would leave the script no clue.
    if (GetParent() != &parent) return NestingLevel::kTooDeep;
    SetVisible(true);
  } else if (GetPriority() != setup.priority) {
    SetPriority(setup.priority);
  }
  return zamErrSuccess;
}

void RTMRenderSprite::LeaveParent() {
  const ScopedTreeLock lock;
  if (!GetParent()) return;
  SetVisible(false);
  GetParent()->RemoveSprite(this).Ignore();
}

ZAMError RTMRenderSprite::Release() {
  const ScopedTreeLock lock;
  LeaveParent();
  parent_source_.SetTarget(nullptr);
  root_joint_.SetTarget(nullptr);
  lights_.clear();
  return E3DRenderSprite::Release();
}

void RTMRenderSprite::DetachReferrers(RTMValueContext& context) {
  LeaveParent();
  parent_source_.DetachReferrers(context);
  root_joint_.DetachReferrers(context);
  RTMObject::DetachReferrers(context);
}

ZAMError RTMRenderSprite::SetZClipRange(float near_z, float far_z) {
  if (!GetRenderContext()) return zamErrGeneral;
  near_z_ = near_z;
  far_z_ = far_z;
  GetRenderContext()->SetZClipRange(near_z, far_z);
  return zamErrSuccess;
}

ZAMError RTMRenderSprite::SetLightEntries(std::vector<E3DLightEntry> lights) {
  RETURN_IF_ERROR(SetLights(lights));
  lights_ = std::move(lights);
  return zamErrSuccess;
}

// The camera

void RTMRenderSprite::SetKey(size_t index, const ViewKey& view) {
  curve_.SetKey(index, view.eye, view.target, view.roll);
}

void RTMRenderSprite::PlaceCamera(const ViewKey& view) {
  E3DViewPointJoint& camera = GetCamera();
  camera.SetEye(E3DRealVector(view.eye));
  camera.SetTarget(E3DRealVector(view.target));
  camera.SetRoll(view.roll);
  camera.TransformAsRoot();
}

void RTMRenderSprite::SetViewPoint(const ViewKey& view) {
  SetKey(0, view);
  SetEndOfViewCurve(view, curve_mode_);
  PlaceCamera(view);
}

void RTMRenderSprite::SetEndOfViewCurve(const ViewKey& view, uint32_t curve_mode) {
  SetKey(1, view);
  curve_mode_ = curve_mode;
}

void RTMRenderSprite::BeginViewAnimation(uint32_t duration) {
  elapsed_ = 0;
  duration_ = duration;
  if (duration != 0) return;
  FinishViewAnimation();
  UpdateRendering().Ignore();
}

void RTMRenderSprite::FlushViewAnimation() {
  if (IsViewAnimation()) BeginViewAnimation(0);
}

// The end of this move becomes the start of the next.
void RTMRenderSprite::FinishViewAnimation() {
  duration_ = 0;
  elapsed_ = 0;
  SetViewOnCurve(1);
  const E3DViewPointJoint& camera = GetCamera();
  SetViewPoint({E3DVector(camera.GetEye()), E3DVector(camera.GetEye() + camera.GetDirection()),
                camera.GetRoll()});
}

// The scene

// A joint takes the tree lock before it ends, so the result stays good while that is held.
RTMModelJoint* RTMRenderSprite::GetRootJoint() const {
  const ReferenceLock lock;
  return CastTo<RTMModelJoint>(root_joint_.Referent());
}

void RTMRenderSprite::SetRootJoint(RTMModelJoint* joint) { root_joint_.SetTarget(joint); }

ZAMError RTMRenderSprite::UpdateRendering() {
  if (!GetRenderContext()) return zamErrGeneral;
  RETURN_IF_ERROR(FlushAllPolygon());
  if (RTMModelJoint* root = GetRootJoint()) root->AddToRenderer(*this).Ignore();
  return SetContextView();
}

bool RTMRenderSprite::IsActivation() const {
  const RTMModelJoint* const root = GetRootJoint();
  return IsViewAnimation() || (root && root->IsActivation());
}

void RTMRenderSprite::FlushActivation() {
  RTMModelJoint* const root = GetRootJoint();
  if (root) root->FlushActivation();
  if (IsViewAnimation()) {
    FlushViewAnimation();
  } else if (root) {
    UpdateRendering().Ignore();
  }
}

// As a sprite

void RTMRenderSprite::Draw(OXN_RENDER_CONTEXT& target) {
  const bool drawn = RunGuarded(this, "RTMRenderSprite::Draw 関数で例外エラーが発生しました。",
                                [&] { E3DRenderSprite::Draw(target); });
  if (!drawn) FlushAllPolygon().Ignore();
}

void RTMRenderSprite::AdvanceTime(uint32_t milliseconds) {
  RTMModelJoint* const root = GetRootJoint();
  const bool joints_changed = root && root->AdvanceActivation(milliseconds);

  const bool camera_moves = IsViewAnimation();
  if (camera_moves && uint64_t{elapsed_} + milliseconds >= duration_) {
    FinishViewAnimation();
  } else if (camera_moves) {
    elapsed_ += milliseconds;
    SetViewOnCurve(static_cast<double>(elapsed_) / duration_);
  }
  if (joints_changed || camera_moves) UpdateRendering().Ignore();
}

// As a script value

ZAMError RTMRenderSprite::Move(RTMValueContext&, ValuePtr&) {
  return u"RenderSprite への定義されていない代入操作です。";
}

ZAMError RTMRenderSprite::UnaryOperate(RTMValueContext&, UnaryOperator) { return kNoSuchOperator; }

ZAMError RTMRenderSprite::Operate(RTMValueContext&, BinaryOperator, ValuePtr&) {
  return kNoSuchOperator;
}

ZAMError RTMRenderSprite::Compare(RTMValueContext&, int32_t&, Comparison, RTMObject&) {
  return u"RenderSprite の定義されていない比較です。";
}

}  // namespace pimora
