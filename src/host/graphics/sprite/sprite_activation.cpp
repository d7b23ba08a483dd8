// Moves a sprite along the curves of its activation. A tick writes only the values that change, so
// a sprite at rest is not repainted.
#include <numeric>

#include "base/math/rounding.h"
#include "host/graphics/sprite/sprite.h"
#include "sprite/core/draw_geometry.h"

namespace pimora {
namespace {

// Setters store curves in `activation_` and switch their group on: blending, motion or camera.
// StartActivation sets the schedule and shows the first points, and AdvanceActivation turns a
// tick's time into one curve parameter, shared by the groups that are on. A one-shot run ends by
// resetting `activation_`. FinishActivation jumps to the last points instead, and CancelActivation
// leaves the sprite where it is. Blend degrees in the curves are fractions of this constant, while
// SetBlendDegree takes whole degrees.
constexpr double kFullDegree = kInvisible;

int32_t ToBlendDegree(double value) {
  return RoundFloatToInt(static_cast<float>(value * kFullDegree));
}

// Under kDrawFixedPoint the position is held in units of 1/kFixedOne, so x and y are scaled before
// rounding and keep part of their fraction. The depth goes over unscaled.
void PlaceAt(SpriteParam& param, const E3DVector& position) {
  const float unit = (param.nFlags & kDrawFixedPoint) != 0 ? kFixedOne : 1;
  param.ptDstPos = {RoundFloatToInt(position.x * unit), RoundFloatToInt(position.y * unit)};
  param.rZOrder = position.z;
}

// `pick` chooses a value from each curve, or none to leave its property as it is.
template <class Pick>
SpriteParam Moved(SpriteParam param, const SpriteActivation::Motion& motion, Pick pick) {
  if (const auto position = pick(motion.positions)) PlaceAt(param, *position);
  if (const auto angle = pick(motion.angles)) param.rRevAngle = static_cast<float>(*angle);
  if (const auto scale = pick(motion.scales)) {
    param.rHorzUnit = scale->x;
    param.rVertUnit = scale->y;
  }
  return param;
}

constexpr auto kFirstPoint = [](const auto& curve) {
  return curve.empty() ? std::nullopt : std::optional(curve.front());
};
constexpr auto kLastPoint = [](const auto& curve) {
  return curve.empty() ? std::nullopt : std::optional(curve.back());
};

// No replacement keeps the old curve. One that is present but empty clears it, and an empty curve
// has no first or last point to apply.
template <class Value>
void Replace(std::vector<Value>& curve, RTMSprite::NewCurve<Value>& replacement) {
  if (replacement) curve = std::move(*replacement);
}

}  // namespace

// Setting curves

// What is left of the curves plays over the whole schedule, unless a new one is started.
void RTMSprite::CutActivationCurves() {
  SpriteActivation& run = activation_;
  if (!run.IsRunning() || run.repeat_mode != kRepeatOnce || run.elapsed_time <= 0) return;
  // A run at 250 of 1000 gives 0.25. Taking the smaller time keeps the share from exceeding 1.
  const double played =
      static_cast<double>(std::min(run.elapsed_time, run.total_time)) / run.total_time;
  // With the time back at 0, a second setter called before the next tick returns early above, so
  // the remainder is not cut twice.
  run.elapsed_time = 0;

  const auto cut = [played](auto&... curves) { (CutCurve(curves, played), ...); };
  if (run.blending.on) cut(run.blending.degrees, run.blending.colors);
  if (run.motion.on) cut(run.motion.positions, run.motion.angles, run.motion.scales);
  if (run.camera.on) cut(run.camera.positions, run.camera.targets, run.camera.rolls);
}

void RTMSprite::SetTransparencyTarget(int32_t degree) {
  const double from = GetBlendDegree() / kFullDegree;
  const double to = degree / kFullDegree;
  // Four evenly spaced points, as a straight cubic Bezier needs them: from hidden to shown they
  // are 1, 2/3, 1/3 and 0.
  const double third = (to - from) / 3;
  SetTransparencyEnvelope(std::vector{from, from + third, to - third, to}, std::nullopt);
}

void RTMSprite::SetTransparencyEnvelope(NewCurve<double> degrees, NewCurve<Pixel> colors) {
  // Comes before the new curves go in, or they would lose their beginning along with the old ones.
  // The other two setters keep the same order.
  CutActivationCurves();
  Replace(activation_.blending.degrees, degrees);
  Replace(activation_.blending.colors, colors);
  activation_.blending.on = true;
}

void RTMSprite::SetMotionCurves(NewCurve<E3DVector> positions, NewCurve<double> angles,
                                NewCurve<PointF> scales) {
  CutActivationCurves();
  Replace(activation_.motion.positions, positions);
  Replace(activation_.motion.angles, angles);
  Replace(activation_.motion.scales, scales);
  activation_.motion.on = true;
}

void RTMSprite::SetCameraCurves(std::vector<E3DVector> positions, std::vector<E3DVector> targets,
                                std::vector<double> rolls) {
  CutActivationCurves();
  activation_.camera = {true, std::move(positions), std::move(targets), std::move(rolls)};
}

// Starting and stopping

void RTMSprite::StartActivation(std::span<const int32_t> durations, int32_t repeat_mode) {
  // Summed in 64 bits: two durations of 2,000,000,000 exceed 32 bits, and the total is then
  // clamped rather than wrapped.
  const int64_t total = std::accumulate(durations.begin(), durations.end(), int64_t{0});
  activation_.durations.assign(durations.begin(), durations.end());
  activation_.total_time = SaturateCoordinate(total);
  activation_.repeat_mode = repeat_mode;
  activation_.elapsed_time = 0;

  if (total == 0) {
    activation_.total_time = 1;  // Only a running activation can be finished.
    // An empty or all-zero schedule goes straight to the last points, without showing the first.
    FinishActivation();
  } else if (activation_.HasGroupOn()) {
    ApplyFirstPoints();
  }
}

void RTMSprite::ApplyFirstPoints() {
  const SpriteActivation& run = activation_;
  if (run.blending.on && !run.blending.degrees.empty()) {
    SetBlendDegree(RoundDoubleToInt(run.blending.degrees.front() * kFullDegree));
  }

  // Read after SetBlendDegree, which may have changed the transparency among the parameters. An
  // earlier copy would put the old one back.
  SpriteParam param = GetParameter();
  if (run.blending.on && !run.blending.colors.empty()) {
    param.rgbColorParam1 = run.blending.colors.front();
  }
  if (run.motion.on) param = Moved(param, run.motion, kFirstPoint);
  param.rZOrder = GetParameter().rZOrder;  // The depth follows from the first tick on.
  SetParameter(param);

  if (run.camera.on && run.camera.HasPoints()) {
    Set3DViewCamera(
        {run.camera.positions.front(), run.camera.targets.front(), run.camera.rolls.front()});
  }
}

void RTMSprite::FinishActivation() {
  SpriteActivation& run = activation_;
  if (!run.IsRunning()) return;

  if (run.blending.on) {
    if (!run.blending.degrees.empty()) SetBlendDegree(ToBlendDegree(run.blending.degrees.back()));
    if (!run.blending.colors.empty()) {
      SpriteParam param = GetParameter();
      param.rgbColorParam1 = run.blending.colors.back();
      SetParameter(param);
    }
    run.blending = {};
  }
  if (run.motion.on) {
    // The depth of the last point counts here, unlike that of the first in ApplyFirstPoints.
    SetParameter(Moved(GetParameter(), run.motion, kLastPoint));
    run.motion = {};
  }
  if (run.camera.on && run.camera.HasPoints()) {
    Set3DViewCamera(
        {run.camera.positions.back(), run.camera.targets.back(), run.camera.rolls.back()});
  }
  CancelActivation();
  run.repeat_mode = kRepeatOnce;
}

void RTMSprite::CancelActivation() {
  if (!activation_.IsRunning()) return;
  activation_.total_time = 0;
  activation_.SwitchGroupsOff();
}

// Running

void RTMSprite::AdvanceActivation(uint32_t milliseconds) {
  SpriteActivation& run = activation_;
  if (!run.IsRunning()) return;
  int32_t moment = run.Advance(milliseconds);
  // With activations disabled in the animation flags, the sprite takes the values of the
  // schedule's end at once, and a one-shot run is over with this tick.
  if ((GetAnimationFlags() & kAnimateActivations) == 0) moment = run.total_time;

  const double parameter = run.ParameterAt(moment);
  if (run.blending.on) ApplyBlending(parameter);
  if (run.motion.on) ApplyMotion(parameter);
  if (run.camera.on) ApplyCamera(parameter);
  // Comes after the groups have been applied, so that the end values are set before the curves are
  // dropped. Other repeat modes run on.
  if (run.repeat_mode == kRepeatOnce && moment >= run.total_time) run = {};
}

void RTMSprite::ApplyBlending(double parameter) {
  const std::optional<double> value = EvaluateCurve(activation_.blending.degrees, parameter);
  // Compared after rounding: if hidden is 256, then 0.500 and 0.501 both give 128 and the second
  // writes nothing.
  if (value && ToBlendDegree(*value) != GetBlendDegree()) SetBlendDegree(ToBlendDegree(*value));

  const std::optional<Pixel> color = EvaluateCurve(activation_.blending.colors, parameter);
  if (!color || *color == GetParameter().rgbColorParam1) return;
  SpriteParam param = GetParameter();
  param.rgbColorParam1 = *color;
  SetParameter(param);
}

void RTMSprite::ApplyMotion(double parameter) {
  const SpriteParam param = Moved(GetParameter(), activation_.motion, [&](const auto& curve) {
    return EvaluateCurve(curve, parameter);
  });
  if (param != GetParameter()) SetParameter(param);
}

void RTMSprite::ApplyCamera(double parameter) {
  const SpriteActivation::Camera& curves = activation_.camera;
  // Starts from the view camera, or else the sprite's own, so that a property without a value from
  // its curve stays as it is.
  const SpriteCamera now = Get3DViewCamera().value_or(GetOwnCamera());
  const SpriteCamera next = {EvaluateCurve(curves.positions, parameter).value_or(now.position),
                             EvaluateCurve(curves.targets, parameter).value_or(now.target),
                             EvaluateCurve(curves.rolls, parameter).value_or(now.roll)};
  // The last condition makes even equal values be written while the 3D view camera is off.
  const bool still = next.position == now.position && next.target == now.target &&
                     next.roll == now.roll && Is3DViewCameraEnabled();
  if (!still) Set3DViewCamera(next);
}

}  // namespace pimora
