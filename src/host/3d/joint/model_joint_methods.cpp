// What scripts can call on a ModelJoint.
#include "host/3d/color_layout.h"
#include "host/3d/joint/model_joint.h"
#include "host/3d/model/polygon_model.h"
#include "host/graphics/locked_method.h"

namespace pimora {
namespace {

// ---- Placement.

ZAMError Position(RTMModelJoint& joint, MethodCall& call) {
  // Hands out the structure itself, not a copy, so a script's writes to its members move the
  // joint. No joint tree is walked or changed, and it is registered without the tree lock.
  return call.ReturnReference(&joint.PositionStructure());
}

// Resets rotation and scaling only; the position is kept apart from the matrix. For a joint that
// stands for a bone, the bone's matrix is reset.
ZAMError InitializeMatrix(RTMModelJoint& joint, MethodCall& call) {
  joint.TargetJoint().local_matrix = {};
  return call.Return();
}

// The axis is a template argument, so one body serves three script methods. On a joint without a
// bone, the next pose of a running curve discards the turn, as TakePose() rebuilds the matrix.
template <void (E3DModelJoint::*kRotate)(double)>
ZAMError Revolve(RTMModelJoint& joint, MethodCall& call, double degrees) {
  (joint.TargetJoint().*kRotate)(degrees);
  return call.Return();
}

ZAMError RevolveByAngleOn(RTMModelJoint& joint, MethodCall& call, float x, float y, float z) {
  joint.TargetJoint().local_matrix.TurnToDirection({x, y, z});
  return call.Return();
}

ZAMError MagnifyByVector(RTMModelJoint& joint, MethodCall& call, float x, float y, float z) {
  joint.TargetJoint().local_matrix.ScaleColumns({x, y, z});
  return call.Return();
}

// ---- The tree.

ZAMError AddModelRef(RTMModelJoint& joint, MethodCall& call, RTMPolygonModel* model) {
  joint.AddModel(model);
  return call.Return();
}

ZAMError ClearModelRef(RTMModelJoint& joint, MethodCall& call) {
  joint.ClearModels();
  return call.Return();
}

// Links a copy, so later changes to the pattern do not reach the tree. The copy is finished before
// it is linked, so a joint can be added to itself without forming a cycle. Duplicate() takes the
// tree lock while LockedMethod holds it, so that lock has to be re-entrant.
ZAMError AddSubJoint(RTMModelJoint& joint, MethodCall& call, RTMModelJoint* pattern) {
  // Every class of joint duplicates as itself.
  ValuePtr copy = pattern ? pattern->Duplicate() : std::make_unique<RTMModelJoint>();
  joint.AddSubJoint(std::unique_ptr<RTMModelJoint>(static_cast<RTMModelJoint*>(copy.release())));
  // The index of the new sub-joint, which went in last: the third one gives 2.
  return call.Return(joint.GetSubJoints().size() - 1);
}

ZAMError GetLength(RTMModelJoint& joint, MethodCall& call) {
  return call.Return(joint.GetSubJoints().size());
}

ZAMError RemoveSubJoint(RTMModelJoint& joint, MethodCall& call, int32_t index) {
  // A negative index is ignored before the cast, which would turn -1 into the largest size_t.
  if (index >= 0) joint.RemoveSubJoint(static_cast<size_t>(index));
  return call.Return();
}

ZAMError RemoveAllSubJoint(RTMModelJoint& joint, MethodCall& call) {
  joint.RemoveAllSubJoints();
  return call.Return();
}

// ---- Appearance.

ZAMError GetColorAttribute(RTMModelJoint& joint, MethodCall& call) {
  return ReturnStructure(call, joint.GetAppearance().colors);
}

ZAMError GetTransparency(RTMModelJoint& joint, MethodCall& call) {
  return call.Return(joint.GetAppearance().transparency);
}

ZAMError SetColorAttribute(RTMModelJoint& joint, MethodCall& call) {
  // A missing argument, or one that is not a colour structure, resets the joint to neutral
  // colours. While a morph runs, its next step overwrites what is set here.
  joint.SetColorAttribute(ColorArgument(call, 1).value_or(kNeutralColors));
  return call.Return();
}

ZAMError SetTransparency(RTMModelJoint& joint, MethodCall& call, int32_t transparency) {
  joint.SetTransparency(transparency);
  return call.Return();
}

// ---- Activation.

ZAMError SetColorMorphing(RTMModelJoint& joint, MethodCall& call) {
  // Preset to the present value, so a call that leaves the transparency out changes only the
  // colours. A failed read returns before anything is armed.
  int32_t transparency = joint.GetAppearance().transparency;
  RETURN_IF_ERROR(call.Read(2, transparency));
  joint.SetColorMorphing(ColorArgument(call, 1), transparency);
  return call.Return();
}

// Nothing unless the argument is an Array of Vectors only.
RTMModelJoint::NewCurve CurveArgument(const MethodCall& call, size_t index) {
  const auto* array = As<RTMArray>(call.Value(index));
  // Nothing makes SetBezierCurve() hold a constant value. An empty array is different: it gives an
  // empty curve.
  if (!array) return std::nullopt;

  E3DVectorArray curve;
  for (RTMObject* element : array->Elements()) {
    RTMObject* const value = FinalValue(element);
    // One unsuitable element rejects the whole curve. Skipping it would shift the later control
    // points into other segments.
    if (!value) return std::nullopt;
    const auto* point = CastTo<RTMStructure>(value->CastByTypeName(ScriptLayout<E3DVector>::kName));
    if (!point) return std::nullopt;
    curve.push_back(ReadStructure<E3DVector>(point));
  }
  return curve;
}

ZAMError SetBezierCurve(RTMModelJoint& joint, MethodCall& call) {
  // Each curve is judged by itself, so a bad array of angles does not discard the positions.
  joint.SetBezierCurve(CurveArgument(call, 1), CurveArgument(call, 2), CurveArgument(call, 3));
  return call.Return();
}

ZAMError BeginActivation(RTMModelJoint& joint, MethodCall& call, int32_t duration,
                         int32_t loop_mode) {
  joint.BeginActivation(duration, loop_mode);
  return call.Return();
}

ZAMError FlushActivation(RTMModelJoint& joint, MethodCall& call) {
  joint.FlushActivation();
  return call.Return();
}

ZAMError IsActivation(RTMModelJoint& joint, MethodCall& call) {
  return call.Return(joint.IsActivation());
}

// The counts include the joint itself: 1 means no further argument, and ColorArgument(call, 1)
// reads the first one after the joint. Where two counts are given, they are the least and the
// most. Methods that use the tree or the activation go through LockedMethod, because a window's
// thread may be animating or drawing the same joints.
MethodTable MakeMethods() {
  return MethodTable(
      {
          Method<Position>(u"Position", 1),
          LockedMethod<InitializeMatrix>(u"InitializeMatrix", 1),
          LockedMethod<Revolve<&E3DModelJoint::RotateX>>(u"RevolveOnX", 2),
          LockedMethod<Revolve<&E3DModelJoint::RotateY>>(u"RevolveOnY", 2),
          LockedMethod<Revolve<&E3DModelJoint::RotateZ>>(u"RevolveOnZ", 2),
          LockedMethod<RevolveByAngleOn>(u"RevolveByAngleOn", 4),
          LockedMethod<MagnifyByVector>(u"MagnifyByVector", 4),
          LockedMethod<AddModelRef>(u"AddModelRef", 2),
          LockedMethod<ClearModelRef>(u"ClearModelRef", 1),
          LockedMethod<AddSubJoint>(u"AddSubJoint", 1, 2),
          LockedMethod<GetLength>(u"GetLength", 1),
          LockedMethod<RemoveSubJoint>(u"RemoveSubJoint", 2),
          LockedMethod<RemoveAllSubJoint>(u"RemoveAllSubJoint", 1),
          LockedMethod<GetColorAttribute>(u"GetColorAttribute", 1),
          LockedMethod<GetTransparency>(u"GetTransparency", 1),
          LockedMethod<SetColorAttribute>(u"SetColorAttribute", 1, 2),
          LockedMethod<SetTransparency>(u"SetTransparency", 2),
          LockedMethod<SetColorMorphing>(u"SetColorMorphing", 1, 3),
          LockedMethod<SetBezierCurve>(u"SetBezierCurve", 1, 4),
          LockedMethod<BeginActivation>(u"BeginActivation", 2, 3),
          LockedMethod<FlushActivation>(u"FlushActivation", 1),
          LockedMethod<IsActivation>(u"IsActivation", 1),
      },
      {.unknown_name = u"ModelJoint の定義されていないメンバ関数を呼び出そうとしました。",
       .bad_index = u"ModelJoint の定義されていないメンバ関数を呼び出しています。"});
}

}  // namespace

const MethodTable& RTMModelJoint::Methods() {
  // Built on the first call and then shared by all joints. The language guarantees a single
  // initialization even if several threads arrive at once.
  static const MethodTable table = MakeMethods();
  return table;
}

}  // namespace pimora
