// A joint's life, placement and activation.
#include "host/3d/joint/model_joint.h"

#include "3d/render/render_polygon.h"
#include "script/object/value_context.h"
#include "sprite/core/tree_lock.h"

namespace pimora {
namespace {

constexpr ZAMError kNoSuchOperator = u"ModelJoint の定義されていない演算子です。";

// One segment that stays at `point`.
E3DVectorArray ConstantCurve(const E3DVector& point) { return {point, point, point, point}; }

// Visits `top` and every ModelJoint below it, depth first: `enter` before a joint's sub-joints,
// `other` for each sub-joint that is not a ModelJoint (and so ends its branch), and `leave` after
// them. The first error ends the walk. Scripts can make trees of any depth, so the walk keeps a
// stack of its own. The visits must not change the tree's shape.
template <class Joint, class Enter, class Other, class Leave>
ZAMError WalkTree(Joint& top, Enter enter, Other other, Leave leave) {
  // `next` is the index of the sub-joint to visit when this frame is on top again.
  struct Frame {
    Joint* joint;
    size_t next;
  };
  RETURN_IF_ERROR(enter(top));
  std::vector<Frame> frames = {{&top, 0}};
  while (!frames.empty()) {
    Frame& frame = frames.back();
    const auto sub_joints = frame.joint->GetSubJoints();
    if (frame.next == sub_joints.size()) {
      // Taken out before the pop, which ends the life of `frame`.
      Joint& finished = *frame.joint;
      frames.pop_back();
      RETURN_IF_ERROR(leave(finished));
      continue;
    }
    // `next` moves on before the push, so the walk later resumes with the following sub-joint. The
    // push may reallocate the stack and leave `frame` dangling, so nothing uses it after that.
    E3DModelJoint& sub_joint = *sub_joints[frame.next++];
    if (Joint* joint = CastTo<RTMModelJoint>(&sub_joint)) {
      RETURN_IF_ERROR(enter(*joint));
      frames.push_back({joint, 0});
    } else {
      RETURN_IF_ERROR(other(*frame.joint, sub_joint));
    }
  }
  return zamErrSuccess;
}

// A walk for visits that cannot fail, so the result can be ignored. Sub-joints that are not
// ModelJoints are passed over, with everything below them.
template <class Joint, class Enter>
void WalkModelJoints(Joint& top, Enter enter) {
  const auto pass = [](auto&&...) -> ZAMError { return zamErrSuccess; };
  const auto enter_each = [&](Joint& joint) -> ZAMError {
    enter(joint);
    return zamErrSuccess;
  };
  WalkTree(top, enter_each, pass, pass).Ignore();
}

}  // namespace

RTMModelJoint::RTMModelJoint(E3DModelJoint* bone) : bone_(bone), position_(u"Vector") {
  constexpr std::u16string_view kAxes[] = {u"x", u"y", u"z"};
  for (size_t axis = 0; axis < coordinates_.size(); ++axis) {
    auto coordinate = std::make_unique<RTMReal>();
    // The structure owns the number from the next line on; this pointer lets the joint read and
    // write it directly, without a lookup by name.
    coordinates_[axis] = coordinate.get();
    position_.AddMember(kAxes[axis], std::move(coordinate)).Ignore();
  }
}

RTMModelJoint::~RTMModelJoint() { Withdraw(); }

void RTMModelJoint::Withdraw() {
  // One lock covers both steps, so no window's thread can walk the tree between them.
  const ScopedTreeLock lock;
  UnlinkReferrers();
  RemoveAllSubJoints();
}

// Placement

E3DRealVector RTMModelJoint::GetPosition() const {
  return {coordinates_[0]->Value(), coordinates_[1]->Value(), coordinates_[2]->Value()};
}

void RTMModelJoint::SetPosition(const E3DRealVector& position) {
  coordinates_[0]->SetValue(position.x);
  coordinates_[1]->SetValue(position.y);
  coordinates_[2]->SetValue(position.z);
}

void RTMModelJoint::CopyFrom(const RTMModelJoint& source) {
  const ScopedTreeLock lock;
  // Read before Copy(), which may destroy a source that lies below this joint. Colours,
  // transparency and activation are not taken over.
  SetPosition(source.GetPosition());
  Copy(source);
}

// The instance stands for no bone, even when this joint does.
std::unique_ptr<E3DModelJoint> RTMModelJoint::CreateInstance() const {
  return std::make_unique<RTMModelJoint>();
}

void RTMModelJoint::TransformAsRoot() {
  // Scripts write only to the structure, so their latest position is fetched here, just before it
  // is used.
  local_position = E3DRealVector(E3DVector(GetPosition()));
  E3DModelJoint::TransformAsRoot();
}

// Applies one animation pose to the joint itself, not to its bone. The position goes to the
// structure as well; otherwise TransformAsRoot() would bring back the old one, and scripts would
// not see the joint move.
void RTMModelJoint::TakePose(const JointPose& pose) {
  local_position = E3DRealVector(pose.position);
  SetPosition(local_position);
  // Each pose starts from a fresh matrix, so successive steps do not add up, and rotations made by
  // scripts beforehand are lost. The order of the three rotations matters, since rotations about
  // different axes do not commute.
  local_matrix = {};
  RotateZ(pose.angles.z);
  RotateY(pose.angles.y);
  RotateX(pose.angles.x);
  local_matrix.ScaleColumns(E3DRealVector(pose.scale));
}

// Activation

void RTMModelJoint::SetColorMorphing(std::optional<E3DColorPair> colors, int32_t transparency) {
  // The start is fixed here, not when the clock starts: a colour set between this call and
  // BeginActivation() does not change it. The clock is left alone, so a morph set while it runs
  // joins in at the present time.
  activation_.start = appearance_;
  activation_.end = {colors.value_or(appearance_.colors), transparency};
  activation_.morphs_colors = true;
}

void RTMModelJoint::SetBezierCurve(NewCurve positions, NewCurve angles, NewCurve scales) {
  // Only a missing curve is replaced; one that was given empty stays empty. The present position
  // is read now, so moving the joint before the start does not shift the curve that holds it.
  activation_.positions = std::move(positions).value_or(ConstantCurve(E3DVector(GetPosition())));
  activation_.angles = std::move(angles).value_or(ConstantCurve({0, 0, 0}));
  activation_.scales = std::move(scales).value_or(ConstantCurve({1, 1, 1}));
  activation_.follows_curves = true;
}

// Restarts the clock for whatever is armed. With curves, the joint takes their first pose at once
// instead of waiting for the first step.
void RTMModelJoint::BeginActivation(int32_t duration, int32_t loop_mode) {
  activation_.loop_mode = loop_mode;
  activation_.duration = duration;
  activation_.time = 0;
  if (duration == 0) {
    // The duration is already 0, so FlushOwnActivation() skips this joint and only the joints
    // below jump to their ends. What is armed here stays armed, and a later call with a duration
    // sets it going.
    FlushActivation();
  } else if (activation_.follows_curves) {
    TakePose(activation_.FirstPose(E3DVector(GetPosition())));
  }
}

void RTMModelJoint::FlushActivation() {
  WalkModelJoints(*this, [](RTMModelJoint& joint) { joint.FlushOwnActivation(); });
}

void RTMModelJoint::FlushOwnActivation() {
  // An idle joint does not jump, even if a morph or curves are armed.
  if (activation_.duration == 0) return;
  if (activation_.morphs_colors) appearance_ = activation_.end;
  if (activation_.follows_curves) TakePose(activation_.LastPose(E3DVector(GetPosition())));
  // Also disarms both effects, so they must be set again before another start. This comes after
  // LastPose() and the end colours have been applied.
  activation_.Stop();
  activation_.loop_mode = 0;
}

// True if this joint or any ModelJoint reached below it is running, so a parent reports the
// animation of its sub-joints.
bool RTMModelJoint::IsActivation() const {
  bool running = false;
  WalkModelJoints(*this, [&](const RTMModelJoint& joint) {
    running = running || joint.activation_.IsRunning();
  });
  return running;
}

bool RTMModelJoint::AdvanceActivation(uint32_t milliseconds) {
  bool changed = false;
  WalkModelJoints(*this,
                  [&](RTMModelJoint& joint) { changed |= joint.AdvanceThisJoint(milliseconds); });
  return changed;
}

bool RTMModelJoint::AdvanceThisJoint(uint32_t milliseconds) {
  return activation_.IsRunning() && AdvanceOwnActivation(milliseconds);
}

bool RTMModelJoint::AdvanceOwnActivation(uint32_t milliseconds) {
  // The clock moves once per step, and both effects use the time it gives. On the finishing step
  // that time is the whole duration, so the morph lands exactly on its end colours.
  const JointActivation::Step step = activation_.AdvanceClock(milliseconds);
  const JointAppearance before = appearance_;
  if (activation_.morphs_colors) appearance_ = activation_.AppearanceAt(step.time);
  if (activation_.follows_curves) TakePose(activation_.PoseAt(step.time));

  // Curves count as a change even if the pose comes out the same. Colours are compared, so a morph
  // whose blended values did not move reports nothing.
  const bool changed = activation_.follows_curves || appearance_ != before;
  // Last, because Stop() clears the duration that AppearanceAt() and PoseAt() divide by.
  if (step.finished) activation_.Stop();
  return changed;
}

// Drawing

const E3DColorPair* RTMModelJoint::EffectiveColors() const {
  const E3DColorPair& colors = appearance_.colors;
  // Bits outside kColorMask do not count as a difference. The pointer returned is to the unmasked
  // colours inside this joint, so it must not outlive the joint.
  const E3DColorPair visible = {colors.multiplier & kColorMask, colors.adder & kColorMask};
  return visible == kNeutralColors ? nullptr : &colors;
}

ZAMError RTMModelJoint::AddToRenderer(E3DRenderPolygon& renderer) {
  return WalkTree(
      *this, [&](RTMModelJoint& joint) { return joint.AddAlone(renderer, joint); },
      [&](RTMModelJoint& parent, E3DModelJoint& other) { return parent.AddAlone(renderer, other); },
      [&](RTMModelJoint& joint) { return joint.AddAfterSubJoints(renderer); });
}

// With this joint's colours and transparency, whichever joint it is.
ZAMError RTMModelJoint::AddAlone(E3DRenderPolygon& renderer, E3DModelJoint& joint) const {
  const auto transparency = static_cast<uint32_t>(appearance_.transparency);
  // WalkTree() does the descending. Recursing here as well would add sub-joints twice, and with
  // this joint's colours instead of their own.
  return renderer.AddModel(joint, EffectiveColors(), transparency, /*recurse=*/false);
}

ZAMError RTMModelJoint::AddAfterSubJoints(E3DRenderPolygon&) { return zamErrSuccess; }

// As a script value

ValuePtr RTMModelJoint::Duplicate() {
  // The copy has no bone, neutral colours, zero transparency and no activation, because CopyFrom()
  // leaves those out.
  auto copy = std::make_unique<RTMModelJoint>();
  copy->CopyFrom(*this);
  return copy;
}

ZAMError RTMModelJoint::Move(RTMValueContext& context, ValuePtr& source) {
  const auto* joint = CastTo<RTMModelJoint>(FinalValue(source.get()));
  if (!joint) return u"ModelJoint への不正な代入操作です。";
  // Assigning to a joint that stands for a bone changes only the bone's local position and matrix.
  // Models and sub-joints of the source are ignored.
  if (bone_) {
    const ScopedTreeLock lock;
    bone_->local_position = joint->local_position;
    bone_->local_matrix = joint->local_matrix;
  } else {
    CopyFrom(*joint);
  }
  // Released last, since `joint` may point into it. After a failed cast, `source` is left with the
  // caller.
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

ZAMError RTMModelJoint::UnaryOperate(RTMValueContext&, UnaryOperator) { return kNoSuchOperator; }

ZAMError RTMModelJoint::Operate(RTMValueContext&, BinaryOperator, ValuePtr&) {
  return kNoSuchOperator;
}

ZAMError RTMModelJoint::Compare(RTMValueContext&, int32_t&, Comparison, RTMObject&) {
  return u"ModelJoint の定義されていない比較です。";
}

// Only checks the index. GetElement() checks it again, because the lock is dropped between the two
// calls and the tree may shrink meanwhile.
ZAMError RTMModelJoint::CheckElementIndex(int32_t& element_index, int32_t index) {
  const ScopedTreeLock lock;
  if (index < 0 || index >= std::ssize(GetSubJoints())) {
    return u"ModelJoint のサブジョイントの指標が範囲外です。";
  }
  element_index = index;
  return zamErrSuccess;
}

RTMObject* RTMModelJoint::GetElement(int32_t element_index) {
  const ScopedTreeLock lock;
  if (element_index < 0 || element_index >= std::ssize(GetSubJoints())) return nullptr;
  // Null also for a sub-joint that is not a ModelJoint, although its index is in range.
  return CastTo<RTMModelJoint>(GetSubJoints()[static_cast<size_t>(element_index)].get());
}

}  // namespace pimora
