// The script's RenderSprite: a 3D scene among the children of a Sprite, drawn into that sprite's
// image and depth buffer.
//
// A script either attaches a root joint, whose tree is then animated and gathered again whenever it
// changes, or fills the polygon list by hand. The camera sits on a curve with two keys; both are
// the same unless a move has been set up.
//
// Used under the tree lock, as sprites and joints are.
#pragma once

#include <optional>
#include <vector>

#include "3d/joint/view_angle_curve.h"
#include "3d/render/render_sprite.h"
#include "script/object/values/reference.h"

namespace pimora {

class RTMModelJoint;
class RTMSprite;

class RTMRenderSprite : public RTMObject, public E3DRenderSprite {
  ZAM_CLASS(RTMRenderSprite, RTMObject, E3DRenderSprite, E3DRenderPolygon, ESprite);
  using RTMObject::IsKindOf;

  static constexpr std::u16string_view kTypeName = u"RenderSprite";

  using ViewKey = E3DViewAngleCurve::Key;

  struct Setup {
    int32_t priority = 0;
    uint32_t heap_size = 0;
    uint32_t list_capacity = 0;
    uint32_t thread_mode = 0;
    std::optional<Rect> clip = std::nullopt;
  };

  RTMRenderSprite();
  ~RTMRenderSprite() override;

  // Aims the renderer at the parent's image and becomes its child. The lights must be set again.
  ZAMError InitializeOn(RTMSprite& parent, const Setup& setup);
  // Also leaves the parent, and lets go of the lights and the root joint.
  ZAMError Release() override;

  // Both are zamErrGeneral until the sprite has been initialised.
  ZAMError SetZClipRange(float near_z, float far_z);
  ZAMError SetLightEntries(std::vector<E3DLightEntry> lights);

  // ---- The camera.

  void SetViewPoint(const ViewKey& view);
  void SetEndOfViewCurve(const ViewKey& view, uint32_t curve_mode);
  void SetViewOnCurve(double progress) { curve_.Apply(GetCamera(), progress, curve_mode_); }

  void BeginViewAnimation(uint32_t duration);
  bool IsViewAnimation() const { return duration_ != 0; }
  void FlushViewAnimation();

  // ---- The scene.

  virtual void SetRootJoint(RTMModelJoint* joint);
  virtual ZAMError UpdateRendering();
  // Of the camera and of all joints.
  bool IsActivation() const;
  void FlushActivation();

  // ---- As a sprite.

  void Draw(OXN_RENDER_CONTEXT& target) override;
  void AdvanceTime(uint32_t milliseconds) override;

  // ---- As a script value.

  std::u16string_view GetTypeName() const override { return kTypeName; }

  ValuePtr Duplicate() override { return std::make_unique<RTMRenderSprite>(); }
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;
  ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) override;
  ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) override;
  ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                   RTMObject& other) override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  void PrepareSave() override;
  RTMObject* GetSavedMember(int32_t index) override;
  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError CommitAllReference(RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

  void DetachReferrers(RTMValueContext& context) override;

 private:
  enum SavedMember : int32_t { kParent, kRootJoint };

  RTMModelJoint* GetRootJoint() const;
  ZAMError JoinParent(RTMSprite& parent, const Setup& setup);
  void LeaveParent();

  void SetKey(size_t index, const ViewKey& view);
  void PlaceCamera(const ViewKey& view);
  void FinishViewAnimation();

  // In render_sprite_persistence.cpp.
  template <class Visit>
  void VisitSettings(Visit visit);
  void RestoreRenderer(RTMSprite& parent);

  RTMReference parent_source_;
  RTMReference root_joint_;

  // What a restored sprite tells its renderer again.
  Setup setup_;
  float near_z_ = 0;
  float far_z_ = 0;
  std::vector<E3DLightEntry> lights_;

  E3DViewAngleCurve curve_;
  uint32_t curve_mode_ = 0;
  uint32_t duration_ = 0;  // 0: the camera is not moving.
  uint32_t elapsed_ = 0;
};

}  // namespace pimora
