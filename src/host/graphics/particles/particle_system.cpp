/*
 * Runs the life of a swarm: birth, motion, measuring, death and drawing. AdvanceTime drives it in
 * a fixed order, and CreateParticles can also be called on its own. A particle draws its random
 * properties once, at birth, from the current parameters; shrink, gravity, stream and fades are
 * read from the parameters as they stand at each step, so a change there reaches living particles
 * as well. A particle names its picture by slot number, which ImageOf looks up anew each time,
 * since slots can vanish or lose their picture.
 */
#include "host/graphics/particles/particle_system.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/math/rounding.h"
#include "image/holder/animation.h"
#include "image/raster/draw_context.h"

namespace pimora {
namespace {

// In milliseconds. After a pause of five seconds the swarm moves on by one second, with the births
// of one second, instead of leaping ahead.
constexpr uint32_t kLongestStep = 1000;
constexpr int32_t kRealTimeSpeed = 256;
constexpr int32_t kBoxMargin = 2;
constexpr double kFullTurn = 2 * std::numbers::pi;
constexpr double kNegligible = 0.00001;
constexpr float kUpright = 90;
// A position further out does not fit 16.16 bits, and is far from any screen.
constexpr float kFarthestDrawn = 32000;

void AddScaled(PointF& point, PointF step, double factor) {
  point.x += static_cast<float>(step.x * factor);
  point.y += static_cast<float>(step.y * factor);
}

// Unit vector at right angles to the velocity: (3, 4) gives (0.8, -0.6). A particle that hardly
// moves has no usable direction and swings along x.
PointF SidewaysOf(PointF velocity) {
  const double square = double{velocity.x} * velocity.x + double{velocity.y} * velocity.y;
  if (square < kNegligible) return {1, 0};
  const double length = std::sqrt(square);
  return {static_cast<float>(velocity.y / length), static_cast<float>(-velocity.x / length)};
}

double WobbleOf(const Particle& particle) {
  double swing = 0;
  for (const auto& [amplitude, period] : particle.wobbles) {
    // A period of 0 would divide by zero. Otherwise, at phase 0, a period of 2 seconds reaches its
    // full amplitude at an age of 500 ms, a quarter of the turn.
    if (amplitude == 0 || period == 0) continue;
    swing +=
        amplitude * std::sin(particle.age * (kFullTurn / 1000) / period + particle.wobble_phase);
  }
  return swing;
}

double LengthOf(double x, double y) { return std::sqrt(x * x + y * y); }

// From the centre to the farthest corner.
double ReachOf(const PIXImageBuffer& frame, Point center) {
  // The larger part of a side as the centre divides it. A picture of 50 by 80 with its centre at
  // (20, 40) gives 30 and 40, hence a reach of 50. This is the radius that covers the picture at
  // any angle.
  const auto farther = [](double center, double length) {
    return std::max(center, length - center);
  };
  return LengthOf(farther(center.x, frame.width), farther(center.y, frame.height));
}

const PIXImageBuffer* FrameAt(const PIXAnimation& animation, int32_t time) {
  const uint32_t position = animation.GetSequencePosition(static_cast<uint32_t>(time));
  const PIXImageBuffer* const frame = animation.GetFrameImage(animation.GetSequenceFrame(position));
  // A frame that can't be had is replaced by the animation's main image.
  return frame != nullptr ? frame : animation.GetImage();
}

// The extremes of some squares. One that is not a number adds nothing.
class Hull {
 public:
  // The running extreme must stay the first argument: std::min and std::max return that one when
  // the comparison is false, as it is for a value that is not a number.
  void Add(PointF center, double radius) {
    left_ = std::min(left_, center.x - radius);
    top_ = std::min(top_, center.y - radius);
    right_ = std::max(right_, center.x + radius);
    bottom_ = std::max(bottom_, center.y + radius);
  }

  Rect WithMargin(int32_t margin) const {
    // The extremes start the wrong way round, so this holds when nothing was added and gives an
    // empty box.
    if (left_ > right_ || top_ > bottom_) return {};
    return {Round(left_) - margin, Round(top_) - margin, Round(right_) + margin,
            Round(bottom_) + margin};
  }

 private:
  // Coordinates are cut at 2^30, which leaves room in 32 bits for the margin.
  static constexpr double kFar = 0x1p30;
  static int32_t Round(double value) { return RoundDoubleToInt(std::clamp(value, -kFar, kFar)); }

