// The ParticleModel's methods, and its saved form:
//
//   the ModelJoint's payload
//   u32 images, and for each: reference source, 2 floats origin
//   i32 rate, the parameters (272 bytes)
//   u32 particles, and 184 bytes for each
#include "3d/render/render_polygon.h"
#include "host/3d/model/polygon_model.h"
#include "host/3d/particles/particle_model.h"
#include "host/3d/render/render_sprite.h"
#include "host/graphics/locked_method.h"
#include "host/graphics/particles/flickness_layout.h"
#include "host/graphics/resource/resource.h"
#include "script/object/messages.h"

namespace pimora {

// A member without a name is only saved.
template <>
struct ScriptLayout<ParticleParam3D> {
  static constexpr std::u16string_view kName = u"ParticleParam3D";
  static void Members(auto& param, auto visit) {
    uint32_t padding = 0;
    visit(u"nFlags", param.nFlags);
    visit(u"nDuration", param.nDuration);
    visit(u"nAnimationSpeed", param.nAnimationSpeed);
    visit(u"nFadein", param.nFadein);
    visit(u"nFadeout", param.nFadeout);
    visit(u"nFadeTransparency", param.nFadeTransparency);
    visit(u"rFadeZoom", param.rFadeZoom);
    visit(u"vGenWidth", param.vGenWidth);
    visit(u"vGenAngle", param.vGenAngle);
    visit(u"rGenAngleRange", param.rGenAngleRange);
    visit(u"rGenVelocity", param.rGenVelocity);
    visit(u"rGenVelocityRange", param.rGenVelocityRange);
    visit(u"rShrink", param.rShrink);
    visit(u"vRevBaseAxis", param.vRevBaseAxis);
    visit(u"", padding);
    visit(u"rRevSpeed", param.rRevSpeed);
    visit(u"rRevSpeedRange", param.rRevSpeedRange);
    visit(u"vRevRevAxis", param.vRevRevAxis);
    visit(u"", padding);
    visit(u"rRevRevRange", param.rRevRevRange);
    visit(u"rZoom", param.rZoom);
    visit(u"rZoomRange", param.rZoomRange);
    for (auto& wobble : param.pfFlickness) visit(u"", wobble);  // An Array to scripts.
    visit(u"vGenSpeed", param.vGenSpeed);
    visit(u"", padding);
    visit(u"rGenSpeedRange", param.rGenSpeedRange);
    visit(u"vStream", param.vStream);
    visit(u"vGravity", param.vGravity);
  }
};

template <>
struct ScriptLayout<Particle3D> {
  static void Members(auto& particle, auto visit) {
    const auto visit_all = [&](auto&... fields) { (visit(u"", fields), ...); };
    double unused = 0;
    visit_all(particle.image, particle.age, particle.animation_time);
    visit_all(particle.shown, particle.position, particle.velocity, particle.fall);
    visit_all(particle.axis, particle.angle, particle.spin, particle.zoom);
    for (auto& wobble : particle.wobbles)
      visit_all(wobble.amplitude, unused, wobble.period, unused);
    for (auto& wobble : particle.wobbles) visit_all(wobble.direction);
  }
};

namespace {

ZAMError SetParticleImageLimit(RTMParticleModel& model, MethodCall& call,
                               std::optional<int32_t> count) {
  return call.Return(model.SetParticleImageLimit(count.value_or(1)).Code());
}

ZAMError SetParticleImage(RTMParticleModel& model, MethodCall& call, RTMResource* resource) {
  RTMObject* source = resource;
  if (!source) source = call.Object<RTMPolygonModel>(1, RTMPolygonModel::kTypeName);
  std::optional<PointF> origin;
  if (auto* point = NamedStructureArgument<PointF>(call, 2)) origin = ReadStructure<PointF>(point);
  int32_t index = 0;
  RETURN_IF_ERROR(call.Read(3, index));
  return call.Return(model.SetParticleImage(source, origin, index).Code());
}

ZAMError SetParticleParameter(RTMParticleModel& model, MethodCall& call) {
  const RTMStructure* const structure = NamedStructureArgument<ParticleParam3D>(call, 1);
  if (!structure) return call.Return();

  auto param = ReadStructure<ParticleParam3D>(structure);
  if (const auto* array = As<RTMArray>(FinalValue(structure->GetMember(u"pfFlickness")))) {
    for (size_t index = 0; index < param.pfFlickness.size(); ++index) {
      const auto* wobble = CastTo<RTMStructure>(FinalValue(array->Elements().At(index)));
      param.pfFlickness[index] = ReadStructure<ParticleFlickness>(wobble);
    }
  }
  model.SetParticleParameter(param);
  return call.Return();
}

ZAMError CreateParticle(RTMParticleModel& model, MethodCall& call, int32_t count) {
  model.GenerateParticles(count);
  return call.Return();
}

ZAMError SetParticleGenerator(RTMParticleModel& model, MethodCall& call, int32_t rate) {
  model.SetParticleGenerator(rate);
  return call.Return();
}

ZAMError AdvanceParticleTime(RTMParticleModel& model, MethodCall& call, int32_t milliseconds) {
  model.AdvanceParticles(milliseconds);
  return call.Return();
}

ZAMError AddModelToRenderer(RTMParticleModel& model, MethodCall& call, RTMRenderSprite* renderer) {
  const ZAMError result = renderer ? model.AddToRenderer(*renderer) : zamErrGeneral;
  return call.Return(result.Code());
}

MethodTable MakeMethods() {
  return MethodTable(
      {
          LockedMethod<SetParticleImageLimit>(u"SetParticleImageLimit", 1, 2),
          LockedMethod<SetParticleImage>(u"SetParticleImage", 1, 4),
          LockedMethod<SetParticleParameter>(u"SetParticleParameter", 2),
          LockedMethod<CreateParticle>(u"CreateParticle", 2),
          LockedMethod<SetParticleGenerator>(u"SetParticleGenerator", 2),
          LockedMethod<AdvanceParticleTime>(u"AdvanceParticleTime", 2),
          LockedMethod<AddModelToRenderer>(u"AddModelToRenderer", 2),
      },
      {.unknown_name = u"ParticleModel の定義されていないメンバ関数を呼び出そうとしました。"},
      RTMModelJoint::Methods(), MethodOrder::kOwnFirst);
}

}  // namespace

const MethodTable& RTMParticleModel::Methods() {
  static const MethodTable table = MakeMethods();
  return table;
}

void RTMParticleModel::PrepareSave() {
  RTMModelJoint::PrepareSave();
  int32_t index = kFirstSubclassMember;
  for (const auto& image : images_) PrepareMember(&image->source, index--);
}

RTMObject* RTMParticleModel::GetSavedMember(int32_t index) {
  if (index > kFirstSubclassMember) return RTMModelJoint::GetSavedMember(index);
  EParticleImage* const image = FindImage(static_cast<uint32_t>(kFirstSubclassMember - index));
  return image ? &image->source : nullptr;
}

ZAMError RTMParticleModel::Save(ZAMFileObject& file, RTMValueContext& context) {
  const ScopedTreeLock lock;
  RETURN_IF_ERROR(RTMModelJoint::Save(file, context));
  BinaryWriter out(file);
  out.WriteU32(static_cast<uint32_t>(images_.size()));
  for (const auto& image : images_) {
    RETURN_IF_ERROR(image->source.Save(file, context));
    SaveFields(out, image->origin);
  }
  out.WriteI32(rate_);
  SaveFields(out, param_);
  SaveFields(out, particles_);
  return out.Result(kObjectSaveFailed);
}

ZAMError RTMParticleModel::Load(ZAMFileObject& file, RTMValueContext& context) {
  const ScopedTreeLock lock;
  RETURN_IF_ERROR(RTMModelJoint::Load(file, context));
  BinaryReader in(file);
  const int32_t entries = in.ReadI32();
  // Each entry stores at least its origin, so the file shows how many it can really hold.
  if (!in.CanHold(static_cast<uint32_t>(entries), sizeof(PointF))) return zamErrGeneral;
  RETURN_IF_ERROR(SetParticleImageLimit(entries));
  for (const auto& image : images_) {
    RETURN_IF_ERROR(image->source.Load(file, context));
    LoadFields(in, image->origin);
  }
  rate_ = in.ReadI32();
  LoadFields(in, param_);
  LoadFields(in, particles_);
  return in.Result();
}

ZAMError RTMParticleModel::RestoreLinks(RTMValueContext& context) {
  RETURN_IF_ERROR(RTMModelJoint::RestoreLinks(context));
  for (const auto& image : images_) {
    RETURN_IF_ERROR(image->source.CommitAllReference(context));
    if (auto* model = CastTo<RTMPolygonModel>(image->source.Referent())) {
      RETURN_IF_ERROR(model->CommitAllReference(context));
    }
    image->Resolve(image->origin);
  }
  return zamErrSuccess;
}

}  // namespace pimora
