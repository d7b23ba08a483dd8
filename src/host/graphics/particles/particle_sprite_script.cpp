// The ParticleSprite's methods, and its saved form:
//
//   the Sprite's payload
//   u32 images, and for each: reference source, point centre
//   reference mask source, the mask parameters (40 bytes)
//   i32 rate, the particle parameters (216 bytes), rect rectangle, rect box
//   u32 particles, and 152 bytes for each
#include "host/graphics/locked_method.h"
#include "host/graphics/particles/flickness_layout.h"
#include "host/graphics/particles/particle_sprite.h"
#include "host/graphics/script_structures.h"
#include "script/object/messages.h"

namespace pimora {

// A member without a name is only saved.
template <>
struct ScriptLayout<ParticleParam> {
  static constexpr std::u16string_view kName = u"ParticleParam";
  // The order of the visits is also the order in the save, so moving, adding or removing a member
  // changes the 216 bytes and breaks existing saves. Six integers take 24 bytes, twelve reals 96,
  // the two wobbles 64, and the last four members 32.
  static void Members(auto& param, auto visit) {
    visit(u"nFlags", param.nFlags);
    visit(u"nDuration", param.nDuration);
    visit(u"nAnimationSpeed", param.nAnimationSpeed);
    visit(u"nFadein", param.nFadein);
    visit(u"nFadeout", param.nFadeout);
    visit(u"nFadeTransparency", param.nFadeTransparency);
    visit(u"rFadeZoom", param.rFadeZoom);
    visit(u"rGenWidth", param.rGenWidth);
    visit(u"rGenHeight", param.rGenHeight);
    visit(u"rGenAngle", param.rGenAngle);
    visit(u"rGenAngleRange", param.rGenAngleRange);
    visit(u"rGenVelocity", param.rGenVelocity);
    visit(u"rGenVelocityRange", param.rGenVelocityRange);
    visit(u"rShrink", param.rShrink);
    visit(u"rRevSpeed", param.rRevSpeed);
    visit(u"rRevSpeedRange", param.rRevSpeedRange);
    visit(u"rZoom", param.rZoom);
    visit(u"rZoomRange", param.rZoomRange);
    for (auto& wobble : param.pfFlickness) visit(u"", wobble);  // An Array to scripts.
    visit(u"vGenSpeed", param.vGenSpeed);
    visit(u"rGenSpeedRange", param.rGenSpeedRange);
    visit(u"vStream", param.vStream);
    visit(u"vGravity", param.vGravity);
  }
};

template <>
struct ScriptLayout<ParticleMaskParam> {
  // The members add up to the 40 bytes of the saved form: three pairs of 8, two words of 4 and a
  // direction of 8.
  static void Members(auto& param, auto visit) {
    visit(u"", param.offset);
    visit(u"", param.scale);
    visit(u"", param.sample);
    visit(u"", param.flags);
    visit(u"", param.point_count);
    visit(u"", param.direction);
  }
};

template <>
struct ScriptLayout<Particle> {
  static void Members(auto& particle, auto visit) {
    // Stand for the gaps in the saved record: zeros when saving, while on loading they take up the
    // stored bytes and are dropped. Without them the fields after them would be read from the
    // wrong place.
    uint32_t unused_word = 0;
    double unused_real = 0;
    visit(u"", particle.slot);
    visit(u"", particle.age);
    visit(u"", particle.animation_time);
    visit(u"", particle.shown);
    visit(u"", particle.position);
    visit(u"", particle.velocity);
    visit(u"", particle.fall);
    // The fields so far take 44 bytes; this word brings the angle to offset 48. With 24 bytes of
    // reals, 64 of wobbles, 8 of direction and 8 of phase, the record comes to 152.
    visit(u"", unused_word);
    visit(u"", particle.angle);
    visit(u"", particle.spin);
    visit(u"", particle.zoom);
    for (auto& wobble : particle.wobbles) {
      visit(u"", wobble.amplitude);
      visit(u"", unused_real);
      visit(u"", wobble.period);
      visit(u"", unused_real);
    }
    visit(u"", particle.wobble_direction);
    visit(u"", particle.wobble_phase);
  }
};

namespace {

template <class Record>
Record ReadArgument(const MethodCall& call, size_t index, const Record& defaults) {
  return ReadStructure(NamedStructureArgument<Record>(call, index), defaults);
}

ZAMError SetParticleImageLimit(RTMParticleSprite& sprite, MethodCall& call,
                               std::optional<int32_t> count) {
  // A call without a count asks for one slot.
  return call.ReturnResult(sprite.SetParticleImageLimit(count.value_or(1)));
}

ZAMError SetParticleImage(RTMParticleSprite& sprite, MethodCall& call, RTMResource* source) {
  int32_t slot = 0;
  RETURN_IF_ERROR(call.Read(3, slot));
  // Stays empty when no point is passed, which makes the sprite use the middle of the picture. A
  // point of (0, 0) is a real centre and is kept.
  std::optional<Point> center;
  if (const auto* point = NamedStructureArgument<Point>(call, 2))
    center = ReadStructure<Point>(point);
  return call.ReturnResult(sprite.SetParticleImage(source, center, slot));
}

ZAMError SetParticleParameter(RTMParticleSprite& sprite, MethodCall& call) {
  const RTMStructure* const structure = NamedStructureArgument<ParticleParam>(call, 1);
  // Without a structure the call succeeds and the sprite keeps the parameters it had.
  if (!structure) return call.Return();

  // Reads into a new record, so nothing of the sprite's former parameters is carried over.
  auto param = ReadStructure<ParticleParam>(structure);
  if (const auto* array = As<RTMArray>(FinalValue(structure->GetMember(u"pfFlickness")))) {
    std::vector<ParticleFlickness> wobbles = ReadStructures<ParticleFlickness>(*array);
    // Brings the list to exactly the two wobbles of the record, so the copy can't run past its
    // end. From an array of three the last is dropped; an array of one is filled up with a zero
    // amplitude, which adds no swing.
    wobbles.resize(param.pfFlickness.size());
    std::ranges::copy(wobbles, param.pfFlickness.begin());
  }
  sprite.SetParticleParameter(param);
  return call.Return();
}

ZAMError SetParticleGeneratorMask(RTMParticleSprite& sprite, MethodCall& call,
                                  RTMResource* source) {
  // The record's own defaults serve for what the script leaves out: no offset, a scale and spacing
  // of 1.0, and the direction (1, 0). The sprite is touched after all arguments are read, so a
  // failed read leaves its mask as it was.
  ParticleMaskParam param;
  param.offset = ReadArgument(call, 2, param.offset);
  param.scale = ReadArgument(call, 3, param.scale);
  param.sample = ReadArgument(call, 4, param.sample);
  RETURN_IF_ERROR(call.Read(5, param.flags));
  RETURN_IF_ERROR(call.Read(6, param.point_count));
  param.direction = ReadArgument(call, 7, param.direction);
  sprite.SetParticleGeneratorMask(source, param);
  return call.Return();
}

ZAMError SetParticleRectangle(RTMParticleSprite& sprite, MethodCall& call) {
  sprite.SetParticleRectangle(ReadArgument(call, 1, Rect{0, 0, 640, 480}));
  return call.Return();
}

// A count of 0 or less creates nothing, and a large one stops at the system's limit of particles.
ZAMError CreateParticle(RTMParticleSprite& sprite, MethodCall& call, int32_t count) {
  sprite.CreateParticle(count);
  return call.Return();
}

// The rate counts births in 100 seconds, so 1000 means ten a second.
ZAMError SetParticleGenerator(RTMParticleSprite& sprite, MethodCall& call, int32_t rate) {
  sprite.SetParticleGenerator(rate);
  return call.Return();
}

}  // namespace

const MethodTable& RTMParticleSprite::Methods() {
  // The names need their namespace here: inside a member function, SetParticleImage alone would
  // mean the class's own method and not the function above. The counts include the sprite, so
  // SetParticleGeneratorMask with its seven arguments goes up to 8.
  static const MethodTable table(
      {
          LockedMethod<pimora::SetParticleImageLimit>(u"SetParticleImageLimit", 1, 2),
          LockedMethod<pimora::SetParticleImage>(u"SetParticleImage", 1, 4),
          LockedMethod<pimora::SetParticleParameter>(u"SetParticleParameter", 2),
          LockedMethod<pimora::SetParticleGeneratorMask>(u"SetParticleGeneratorMask", 1, 8),
          LockedMethod<pimora::SetParticleRectangle>(u"SetParticleRectangle", 2),
          LockedMethod<pimora::CreateParticle>(u"CreateParticle", 2),
          LockedMethod<pimora::SetParticleGenerator>(u"SetParticleGenerator", 2),
      },
      {.bad_index = u"定義されていない ParticleSprite 型のメンバ関数を呼び出しています。"},
      RTMSprite::Methods(), MethodOrder::kOwnFirst);
  return table;
}

RTMObject* RTMParticleSprite::CastByTypeName(std::u16string_view type_name) {
  return type_name == kTypeName ? this : RTMSprite::CastByTypeName(type_name);
}

// The numbers given out here must agree with GetSavedMember: the mask comes first, and the image
// slots follow it, so slot 2 has the number kMaskMember + 3.
void RTMParticleSprite::PrepareSave() {
  RTMSprite::PrepareSave();
  int32_t index = kFirstImageMember;
  for (RTMReference& source : image_sources_) PrepareMember(&source, index++);
  PrepareMember(&mask_source_, kMaskMember);
}

RTMObject* RTMParticleSprite::GetSavedMember(int32_t index) {
  // Smaller numbers belong to the base class.
  if (index < kMaskMember) return RTMSprite::GetSavedMember(index);
  if (index == kMaskMember) return &mask_source_;
  // A number past the last slot gives null.
  const auto slot = static_cast<size_t>(index - kFirstImageMember);
  return slot < image_sources_.size() ? &image_sources_[slot] : nullptr;
}

// Load depends on this exact order. Pictures are not written, just the references to their
// resources; origins chosen in advance are not written either.
ZAMError RTMParticleSprite::Save(ZAMFileObject& file, RTMValueContext& context) {
  const ScopedTreeLock lock;
  RETURN_IF_ERROR(RTMSprite::Save(file, context));
  BinaryWriter out(file);
  out.WriteU32(static_cast<uint32_t>(image_sources_.size()));
  for (size_t slot = 0; slot < image_sources_.size(); ++slot) {
    RETURN_IF_ERROR(image_sources_[slot].Save(file, context));
    SaveFields(out, system_.images[slot].center);
  }
  RETURN_IF_ERROR(mask_source_.Save(file, context));
  SaveFields(out, system_.origins.mask_param);
  out.WriteI32(system_.rate);
  SaveFields(out, system_.param);
  SaveFields(out, rectangle_);
  SaveFields(out, system_.box);
  SaveFields(out, system_.particles);
  // Errors of the writer itself are gathered and reported here, while a failing base class or
  // reference ends the save at once.
  return out.Result(kObjectSaveFailed);
}

ZAMError RTMParticleSprite::Load(ZAMFileObject& file, RTMValueContext& context) {
  const ScopedTreeLock lock;
  RETURN_IF_ERROR(RTMSprite::Load(file, context));
  BinaryReader in(file);
  // A negative number turns into a huge unsigned one for the test that follows: -1 asks for
  // 4294967295 centres. SetParticleImageLimit then checks the count against its own limit, and
  // makes the references and image slots that the loop fills.
  const int32_t slots = in.ReadI32();
  // Each slot stores at least its centre, so the file shows how many it can really hold.
  if (!in.CanHold(static_cast<uint32_t>(slots), sizeof(Point))) return zamErrGeneral;
  RETURN_IF_ERROR(SetParticleImageLimit(slots));
  // Stops at the first failed read, which is reported right after the loop, so a short file does
  // not go on through all the slots.
  for (size_t slot = 0; slot < image_sources_.size() && !in.Failed(); ++slot) {
    RETURN_IF_ERROR(image_sources_[slot].Load(file, context));
    LoadFields(in, system_.images[slot].center);
  }
  RETURN_IF_ERROR(in.Result());
  RETURN_IF_ERROR(mask_source_.Load(file, context));
  // Drops the old mask and any points chosen from it before the new parameters are read. The new
  // mask image comes later, from CommitAllReference.
  system_.origins = {};
  LoadFields(in, system_.origins.mask_param);
  system_.rate = in.ReadI32();
  LoadFields(in, system_.param);
  LoadFields(in, rectangle_);
  LoadFields(in, system_.box);
  // A particle's slot is taken as stored. ImageOf compares it with the number of images before
  // using it, so a slot out of range means a particle without a picture.
  LoadFields(in, system_.particles);
  return in.Result();
}

ZAMError RTMParticleSprite::CommitAllReference(RTMValueContext& context) {
  const ScopedTreeLock lock;
  RETURN_IF_ERROR(RTMSprite::CommitAllReference(context));
  for (RTMReference& source : image_sources_) RETURN_IF_ERROR(source.CommitAllReference(context));
  RETURN_IF_ERROR(mask_source_.CommitAllReference(context));
  // Must follow the commits above, because it reads what the references point to. Until then the
  // loaded system has its centres and particles but not its new pictures.
  ResolveSources();
  return zamErrSuccess;
}

void RTMParticleSprite::DetachReferrers(RTMValueContext& context) {
  RTMSprite::DetachReferrers(context);
  for (RTMReference& source : image_sources_) source.DetachReferrers(context);
  mask_source_.DetachReferrers(context);
  // The system holds pictures of its own besides the references, so these are released too. The
  // particles remain, but ImageOf finds nothing for them and Draw passes them over.
  for (ParticleImage& image : system_.images) image.animation = nullptr;
  system_.origins.mask = nullptr;
}

}  // namespace pimora
