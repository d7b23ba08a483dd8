// A joint's saved form:
//
//   u32 version, u32 size, and that many bytes of the block in VisitBlock()
//   for each curve: u32 points, and the first two thirds of its floats
//   u32 models, and a Reference to each
//   u32 objects, and the sub-joints
//
// The last third of each curve has no place of its own. Those floats follow the sub-joints as one
// more object, an Array of Reals; a reader that does not know it drops it as not being a joint.
#include "base/text/wide_string.h"
#include "host/3d/joint/model_joint.h"
#include "host/3d/model/polygon_model.h"
#include "host/graphics/script_structures.h"
#include "script/object/dump_text.h"
#include "script/object/messages.h"
#include "script/object/runtime/nesting.h"
#include "sprite/core/tree_lock.h"

namespace pimora {
namespace {

// Writes a joint and its sub-joints to a saved game and reads them back. One visitor walks the
// fixed block in both directions, so the field order is set in a single place. Loading takes two
// steps: Load fills the fields and sub-joints and keeps unresolved model references, then
// CommitAllReference turns those into linked models. Save, Load, commit and dump run under the
// tree lock.
constexpr uint32_t kVersion = 1;
// 12 bytes of position, 48 of matrix and 14 fields of four bytes: 12 + 48 + 56 = 116.
constexpr uint32_t kBlockSize = 116;
// This counts the length of the run, not components of each point. A curve of 4 points has 12
// floats: the first 8 are stored inline and the last 4 go to the tails.
constexpr size_t kInlineFloatsPerPoint = 2;
constexpr size_t kFloatsPerPoint = 3;

// The order of the visits is the file layout, so moving one breaks existing saves. The parameters
// are mutable references so that loading can fill them through the same walk.
template <class Visit>
void VisitBlock(E3DVector& position, E3DMatrix& matrix, JointAppearance& appearance,
                JointActivation& activation, Visit visit) {
  const auto visit_all = [&](auto&... fields) { (visit(fields), ...); };
  visit(position);
  for (auto& row : matrix.m) {
    // Pads each matrix row to four floats. It is written as 0, and whatever is read into it is
    // dropped.
    float reserved = 0;
    visit_all(row[0], row[1], row[2], reserved);
  }
  visit_all(appearance.colors.multiplier, appearance.colors.adder, appearance.transparency);
  visit_all(activation.loop_mode, activation.time, activation.duration);
  visit_all(activation.morphs_colors, activation.follows_curves);
  visit_all(activation.start.colors.multiplier, activation.start.colors.adder);
  visit_all(activation.end.colors.multiplier, activation.end.colors.adder);
  visit_all(activation.start.transparency, activation.end.transparency);
}

// The curve as a run of floats.
float& FloatAt(E3DVectorArray& curve, size_t index) {
  // Index 7 gives point 7 / 3 = 2 and axis 7 % 3 = 1, so curve[2].y.
  constexpr float E3DVector::*kAxes[] = {&E3DVector::x, &E3DVector::y, &E3DVector::z};
  return curve[index / kFloatsPerPoint].*kAxes[index % kFloatsPerPoint];
}

// Saving and loading both rely on this order, curve by curve, to match floats that carry no
// labels. Four points visit indices 8 to 11, and an empty curve visits nothing.
template <class Visit>
void VisitCurveTails(JointActivation& activation, Visit visit) {
  for (E3DVectorArray* curve : activation.Curves()) {
    const size_t end = curve->size() * kFloatsPerPoint;
    for (size_t index = curve->size() * kInlineFloatsPerPoint; index < end; ++index) {
      visit(FloatAt(*curve, index));
    }
  }
}

void SaveCurveHead(BinaryWriter& out, E3DVectorArray& curve) {
  out.WriteU32(static_cast<uint32_t>(curve.size()));
  for (size_t index = 0; index < curve.size() * kInlineFloatsPerPoint; ++index) {
    out.WriteF32(FloatAt(curve, index));
  }
}

void LoadCurveHead(BinaryReader& in, E3DVectorArray& curve) {
  const uint32_t count = in.ReadU32();
  // The count is checked before it sizes the array. Fail() marks the reader, and Load sees that
  // when it checks the result after the curves.
  if (!in.CanHold(count, kInlineFloatsPerPoint * sizeof(float))) return in.Fail();
  // Sizes the whole curve, including the last third, which waits for LoadCurveTails.
  curve.assign(count, {});
  for (size_t index = 0; index < curve.size() * kInlineFloatsPerPoint; ++index) {
    FloatAt(curve, index) = in.ReadF32();
  }
}

void LoadCurveTails(JointActivation& activation, const RTMArray& tails) {
  // Runs on across all curves and does not restart at each one, as the tails were saved in one
  // list.
  size_t next = 0;
  VisitCurveTails(activation, [&](float& field) {
    const auto* real = As<RTMReal>(tails.Elements().At(next++));
    // An element that is not a Real becomes 0, and the floats after it keep their places.
    field = real ? static_cast<float>(real->Value()) : 0;
  });
}

std::u16string TripleText(const E3DRealVector& vector) {
  const auto text = [](double value) {
    return std::u16string(std::u16string_view(EWideString(value)));
  };
  return u" ( " + text(vector.x) + u", " + text(vector.y) + u", " + text(vector.z) + u" )\r\n";
}

}  // namespace

// The indices given out here must agree with GetSavedMember: the position has its own constant,
// and the sub-joints count from 0.
void RTMModelJoint::PrepareSave() {
  const ScopedTreeLock lock;
  PrepareMember(&position_, kPositionMember);
  for (int32_t index = 0; index < std::ssize(GetSubJoints()); ++index) {
    PrepareMember(GetElement(index), index);
  }
}

RTMObject* RTMModelJoint::GetSavedMember(int32_t index) {
  return index == kPositionMember ? &position_ : GetElement(index);
}

// Saving

ZAMError RTMModelJoint::Save(ZAMFileObject& file, RTMValueContext& context) {
  const ScopedTreeLock lock;
  BinaryWriter out(file);
  out.WriteU32(kVersion);
  out.WriteU32(kBlockSize);
  // Copies in the types the file uses, which also give VisitBlock something mutable to refer to.
  E3DVector position(GetPosition());
  E3DMatrix matrix(local_matrix);
  VisitBlock(position, matrix, appearance_, activation_,
             [&](const auto& field) { SaveFields(out, field); });

  for (E3DVectorArray* curve : activation_.Curves()) SaveCurveHead(out, *curve);
  RETURN_IF_ERROR(out.Result(kObjectSaveFailed));
  RETURN_IF_ERROR(SaveModels(file, context));
  return SaveSubJoints(file, context);
}

ZAMError RTMModelJoint::SaveModels(ZAMFileObject& file, RTMValueContext& context) {
  // Gathered first because the count comes before the references. Links that are not script
  // objects are left out, so the count has to come from this list and not from GetModels().
  std::vector<RTMObject*> models;
  for (const ModelLink& link : GetModels()) {
    if (auto* model = CastTo<RTMObject>(link.get())) models.push_back(model);
  }

  BinaryWriter out(file);
  out.WriteU32(static_cast<uint32_t>(models.size()));
  for (RTMObject* model : models) RETURN_IF_ERROR(RTMReference(model).Save(file, context));
  return out.Result(kObjectSaveFailed);
}

ZAMError RTMModelJoint::SaveSubJoints(ZAMFileObject& file, RTMValueContext& context) {
  RTMArray tails;
  VisitCurveTails(activation_, [&](float field) { tails.Elements().Push(context.NewReal(field)); });
  const bool has_tails = !tails.Elements().empty();

  BinaryWriter out(file);
  // The tails count as one more object: three sub-joints are stored as 3, or as 4 when a curve has
  // points.
  out.WriteU32(static_cast<uint32_t>(GetSubJoints().size() + (has_tails ? 1 : 0)));
  for (const auto& sub_joint : GetSubJoints()) {
    RETURN_IF_ERROR(context.SaveObject(file, CastTo<RTMObject>(sub_joint.get())));
  }
  if (has_tails) RETURN_IF_ERROR(context.SaveObject(file, &tails));
  return out.Result(kObjectSaveFailed);
}

// Loading

ZAMError RTMModelJoint::Load(ZAMFileObject& file, RTMValueContext& context) {
  const ScopedTreeLock lock;
  BinaryReader in(file);
  const int32_t version = in.ReadI32();
  const uint32_t size = in.ReadU32();
  // Later versions are accepted as long as their block is no larger than this one. Read as signed,
  // a version with the top bit set is refused along with 0.
  if (version < static_cast<int32_t>(kVersion) || size > kBlockSize) return zamErrGeneral;
  // A shorter block leaves the rest zero. With a size of 100, the end colors and both
  // transparencies read as 0.
  std::array<uint8_t, kBlockSize> block = {};
  if (!in.ReadBytes(block.data(), size)) return zamErrGeneral;

  // Fields come from the padded copy, so the file itself advances by exactly the stored size.
  BinaryReader fields(block);
  E3DVector position;
  E3DMatrix matrix;
  VisitBlock(position, matrix, appearance_, activation_,
             [&](auto& field) { LoadFields(fields, field); });
  SetPosition(E3DRealVector(position));
  local_matrix = E3DRealMatrix(matrix);

  for (E3DVectorArray* curve : activation_.Curves()) LoadCurveHead(in, *curve);
  RETURN_IF_ERROR(in.Result());
  // LoadSubJoints and RestoreLinks only add, so the old content has to go before them.
  RemoveAll();
  awaits_commit_ = true;
  RETURN_IF_ERROR(LoadModels(file, context));
  return LoadSubJoints(file, context);
}

ZAMError RTMModelJoint::LoadModels(ZAMFileObject& file, RTMValueContext& context) {
  // References left by an earlier Load that was not committed must not mix with these.
  loaded_models_.clear();
  BinaryReader in(file);
  for (uint32_t remaining = in.ReadU32(); remaining > 0; --remaining) {
    auto reference = std::make_unique<RTMReference>();
    RETURN_IF_ERROR(reference->Load(file, context));
    loaded_models_.push_back(std::move(reference));
  }
  return in.Result();
}

ZAMError RTMModelJoint::LoadSubJoints(ZAMFileObject& file, RTMValueContext& context) {
  BinaryReader in(file);
  for (uint32_t remaining = in.ReadU32(); remaining > 0; --remaining) {
    ValuePtr object;
    RETURN_IF_ERROR(context.LoadObject(file, object));
    if (CastToE3DModelJoint(object.get())) {
      // The type is tested before release(), so ownership leaves the ValuePtr only when the new
      // owner can take it.
      AddSubJoint(std::unique_ptr<E3DModelJoint>(CastToE3DModelJoint(object.release())));
      continue;
    }
    // Load has already sized the curves from their heads, so the tails only fill floats in.
    if (const auto* tails = As<RTMArray>(object.get())) LoadCurveTails(activation_, *tails);
    context.ReleaseValue(std::move(object));
  }
  return in.Result();
}

ZAMError RTMModelJoint::CommitAllReference(RTMValueContext& context) {
  const ScopedTreeLock lock;
  // The flag is cleared before the work, so a repeated call, or one that comes back here while
  // links are being restored, returns at once.
  if (!std::exchange(awaits_commit_, false)) return zamErrSuccess;
  return RestoreLinks(context);
}

ZAMError RTMModelJoint::RestoreLinks(RTMValueContext& context) {
  // Moves the list out of the member, so the references end with this loop, even when it returns
  // early.
  for (const auto& reference : std::exchange(loaded_models_, {})) {
    RETURN_IF_ERROR(reference->CommitAllReference(context));
    auto* const model = CastTo<RTMPolygonModel>(reference->Referent());
    if (!model) continue;
    // The model is restored before it is linked. Its own flag turns a later call from its owner
    // into a no-op.
    RETURN_IF_ERROR(model->CommitAllReference(context));
    AddModel(model);
  }
  for (int32_t index = 0; index < std::ssize(GetSubJoints()); ++index) {
    if (RTMObject* joint = GetElement(index)) RETURN_IF_ERROR(joint->CommitAllReference(context));
  }
  return zamErrSuccess;
}

ZAMError RTMModelJoint::DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) {
  const ScopedTreeLock lock;
  const NestingLevel nesting;
  // Sub-joints dump themselves through this method, so a deep tree means deep recursion, which
  // this check bounds.
  if (nesting.TooDeep()) return NestingLevel::kTooDeep;

  const std::u16string indent(static_cast<size_t>(level + 1), u'\t');
  DumpText(out, u"\r\n" + indent + u"pos" + TripleText(GetPosition()));
  for (int row = 0; row < 3; ++row) {
    // Rows are labelled from 1: row 0 prints as m1.
    const auto number = static_cast<char16_t>(u'1' + row);
    DumpText(out, indent + u'm' + number + TripleText(local_matrix.Row(row)));
  }
  for (int32_t index = 0; index < std::ssize(GetSubJoints()); ++index) {
    RTMObject* const joint = GetElement(index);
    if (!joint) continue;
    DumpText(out, indent + u"サブジョイント [");
    DumpText(out, EWideString(index));
    DumpText(out, u"] ");
    RETURN_IF_ERROR(joint->DumpObject(out, level + 1, context));
  }
  return zamErrSuccess;
}

}  // namespace pimora
