/*
 * Ties a particle system to a sprite in the tree and to the resources its pictures come from. A
 * setter stores the picture in the system, which draws it, and the resource in a reference beside
 * it, from which ResolveSources can fetch the picture again. The two lists of image slots must
 * therefore keep the same length. As time passes, the system moves the swarm and measures its box,
 * and the sprite uses that box for its own rectangle and to have the parent repainted.
 */
#include "host/graphics/particles/particle_sprite.h"

#include "engine/render3d/render_context.h"
#include "image/holder/animation.h"
#include "platform/threads/clock.h"

namespace pimora {
namespace {

std::shared_ptr<const PIXAnimation> AnimationOf(const RTMResource* source) {
  return source != nullptr ? source->GetLoadedAnimation() : nullptr;
}

ImageRef MaskOf(const RTMResource* source) {
  const auto animation = AnimationOf(source);
  return ImageRef::Share(animation ? animation->GetImage() : nullptr);
}

}  // namespace

// The clock seeds the random numbers. The system is declared before the references, so its image
// count is known when they are made.
RTMParticleSprite::RTMParticleSprite()
    : system_(platform::TickCount()), image_sources_(system_.images.size()) {}

// Runs before the members are destroyed, so the sprite is out of the tree while its swarm still
// exists.
RTMParticleSprite::~RTMParticleSprite() { LeaveTree(); }

// Pictures

ZAMError RTMParticleSprite::SetParticleImageLimit(int32_t count) {
  if (count < 0 || count > kMaxImages) return zamErrGeneral;
  // The references live in a deque, where adding or removing at the end leaves the others at their
  // addresses.
  system_.images.resize(static_cast<size_t>(count));
  while (std::ssize(image_sources_) > count) image_sources_.pop_back();
  while (std::ssize(image_sources_) < count) image_sources_.emplace_back();
  return zamErrSuccess;
}

ZAMError RTMParticleSprite::SetParticleImage(RTMResource* source, std::optional<Point> center,
                                             int32_t slot) {
  // A negative slot becomes a huge index and fails the same test as one past the end.
  const auto index = static_cast<size_t>(slot);
  if (index >= image_sources_.size()) return zamErrGeneral;
  const auto animation = AnimationOf(source);
  const Point middle =
      animation ? Point{animation->GetWidth() / 2, animation->GetHeight() / 2} : Point{};
  system_.images[index] = {animation, center.value_or(middle)};
  image_sources_[index].SetTarget(source);
  return zamErrSuccess;
}

void RTMParticleSprite::SetParticleGeneratorMask(RTMResource* source,
                                                 const ParticleMaskParam& param) {
  system_.SetMask(MaskOf(source), param);
  mask_source_.SetTarget(source);
}

// The centres are left alone, since they were loaded with the slots.
void RTMParticleSprite::ResolveSources() {
  for (size_t index = 0; index < image_sources_.size(); ++index) {
    system_.images[index].animation =
        AnimationOf(CastTo<RTMResource>(image_sources_[index].Referent()));
  }
  system_.origins.mask = MaskOf(CastTo<RTMResource>(mask_source_.Referent()));
}

// As a node

PointF RTMParticleSprite::PlaceOfBirth() const {
  const SpriteParam& param = GetParameter();
  // With the flag the position is in 16.16, so 6553600 means pixel 100.
  const float unit = (param.nFlags & kDrawFixedPoint) ? kFixedOne : 1;
  return {static_cast<float>(param.ptDstPos.x) / unit, static_cast<float>(param.ptDstPos.y) / unit};
}

Rect RTMParticleSprite::GetRectangle() const {
  return RTMSprite::GetRectangle().Union(system_.box);
}

std::optional<Rect> RTMParticleSprite::GetOpaqueRectangle() const {
  // Particles are drawn over the image and outside it, so a sprite that has some claims no opaque
  // area.
  const bool plain = system_.particles.empty() && !IsDynamicMode();
  return plain ? EImageSprite::GetOpaqueRectangle() : std::nullopt;
}

void RTMParticleSprite::Draw(OXN_RENDER_CONTEXT& target) {
  RTMSprite::Draw(target);
  system_.Draw(target.GetDrawContext(), GetParameter());
}

// The box is in the parent's coordinates already.
void RTMParticleSprite::InvalidateParticles() {
  if (GetParent() != nullptr && IsVisible() && !system_.box.IsEmpty()) {
    GetParent()->InvalidateRect(&system_.box);
  }
}

void RTMParticleSprite::AdvanceTime(uint32_t milliseconds) {
  if (GetAnimationFlags() & kAnimateEffects) {
    // The system replaces its box as it advances. The first call has the old place repainted, the
    // second the new one; without the first, particles would leave traces behind.
    InvalidateParticles();
    system_.AdvanceTime(milliseconds, PlaceOfBirth());
    InvalidateParticles();
  }
  RTMSprite::AdvanceTime(milliseconds);
}

}  // namespace pimora