  double left_ = kFar;
  double top_ = kFar;
  double right_ = -kFar;
  double bottom_ = -kFar;
};

}  // namespace

void ParticleSystem::SetMask(ImageRef mask, const ParticleMaskParam& mask_param) {
  origins.mask = std::move(mask);
  origins.mask_param = mask_param;
  // Comes last, because the points are chosen from the new mask and its parameters.
  origins.RebuildPoints(param, random_);
}

const ParticleImage* ParticleSystem::ImageOf(const Particle& particle) const {
  // A negative slot becomes a huge index and fails the range test. The pointer returned refers
  // into the list of images, so it must not be kept across a resize.
  const auto slot = static_cast<size_t>(particle.slot);
  if (slot >= images.size() || images[slot].animation == nullptr) return nullptr;
  return images[slot].animation->GetImage() != nullptr ? &images[slot] : nullptr;
}

// Birth

void ParticleSystem::CreateParticles(int64_t count, PointF source) {
  // Living particles count towards the limit, so a full swarm leaves a count of 0 and nothing is
  // born.
  count = std::min(count, static_cast<int64_t>(kMaxParticles) - std::ssize(particles));
  for (; count > 0; --count) {
    const int32_t slot = images.empty() ? 0 : random_.Below(std::ssize(images));
    // A birth for which the mask offers no place is lost and not tried again.
    if (const std::optional<PointF> origin = origins.Next(param, random_)) {
      particles.push_back(MakeParticle(slot, {origin->x + source.x, origin->y + source.y}));
    }
  }
}

Particle ParticleSystem::MakeParticle(int32_t slot, PointF position) {
  Particle particle;
  particle.slot = slot;
  particle.shown = particle.position = position;

  const double speed = random_.Within(param.rGenVelocity, param.rGenVelocityRange);
  const double heading = random_.Within(param.rGenAngle, param.rGenAngleRange) * (kFullTurn / 360);
  particle.velocity = {static_cast<float>(std::cos(heading) * speed),
                       static_cast<float>(std::sin(heading) * speed)};
  // Random draws share one sequence, so changing their order gives other particles for the same
  // seed.
  AddScaled(particle.velocity, param.vGenSpeed, random_.Within(1, param.rGenSpeedRange));

  particle.spin = random_.Within(param.rRevSpeed, param.rRevSpeedRange);
  particle.zoom = random_.Within(param.rZoom, param.rZoomRange);
  for (size_t index = 0; index < particle.wobbles.size(); ++index) {
    const ParticleFlickness& wobble = param.pfFlickness[index];
    particle.wobbles[index] = {random_.Within(wobble.rAmplitude, wobble.rAmplitudeRange),
                               random_.Within(wobble.rFrequency, wobble.rFrequencyRange)};
  }
  // Needs the final velocity. The direction stays fixed from here on, even when the particle later
  // changes course or slows down.
  particle.wobble_direction = SidewaysOf(particle.velocity);
  // A phase of its own keeps particles born together from swinging in step.
  particle.wobble_phase = random_.Within(0, kFullTurn);
  return particle;
}

// Life

void ParticleSystem::AdvanceTime(uint32_t milliseconds, PointF source) {
  const auto step = static_cast<int32_t>(std::min(milliseconds, kLongestStep));
  // Births come first, so new particles already move in this step. At a rate of 1000 a step of 16
  // ms is due 16000 / 100000 of a birth, which means a chance of 16% for one particle.
  CreateParticles(random_.Births(rate, step), source);

  MoveParticles(step);
  // Measured before the dead are removed, so the box still takes in those that end in this step.
  box = MeasureBox();
  RemoveDeadParticles();
}

void ParticleSystem::MoveParticles(int32_t milliseconds) {
  const double seconds = milliseconds * 0.001;
  // The loss is per second and compounds: a shrink of 0.5 leaves 0.5 of the velocity after one
  // second and about 0.71 after half a second. A shrink above 1 counts as 1 and stops the particle
  // instead of reversing it.
  const double speed_kept = std::pow(std::max(1 - param.rShrink, 0.0), seconds);
  // At a speed of 512, twice real time, a step of 20 ms moves the animation by 40.
  const int64_t animation_step = int64_t{param.nAnimationSpeed} * milliseconds / kRealTimeSpeed;
  for (Particle& particle : particles) {
    particle.age = SaturateCoordinate(int64_t{particle.age} + milliseconds);
    particle.animation_time = SaturateCoordinate(particle.animation_time + animation_step);
    particle.velocity = {static_cast<float>(particle.velocity.x * speed_kept),
                         static_cast<float>(particle.velocity.y * speed_kept)};
    // The fall grows by gravity and is then added whole. With a gravity of 10 and steps of 0.1
    // seconds it becomes 1, 2, 3, and the position shifts by 1, 3, 6 in all.
    AddScaled(particle.fall, param.vGravity, seconds);
    AddScaled(particle.position, particle.velocity, seconds);
    AddScaled(particle.position, particle.fall, 1);
    AddScaled(particle.position, param.vStream, seconds);
    particle.angle += seconds * particle.spin;
    // The swing goes into a copy that is made afresh in each step; added to the position itself,
    // it would pile up and bend the path.
    particle.shown = particle.position;
    AddScaled(particle.shown, particle.wobble_direction, WobbleOf(particle));
  }
}

Rect ParticleSystem::MeasureBox() const {
  Hull hull;
  double diagonal = 1;  // A particle without a picture counts as large as the one before.
  for (const Particle& particle : particles) {
    if (const ParticleImage* image = ImageOf(particle)) {
      const PIXImageBuffer& frame = *image->animation->GetImage();
      diagonal = LengthOf(frame.width, frame.height);
      // A wide wobble or a swelling fade would otherwise leave a trail.
      hull.Add(particle.shown, std::fabs(FadeOf(particle).zoom) * ReachOf(frame, image->center));
    }
    // Covers the place without the wobble as well, for particles with and without a picture.
    hull.Add(particle.position, particle.zoom * diagonal);
  }
  return hull.WithMargin(kBoxMargin);
}

// Moves the survivors to the front in their old order, so that particles keep their order of
// drawing, and cuts off the rest in one go.
void ParticleSystem::RemoveDeadParticles() {
  auto kept = particles.begin();
  for (Particle& particle : particles) {
    // A duration of 0 skips this test; otherwise a particle is gone as soon as its age reaches the
    // duration.
    if (param.nDuration != 0 && particle.age >= param.nDuration) continue;
    const ParticleImage* const image = ImageOf(particle);
    // Without a picture, or with an animation of length 0, there is no animation to outlive, and
    // the duration alone decides.
    if (const int32_t length = image != nullptr ? image->animation->GetTotalTime() : 0;
        length > 0) {
      if (param.nFlags & kParticleLoops) {
        // Keeps the time within one round: 2300 in an animation of 1000 becomes 300.
        particle.animation_time %= length;
      } else if (particle.animation_time >= length) {
        continue;
      }
    }
    if (&*kept != &particle) *kept = particle;
    ++kept;
  }
  particles.erase(kept, particles.end());
}

// Drawing

ParticleSystem::Fade ParticleSystem::FadeOf(const Particle& particle) const {
  // Depth is how far the particle is inside a fade, from the full length down to 0 when fading in.
  // With a fade-in of 500, a transparency of 200 and an age of 100, the depth is 400, so the
  // transparency is 160 and the zoom has gone 80% of the way to the fade's zoom.
  int64_t depth = int64_t{param.nFadein} - particle.age;
  int64_t length = param.nFadein;
  if (depth <= 0 || length <= 0) {
    // Looked at once the fade-in is over or absent. With a duration of 2000 and a fade-out of 500,
    // an age of 1900 gives a depth of 400 and so the same 160.
    depth = int64_t{particle.age} - param.nDuration + param.nFadeout;
    length = param.nFadeout;
  }
  if (depth <= 0 || length <= 0) return {0, particle.zoom};
  return {int64_t{SaturateCoordinate(depth)} * param.nFadeTransparency / length,
          particle.zoom + (param.rFadeZoom - particle.zoom) * static_cast<double>(depth) /
                              static_cast<double>(length)};
}

void ParticleSystem::Draw(OXN_DRAW_CONTEXT& context, const SpriteParam& look) const {
  constexpr int64_t kSolid = kInvisible;
  const int64_t opacity = kSolid - std::min(look.nTransparency, kInvisible);
  AffineAxes axes;
  // One record serves all particles. Its matrix points at the axes above, which are refilled
  // before each draw. The fixed-point flag is set whatever the sprite uses, because the corners
  // below are in 16.16.
  ESpriteDrawParam draw = {.flags = (look.nFlags & ~kSpriteOwnFlags) | kDrawFixedPoint,
                           .dim_color = look.rgbDimColor,
                           .light_color = look.rgbLightColor,
                           .z = look.rZOrder,
                           .matrix = &axes,
                           .color_parameter = look.rgbColorParam1};

  for (const Particle& particle : particles) {
    const ParticleImage* const image = ImageOf(particle);
    const PointF shown = particle.shown;
    if (image == nullptr) continue;
    // Written as a negation so that a position that is not a number is skipped too. At the limit,
    // 32000 * 65536 is 2097152000, which still fits 32 bits.
    if (!(std::fabs(shown.x) < kFarthestDrawn && std::fabs(shown.y) < kFarthestDrawn)) continue;

    const Fade fade = FadeOf(particle);
    // The fade's result can lie outside the valid range, so it is clamped before it becomes an
    // opacity.
    const int64_t own_opacity = kSolid - std::clamp<int64_t>(fade.transparency, 0, kSolid);
    const auto zoom = static_cast<float>(fade.zoom);
    const Point pivot = {ToFixed(image->center.x), ToFixed(image->center.y)};
    Point corner = {RoundFloatToInt(shown.x * kFixedOne), RoundFloatToInt(shown.y * kFixedOne)};
    // The corner starts as the place of the picture's centre and is read again after this call, so
    // the call has to come before draw.x and draw.y are set.
    axes =
        ComputeAffineAxes(corner, &pivot, zoom, zoom, static_cast<float>(particle.angle), kUpright);
    draw.x = corner.x;
    draw.y = corner.y;
    draw.image = FrameAt(*image->animation, particle.animation_time);
    // The opacities multiply: a particle at half opacity on a sprite at half opacity is drawn at a
    // quarter.
    draw.transparency = static_cast<uint32_t>(kSolid - own_opacity * opacity / kSolid);
    context.DrawImage(draw);
  }
}

}  // namespace pimora
