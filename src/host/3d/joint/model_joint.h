// The script's ModelJoint: a node of a 3D scene with a colour, a transparency and an activation.
//
// Scripts move a joint by writing to the structure that Position() refers to, so that structure
// holds the position and the local one only follows it. A joint may also stand for a bone of a
// PolygonModel; turning and scaling then act on the bone.
//
// A window's thread animates and draws joint trees, so they are used under the tree lock. Script
// methods get it from LockedMethod; the operations of RTMObject take it themselves. A subclass
// calls Withdraw() first thing in its destructor.
#pragma once

#include <array>
#include <optional>

#include "3d/joint/model_joint.h"
#include "host/3d/joint/joint_activation.h"
#include "script/object/types/structure.h"
#include "script/object/values/reference.h"

namespace pimora {

class E3DRenderPolygon;
class RTMReal;

class RTMModelJoint : public RTMObject, public E3DModelJoint {
  ZAM_CLASS(RTMModelJoint, RTMObject, E3DModelJoint);
  using RTMObject::IsKindOf;

  static constexpr std::u16string_view kTypeName = u"ModelJoint";

  using NewCurve = std::optional<E3DVectorArray>;

  // The bone must outlive the joint.
  explicit RTMModelJoint(E3DModelJoint* bone = nullptr);
  ~RTMModelJoint() override;

  // ---- Placement.

  RTMStructure& PositionStructure() { return position_; }
  E3DRealVector GetPosition() const;
  void SetPosition(const E3DRealVector& position);
  // Whose local matrix the script changes: the bone, or else this joint.
  E3DModelJoint& TargetJoint() { return bone_ ? *bone_ : *this; }

  // Takes over the position, the models and the shape of the tree. The source may be below this
  // joint, and is then destroyed.
  void CopyFrom(const RTMModelJoint& source);

  // ---- Appearance. It is not inherited by sub-joints.

  const JointAppearance& GetAppearance() const { return appearance_; }
  void SetColorAttribute(E3DColorPair colors) { appearance_.colors = colors; }
  void SetTransparency(int32_t transparency) { appearance_.transparency = transparency; }

  // ---- Activation.

  // From the present appearance. Without colours only the transparency changes.
  void SetColorMorphing(std::optional<E3DColorPair> colors, int32_t transparency);
  // A missing curve holds the present position, no rotation or no scaling.
  void SetBezierCurve(NewCurve positions, NewCurve angles, NewCurve scales);
  // A duration of 0 stops this joint where it is, and flushes those below it.
  void BeginActivation(int32_t duration, int32_t loop_mode);

  // These four take in the whole tree below: each joint in turn before its sub-joints.
  void FlushActivation();
  bool IsActivation() const;
  // Whether anything changed.
  bool AdvanceActivation(uint32_t milliseconds);
  ZAMError AddToRenderer(E3DRenderPolygon& renderer);

  // ---- As a joint.

  std::unique_ptr<E3DModelJoint> CreateInstance() const override;
  void TransformAsRoot() override;

  // ---- As a script value. Its elements are its sub-joints.

  std::u16string_view GetTypeName() const override { return kTypeName; }

  ValuePtr Duplicate() override;
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;
  ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) override;
  ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) override;
  ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                   RTMObject& other) override;

  ZAMError CheckElementIndex(int32_t& element_index, int32_t index) override;
  RTMObject* GetElement(int32_t element_index) override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  void PrepareSave() override;
  RTMObject* GetSavedMember(int32_t index) override;
  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  // Acts once after each Load, so whoever needs the joint early may call it ahead of its owner.
  ZAMError CommitAllReference(RTMValueContext& context) final;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

 protected:
  // For PrepareMember. Sub-joints count up from 0, and a subclass's members down from here.
  static constexpr int32_t kPositionMember = -2;
  static constexpr int32_t kFirstSubclassMember = -3;

  // Afterwards no window's thread can reach this joint or one that was below it.
  void Withdraw();
  // Null when they would change nothing.
  const E3DColorPair* EffectiveColors() const;
  // What CommitAllReference does.
  virtual ZAMError RestoreLinks(RTMValueContext& context);

  // The share of one joint in AdvanceActivation(): whether it changed.
  virtual bool AdvanceThisJoint(uint32_t milliseconds);
  // What AddToRenderer() adds for a joint once its sub-joints are in.
  virtual ZAMError AddAfterSubJoints(E3DRenderPolygon& renderer);

 private:
  void FlushOwnActivation();
  bool AdvanceOwnActivation(uint32_t milliseconds);
  ZAMError AddAlone(E3DRenderPolygon& renderer, E3DModelJoint& joint) const;
  void TakePose(const JointPose& pose);

  // In model_joint_persistence.cpp.
  ZAMError SaveModels(ZAMFileObject& file, RTMValueContext& context);
  ZAMError LoadModels(ZAMFileObject& file, RTMValueContext& context);
  ZAMError SaveSubJoints(ZAMFileObject& file, RTMValueContext& context);
  ZAMError LoadSubJoints(ZAMFileObject& file, RTMValueContext& context);

  E3DModelJoint* const bone_;
  RTMStructure position_;
  std::array<RTMReal*, 3> coordinates_ = {};  // The members of the structure.
  JointAppearance appearance_ = {.colors = kNeutralColors};
  JointActivation activation_;

  // From Load to CommitAllReference.
  bool awaits_commit_ = false;
  std::vector<std::unique_ptr<RTMReference>> loaded_models_;
};

}  // namespace pimora
