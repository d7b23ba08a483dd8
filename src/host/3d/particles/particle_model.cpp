// A particle model's images, time steps and drawing.
#include "host/3d/particles/particle_model.h"

#include <algorithm>

#include "3d/render/render_polygon.h"
#include "host/3d/model/polygon_model.h"
#include "host/graphics/resource/resource.h"
#include "image/holder/animation.h"
#include "platform/threads/clock.h"
#include "script/object/value_context.h"
#include "sprite/core/tree_lock.h"

namespace pimora {
namespace {

// Emits, ages and draws the particles of a joint, each showing one entry of an image list. An
// entry either borrows a script's polygon model or owns a sprite built from a resource's
// animation, and Resolve picks between the two. Each time step updates the particles, drops the
// dead ones and then adds births; drawing hangs each particle's model on a temporary joint below
// this one. Particles refer to images by index, so every lookup has to allow for a missing entry.
PointF MiddleOf(const PIXImageBuffer* image) {
  if (!image) return {};
  return {static_cast<float>(image->width) / 2, static_cast<float>(image->height) / 2};
}

}  // namespace

RTMParticleModel::RTMParticleModel() : random_(platform::TickCount()) {
  // Starts with one empty entry, so image 0 can be set without first raising the limit.
  images_.push_back(std::make_unique<EParticleImage>());
}

RTMParticleModel::~RTMParticleModel() { Withdraw(); }

// Images

void RTMParticleModel::EParticleImage::Resolve(std::optional<PointF> new_origin) {
  // A polygon model is used as it is, and new_origin has no effect on it.
  if (auto* polygons = CastTo<RTMPolygonModel>(source.Referent())) return SetEntryModel(polygons);
  const auto* resource = CastTo<RTMResource>(source.Referent());
  SetEntryAnimation(resource ? resource->GetLoadedAnimation() : nullptr, new_origin);
}

void RTMParticleModel::EParticleImage::SetEntryAnimation(std::shared_ptr<PIXAnimation> frames,
                                                         std::optional<PointF> new_origin) {
  // Drops the old sprite and animation first, so a source without an image leaves the entry empty.
  SetEntryModel(nullptr);
  animation = std::move(frames);
  PIXImageBuffer* const image = animation ? animation->GetImage() : nullptr;
  // Without a given origin the middle is used: a 64 by 32 image gives (32, 16), and no image gives
  // (0, 0).
  origin = new_origin.value_or(MiddleOf(image));
  if (!image) return;

  own_model = std::make_unique<E3DPolygonModel>();
  own_model->CreateImageSprite(image, nullptr, &origin);
  model = own_model.get();
}

void RTMParticleModel::EParticleImage::SetEntryModel(E3DPolygonModel* borrowed) {
  // The three change together, so an own_model never remains without its animation. ModelAt relies
  // on that when it uses the animation unchecked.
  animation = nullptr;
  own_model = nullptr;
  model = borrowed;
}

E3DPolygonModel* RTMParticleModel::EParticleImage::ModelAt(uint32_t animation_time) const {
  if (!own_model) return model.get();
  PIXImageBuffer* frame = animation->GetFrameImage(animation->GetSequencePosition(animation_time));
  // One sprite serves all particles of this entry, so it shows the frame of the latest call. A
  // null result makes the caller skip the particle.
  if (!frame || own_model->ChangeImage(frame, nullptr, &origin).Failed()) return nullptr;
  return own_model.get();
}

ZAMError RTMParticleModel::SetParticleImageLimit(int32_t count) {
  // Zero is allowed. Entries below the new limit are kept, and living particles may still hold
  // indices above it.
  if (count < 0 || count > kMaxImages) return zamErrGeneral;
  while (std::ssize(images_) > count) images_.pop_back();
  while (std::ssize(images_) < count) images_.push_back(std::make_unique<EParticleImage>());
  return zamErrSuccess;
}

ZAMError RTMParticleModel::SetParticleImage(RTMObject* source, std::optional<PointF> origin,
                                            int32_t index) {
  // A negative index turns into a very large one, so the same lookup rejects it.
  EParticleImage* const image = FindImage(static_cast<uint32_t>(index));
  if (!image) return zamErrGeneral;
  image->source.SetTarget(source);
  // Resolve reads the source, so the target must be set before it.
  image->Resolve(origin);
  return zamErrSuccess;
}

// Time

void RTMParticleModel::GenerateParticles(int64_t count) {
  // Births are cut to the room left: with 10 places free, 25 births add 10. With no room the loop
  // does not run.
  for (count = std::min(count, kMaxParticles - std::ssize(particles_)); count > 0; --count) {
    particles_.push_back(EParticle::Emit(param_, images_.size(), random_));
  }
}

uint32_t RTMParticleModel::AnimationLength(const EParticle& particle) const {
  const EParticleImage* const image = FindImage(particle.image);
  // An entry without an animation, such as a polygon model, counts as length 0.
  return image && image->animation ? static_cast<uint32_t>(image->animation->GetTotalTime()) : 0;
}

bool RTMParticleModel::AdvanceParticles(int32_t milliseconds) {
  if (milliseconds <= 0) return false;
  const bool had_particles = !particles_.empty();

  size_t survivors = 0;
  for (EParticle& particle : particles_) {
    particle.Update(param_, milliseconds);
    // Survivors move forward in place and keep their order: if B of A, B, C dies, C moves to slot
    // 1 and the size becomes 2. The write position never passes the read position.
    if (particle.Survive(param_, AnimationLength(particle))) particles_[survivors++] = particle;
  }
  particles_.resize(survivors);

  const int64_t births = random_.Births(rate_, milliseconds);
  // Births come after the update, so new particles are not aged by the step that created them.
  GenerateParticles(births);
  // Having had particles counts even if all of them just died, since their disappearance also
  // changes the picture.
  return had_particles || births > 0;
}

bool RTMParticleModel::AdvanceThisJoint(uint32_t milliseconds) {
  const bool moved = AdvanceParticles(static_cast<int32_t>(milliseconds));
  // The base call stands first so that short-circuiting cannot skip it when particles moved.
  return RTMModelJoint::AdvanceThisJoint(milliseconds) || moved;
}

// Drawing

// The particles follow the joint's own models and sub-joints.
ZAMError RTMParticleModel::AddAfterSubJoints(E3DRenderPolygon& renderer) {
  E3DModelJoint carrier;
  // Makes particle positions relative to this joint.
  carrier.SetParentJoint(this);
  for (const EParticle& particle : particles_) {
    const EParticleImage* const image = FindImage(particle.image);
    E3DPolygonModel* const model = image ? image->ModelAt(particle.animation_time) : nullptr;
    if (!model) continue;

    const EParticle::Look look = particle.GetLook(param_, GetAppearance().transparency);
    // The carrier is reused, so the previous particle's model must come off before the next goes
    // on.
    carrier.ClearModels();
    carrier.AddModel(model);
    carrier.local_matrix = look.matrix;
    carrier.local_position = E3DRealVector(particle.shown);
    RETURN_IF_ERROR(renderer.AddModel(carrier, EffectiveColors(), look.transparency));
  }
  return zamErrSuccess;
}

// As a script value

std::unique_ptr<E3DModelJoint> RTMParticleModel::CreateInstance() const {
  return std::make_unique<RTMParticleModel>();
}

RTMObject* RTMParticleModel::CastByTypeName(std::u16string_view type_name) {
  // Also answers to the base type's name, so a lookup for a plain ModelJoint accepts a particle
  // model.
  return type_name == kTypeName || type_name == RTMModelJoint::kTypeName ? this : nullptr;
}

ValuePtr RTMParticleModel::Duplicate() {
  auto copy = std::make_unique<RTMParticleModel>();
  copy->CopyFrom(*this);
  return copy;
}

ZAMError RTMParticleModel::Move(RTMValueContext& context, ValuePtr& source) {
  if (!CastTo<RTMModelJoint>(FinalValue(source.get()))) {
    return u"ParticleModel への不正な代入操作です。";
  }
  return RTMModelJoint::Move(context, source);
}

void RTMParticleModel::DetachReferrers(RTMValueContext& context) {
  RTMModelJoint::DetachReferrers(context);
  // By index and without the lock, since letting go of a value may run its script destructor.
  for (uint32_t index = 0; EParticleImage* image = FindImage(index); ++index) {
    {
      const ScopedTreeLock lock;
      // The entry may borrow its model from the source, so it lets go before the source is
      // detached.
      image->SetEntryModel(nullptr);
    }
    image->source.DetachReferrers(context);
  }
}

}  // namespace pimora
