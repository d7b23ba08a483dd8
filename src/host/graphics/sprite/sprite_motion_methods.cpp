// The script methods for the camera, the frame animation and the curves of an activation.
#include "host/graphics/script_structures.h"
#include "host/graphics/sprite/sprite_handlers.h"

namespace pimora {
namespace {

// Turns the structures and arrays of a script into the camera, the frame playback and the
// activation curves of a sprite. Arguments left out are filled from the sprite's present state,
// from a fixed default or with a marker for "unspecified". Two methods accept either an array or a
// single number in the same place, and read the argument again as a number if it is no array.
constexpr ZAMError kNoCameraPosition = u"カメラ座標が指定されていません。";
constexpr ZAMError kNoCameraTarget = u"注視点座標が指定されていません。";

// The leading elements that are of one of the classes `Accepted`.
template <class Number, class... Accepted>
std::vector<Number> ReadNumbers(const RTMArray& array) {
  std::vector<Number> numbers;
  // Tells whether the element was of the class tried, so that the loop can stop at the first one
  // that fits none.
  const auto append = [&numbers](const auto* value) {
    if (value) numbers.push_back(static_cast<Number>(value->Value()));
    return value != nullptr;
  };
  for (RTMObject* element : array.Elements()) {
    // The fold tries the classes in order and stops at the first match. With Real and Integer
    // accepted, the elements 0.5, 1, a string, 0.2 give {0.5, 1.0}; what follows the string is not
    // read.
    if (!(append(As<Accepted>(FinalValue(element))) || ...)) break;
  }
  return numbers;
}

// One segment that goes nowhere.
template <class Value>
std::vector<Value> StillCurve(const Value& value) {
  return {value, value, value, value};
}

}  // namespace

namespace sprite_handlers {

ZAMError Set3DViewCamera(RTMSprite& sprite, MethodCall& call, RTMStructure* position,
                         RTMStructure* target, std::optional<double> roll) {
  if (!position) return kNoCameraPosition;
  if (!target) return kNoCameraTarget;
  // Members missing from a structure keep the present camera's values. Without a camera, the
  // target starts at (0, 0, 1), apart from the position.
  const SpriteCamera now = sprite.Get3DViewCamera().value_or(SpriteCamera{.target = {0, 0, 1}});
  sprite.Set3DViewCamera({ReadStructure(position, now.position), ReadStructure(target, now.target),
                          roll.value_or(now.roll)});
  return call.Return();
}

ZAMError Get3DViewCamera(RTMSprite& sprite, MethodCall& call, RTMStructure* position,
                         RTMStructure* target, RTMReal* roll) {
  if (!position) return kNoCameraPosition;
  if (!target) return kNoCameraTarget;
  const std::optional<SpriteCamera> camera = sprite.Get3DViewCamera();
  // Comes before the test of roll, so a missing Real is an error only when there is a camera to
  // report.
  if (!camera) return call.Return(false);
  if (!roll) return u"引数に Real オブジェクトが指定されていません。";

  // Nothing is written until all the checks have passed.
  WriteStructure(*position, camera->position);
  WriteStructure(*target, camera->target);
  roll->SetValue(camera->roll);
  return call.Return(true);
}

ZAMError BeginAnimation(RTMSprite& sprite, MethodCall& call, std::optional<int32_t> loops,
                        int32_t first_step, std::optional<int32_t> time, int32_t loop_step,
                        std::optional<int32_t> last_step) {
  sprite
      .BeginAnimation(loops.value_or(1), first_step, time.value_or(RTMSprite::kUnspecified),
                      loop_step, last_step.value_or(RTMSprite::kUnspecified))
      .Ignore();
  return call.Return();
}

ZAMError SetBlendingEnvelope(RTMSprite& sprite, MethodCall& call, RTMArray* values) {
  if (values) {
    sprite.SetTransparencyEnvelope(ReadNumbers<double, RTMReal, RTMInteger>(*values), std::nullopt);
  } else {
    int32_t degree = 0;
    // The same argument again, now as an integer; if it is not one either, the error goes to the
    // script.
    RETURN_IF_ERROR(call.Read(1, degree));
    sprite.SetTransparencyTarget(degree);
  }
  return call.Return();
}

ZAMError SetBezierCurve(RTMSprite& sprite, MethodCall& call, RTMArray* positions, RTMArray* angles,
                        RTMArray* scales) {
  // Points that give no z stay at the sprite's present depth.
  const E3DVector at_present_depth = {0, 0, sprite.GetZOrder()};
  sprite.SetMotionCurves(
      positions ? std::optional(ReadStructures(*positions, at_present_depth)) : std::nullopt,
      angles ? std::optional(ReadNumbers<double, RTMReal>(*angles)) : std::nullopt,
      scales ? std::optional(ReadStructures<PointF>(*scales)) : std::nullopt);
  return call.Return();
}

ZAMError SetCameraCurve(RTMSprite& sprite, MethodCall& call, RTMArray* positions, RTMArray* targets,
                        RTMArray* rolls) {
  const SpriteCamera now = sprite.Get3DViewCamera().value_or(SpriteCamera{.target = {}});
  // All three curves are needed here, unlike in SetMotionCurves, so an omitted one holds its
  // present value throughout.
  sprite.SetCameraCurves(
      positions ? ReadStructures(*positions, now.position) : StillCurve(now.position),
      targets ? ReadStructures(*targets, now.target) : StillCurve(now.target),
      rolls ? ReadNumbers<double, RTMReal>(*rolls) : StillCurve(now.roll));
  return call.Return();
}

ZAMError BeginActivation(RTMSprite& sprite, MethodCall& call, RTMArray* durations,
                         int32_t repeat_mode) {
  if (durations) {
    sprite.StartActivation(ReadNumbers<int32_t, RTMInteger>(*durations), repeat_mode);
  } else {
    int32_t duration = 0;
    RETURN_IF_ERROR(call.Read(1, duration));
    // A single duration is passed as a list of one.
    sprite.StartActivation({&duration, 1}, repeat_mode);
  }
  return call.Return();
}

}  // namespace sprite_handlers
}  // namespace pimora
