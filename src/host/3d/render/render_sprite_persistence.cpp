// A render sprite's saved form:
//
//   u32 version, reference parent
//   u32 size, and that many bytes of the settings in VisitSettings()
//   u32 lights, and 32 bytes for each
//   reference root joint, from version 2 on
#include "base/diagnostics/trace.h"
#include "base/text/wide_string.h"
#include "host/3d/joint/model_joint.h"
#include "host/3d/render/render_sprite.h"
#include "host/graphics/script_structures.h"
#include "host/graphics/sprite/sprite.h"
#include "script/object/dump_text.h"
#include "script/object/messages.h"
#include "sprite/core/tree_lock.h"

namespace pimora {
namespace {

// Save() writes this number and Load() refuses a higher one. Older files still load, so a new part
// of the record needs a version test of its own, as the root joint has.
constexpr uint32_t kVersion = 2;
constexpr uint32_t kFirstVersionWithRootJoint = 2;
// Save() writes this as the size without measuring, so it must equal the bytes that
// VisitSettings() puts out. A field added there has to be counted here.
constexpr uint32_t kSettingsSize = 120;
constexpr uint32_t kLightSize = 32;

template <class Visit>
void VisitLight(E3DLightEntry& light, Visit visit) {
  // Written as 0, and read into this local and dropped. It must stay in the list, since it is part
  // of each light's fixed size.
  uint32_t reserved = 0;
  visit(light.type, light.color, light.brightness, light.parameter, light.vector, reserved);
}

auto FieldSaver(BinaryWriter& out) {
  // The fold handles the fields from left to right, so the order of the arguments is the order in
  // the file. The lambda refers to the writer, which must outlive it.
  return [&out](const auto&... fields) { (SaveFields(out, fields), ...); };
}

auto FieldLoader(BinaryReader& in) {
  return [&in](auto&... fields) { (LoadFields(in, fields), ...); };
}

}  // namespace

// Serves both directions: whatever `visit` leaves in a field is put back.
template <class Visit>
void RTMRenderSprite::VisitSettings(Visit visit) {
  Rect clip = setup_.clip.value_or(Rect());
  ViewKey from = curve_.GetKey(0);
  ViewKey to = curve_.GetKey(1);
  uint32_t sorting_flags = GetSortingFlags();

  visit(setup_.priority, setup_.heap_size, setup_.list_capacity, setup_.thread_mode, clip);
  visit(near_z_, far_z_);
  // The file interleaves the two keys: both eyes, then both targets, then both rolls.
  visit(from.eye, to.eye, from.target, to.target, from.roll, to.roll);
  visit(sorting_flags, curve_mode_, duration_, elapsed_);

  // The file has no flag for an unset clip, so an empty rectangle is taken to mean that there is
  // none.
  setup_.clip = clip.IsEmpty() ? std::nullopt : std::optional(clip);
  SetKey(0, from);
  SetKey(1, to);
  SetSortingFlags(sorting_flags);
}

void RTMRenderSprite::PrepareSave() {
  // The indices given out here are those that GetSavedMember() turns back into members, so the two
  // must list the same references.
  PrepareMember(&parent_source_, kParent);
  PrepareMember(&root_joint_, kRootJoint);
}

RTMObject* RTMRenderSprite::GetSavedMember(int32_t index) {
  if (index == kParent) return &parent_source_;
  return index == kRootJoint ? &root_joint_ : nullptr;
}

ZAMError RTMRenderSprite::Save(ZAMFileObject& file, RTMValueContext& context) {
  const ScopedTreeLock lock;
  BinaryWriter out(file);
  out.WriteU32(kVersion);
  RETURN_IF_ERROR(parent_source_.Save(file, context));
  out.WriteU32(kSettingsSize);
  VisitSettings(FieldSaver(out));
  out.WriteU32(static_cast<uint32_t>(lights_.size()));
  for (E3DLightEntry& light : lights_) VisitLight(light, FieldSaver(out));
  // Checks all the plain writes above at once, before the root joint writes to the same file by
  // itself.
  RETURN_IF_ERROR(out.Result(kObjectSaveFailed));
  return root_joint_.Save(file, context);
}

ZAMError RTMRenderSprite::Load(ZAMFileObject& file, RTMValueContext& context) {
  const ScopedTreeLock lock;
  BinaryReader in(file);
  const uint32_t version = in.ReadU32();
  if (in.Failed() || version > kVersion) return zamErrGeneral;
  RETURN_IF_ERROR(parent_source_.Load(file, context));

  // A shorter record is accepted, and the fields past its end are read as zeros from this array. A
  // longer one is refused, as it would not fit.
  std::array<uint8_t, kSettingsSize> settings = {};
  const uint32_t size = in.ReadU32();
  if (size > kSettingsSize || !in.ReadBytes(settings.data(), size)) return zamErrGeneral;
  BinaryReader fields(settings);
  VisitSettings(FieldLoader(fields));

  const uint32_t light_count = in.ReadU32();
  // Tests the count against the bytes that are left before `lights_` is sized by it, so a damaged
  // count cannot ask for a huge allocation.
  if (!in.CanHold(light_count, kLightSize)) return zamErrGeneral;
  lights_.assign(light_count, {});
  for (E3DLightEntry& light : lights_) VisitLight(light, FieldLoader(in));
  RETURN_IF_ERROR(in.Result());

  // Cleared before the version test, or a sprite that loads a version 1 file would keep the root
  // joint it had before.
  root_joint_.SetTarget(nullptr);
  if (version < kFirstVersionWithRootJoint) return zamErrSuccess;
  return root_joint_.Load(file, context);
}

ZAMError RTMRenderSprite::CommitAllReference(RTMValueContext& context) {
  const ScopedTreeLock lock;
  RETURN_IF_ERROR(parent_source_.CommitAllReference(context));
  RETURN_IF_ERROR(root_joint_.CommitAllReference(context));
  // Its own turn may come later, and a scene that stands still is gathered only this once.
  if (RTMModelJoint* root = GetRootJoint()) RETURN_IF_ERROR(root->CommitAllReference(context));

  // The renderer is not in the file and is rebuilt from the loaded settings. That has to wait
  // until here, because the parent can only be looked up once its reference is committed.
  if (auto* parent = CastTo<RTMSprite>(parent_source_.Referent())) RestoreRenderer(*parent);
  // A failure is traced but not returned, so a scene that cannot be drawn does not make the whole
  // load fail.
  if (UpdateRendering().Failed()) {
    zamDebugTrace("Failed to UpdateRendering at RTMRenderSprite::CommitAllReference\n");
  }
  return zamErrSuccess;
}

void RTMRenderSprite::RestoreRenderer(RTMSprite& parent) {
  // The steps below need the renderer that joining the parent sets up, so they are skipped when it
  // fails.
  if (JoinParent(parent, setup_).Failed()) return;
  SetZClipRange(near_z_, far_z_).Ignore();
  PlaceCamera(curve_.GetKey(0));
  if (!lights_.empty()) SetLights(lights_).Ignore();
  // Puts a running animation back where it was saved: 250 of 1000 elapsed gives 0.25. With both at
  // 0 the test fails, which also keeps the division away from zero.
  if (elapsed_ < duration_) SetViewOnCurve(static_cast<double>(elapsed_) / duration_);
}

ZAMError RTMRenderSprite::DumpObject(EStreamBuffer& out, int, RTMValueContext&) {
  const ScopedTreeLock lock;
  DumpText(out, u"ポリゴン数 = ");
  DumpText(out, EWideString(static_cast<int32_t>(GetPolygons().size())));
  return zamErrSuccess;
}

}  // namespace pimora
