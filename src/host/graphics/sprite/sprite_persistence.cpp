// A saved sprite says where its picture came from, and holds no pixels:
//
//   u32 version, reference parent
//   i32 created format, width, height; u32 format of the depth buffer, or 0
//   text form name, reference form source
//   the Resource's payload
//   hash control states, reference tone filter
//   the appearance                      see SaveAppearance()
//   reference image source, reference alpha source
//   i32 loops, position, start position, end position, duration     of the frame animation
//   the activation
//   u32 0
//
// Each child puts itself back into its parent, once everything is loaded.

#include "host/graphics/resource/resource_manager.h"
#include "host/graphics/script_structures.h"
#include "host/graphics/sprite/sprite.h"
#include "image/holder/animation.h"
#include "script/object/dump_text.h"
#include "script/object/messages.h"
#include "script/object/runtime/nesting.h"
#include "sprite/core/tree_lock.h"

namespace pimora {
namespace {

constexpr uint32_t kSaveVersion = 1;
constexpr uint32_t kReserved = 0;

void VisitPlayback(auto& playback, auto visit) {
  visit(playback.loops);
  visit(playback.position);
  visit(playback.start_position);
  visit(playback.end_position);
  visit(playback.duration);
}

template <class T>
T LoadValue(BinaryReader& in) {
  T value = {};
  LoadFields(in, value);
  return value;
}

}  // namespace

RTMObject* RTMSprite::GetSavedMember(int32_t index) {
  switch (index) {
    case kImageSource:
      return &image_source_;
    case kAlphaSource:
      return &alpha_source_;
    case kParent:
      return &saved_parent_;
    case kFormSource:
      return &form_source_;
    case kToneFilter:
      return &tone_filter_;
    case kControlStates:
      return &control_states_;
    default:
      return RTMResource::GetSavedMember(index);
  }
}

void RTMSprite::PrepareSave() {
  RTMResource::PrepareSave();
  for (int32_t index = kImageSource; index < kEndOfMembers; ++index) {
    PrepareMember(RTMSprite::GetSavedMember(index), index);
  }
}

// Saving

ZAMError RTMSprite::Save(ZAMFileObject& file, RTMValueContext& context) {
  const ScopedTreeLock lock;
  BinaryWriter out(file);
  out.WriteU32(kSaveVersion);
  // A Reference of this save's own, not saved_parent_: a save on another thread may be preparing
  // this sprite's members meanwhile.
  RETURN_IF_ERROR(RTMReference(FromNode(GetParent())).Save(file, context));

  out.WriteI32(created_.format);
  out.WriteI32(created_.width);
  out.WriteI32(created_.height);
  const PIXImageBuffer* const depth = GetZBuffer().GetImage();
  out.WriteU32(depth ? depth->format : 0);
  out.WriteCountedWideText(form_name_);
  RETURN_IF_ERROR(form_source_.Save(file, context));
  RETURN_IF_ERROR(RTMResource::Save(file, context));
  RETURN_IF_ERROR(control_states_.Save(file, context));
  RETURN_IF_ERROR(tone_filter_.Save(file, context));

  SaveAppearance(out);
  RETURN_IF_ERROR(image_source_.Save(file, context));
  RETURN_IF_ERROR(alpha_source_.Save(file, context));
  VisitPlayback(GetPlayback(), [&](auto field) { out.Write(field); });
  activation_.Save(out);
  out.WriteU32(kReserved);
  return out.Result(kObjectSaveFailed);
}

void RTMSprite::SaveAppearance(BinaryWriter& out) const {
  out.WriteU32(GetFlags());
  SaveFields(out, IsBackFilled());
  out.WriteU32(GetBackColor());
  SaveFields(out, IsDynamicModeRequested());
  out.WriteI32(GetPriority());
  SaveFields(out, HasVisibleFlag());
  SaveFields(out, GetParameter());
  out.WriteU32(alpha_slope_);
  out.WriteI32(blend_degree_);
  SaveFields(out, *GetScreenPosition());
  out.WriteU32(GetDrawFunctionFlags());
  out.WriteU32(GetRenderFunctionFlags());
  out.WriteCountedWideText(GetSpriteID());
  out.WriteU32(kReserved);
  out.WriteI32(frame_index_);
  SaveFields(out, frame_part_);
}

// Loading

ZAMError RTMSprite::Load(ZAMFileObject& file, RTMValueContext& context) {
  const ScopedTreeLock lock;
  BinaryReader in(file);
  in.ReadU32();  // There is only one version.
  RETURN_IF_ERROR(saved_parent_.Load(file, context));

  const CreatedImage created = {in.ReadI32(), in.ReadI32(), in.ReadI32()};
  const bool has_depth = in.ReadU32() == kImageZBuffer;
  const std::u16string form_name = in.ReadCountedWideText();
  RETURN_IF_ERROR(in.Result());

  RETURN_IF_ERROR(form_source_.Load(file, context));
  // This releases the sprite if it loads a file, so the image and the name are put in place after.
  RETURN_IF_ERROR(RTMResource::Load(file, context));
  RETURN_IF_ERROR(control_states_.Load(file, context));
  RETURN_IF_ERROR(tone_filter_.Load(file, context));
  form_name_ = form_name;
  created_ = created;
  if (created.Exists() && !CreateRecordedImage(created)) return kOutOfMemory;
  if (has_depth) CreateZBuffer();

  LoadAppearance(in);
  RETURN_IF_ERROR(in.Result());
  RETURN_IF_ERROR(image_source_.Load(file, context));
  RETURN_IF_ERROR(alpha_source_.Load(file, context));
  Playback playback;
  VisitPlayback(playback, [&](auto& field) { LoadFields(in, field); });
  SetPlayback(playback);
  activation_.Load(in);
  if (in.ReadU32() != kReserved) in.Fail();
  return in.Result();
}

void RTMSprite::LoadAppearance(BinaryReader& in) {
  SetFlags(in.ReadU32());
  const bool back_filled = LoadValue<bool>(in);
  SetBackColor(in.ReadU32(), back_filled);
  EnableDynamicMode(LoadValue<bool>(in));
  SetPriority(in.ReadI32());
  SetVisible(LoadValue<bool>(in));
  SetParameter(LoadValue<SpriteParam>(in));
  alpha_slope_ = in.ReadU32();
  blend_degree_ = in.ReadI32();
  SetScreenPosition(LoadValue<E3DVector>(in));
  SetDrawFunctionFlags(in.ReadU32());
  SetRenderFunctionFlags(in.ReadU32());
  SetSpriteID(in.ReadCountedWideText());
  if (in.ReadU32() != kReserved) in.Fail();
  frame_index_ = in.ReadI32();
  LoadFields(in, frame_part_);
}

ZAMError RTMSprite::CommitAllReference(RTMValueContext& context) {
  const ScopedTreeLock lock;
  RETURN_IF_ERROR(RTMResource::CommitAllReference(context));
  for (int32_t index = kImageSource; index < kEndOfMembers; ++index) {
    RETURN_IF_ERROR(RTMSprite::GetSavedMember(index)->CommitAllReference(context));
  }

  // Getting an image moves the rotation centre and the projection, and resets the draw flags.
  const SpriteParam param = GetParameter();
  const E3DVector screen_position = *GetScreenPosition();
  const RTMReference alpha_source(alpha_source_.Referent());  // Building a form forgets it.
  RestoreImage();
  RestoreForm();
  RestoreAlphaImage(CastTo<RTMResource>(alpha_source.Referent()));
  SetParameter(param);
  SetScreenPosition(screen_position);

  auto* const parent = CastTo<RTMSprite>(saved_parent_.Referent());
  saved_parent_.SetTarget(nullptr);
  // A save from a time without the limit may hold a deeper tree, which would come back cut.
  if (parent && !parent->CanNestScriptSprite(*this)) return NestingLevel::kTooDeep;
  if (parent) parent->AddSprite(GetPriority(), this);
  InvalidateRect(nullptr);
  return zamErrSuccess;
}

void RTMSprite::RestoreImage() {
  auto* const resource = CastTo<RTMResource>(image_source_.Referent());
  const auto shared = resource ? resource->GetLoadedAnimation() : nullptr;
  const auto animation = shared ? shared : GetLoadedAnimation();
  if (!animation) return;

  // The frame index outlives the attachment it belongs to, and says nothing of a loaded file.
  if (shared && frame_index_ >= 0) {
    const PIXImageBuffer* frame = animation->GetFrameImage(static_cast<uint32_t>(frame_index_));
    if (frame) CreateImageReference(frame, &frame_part_);
    return;
  }
  const Playback saved = GetPlayback();
  AttachAnimation(*animation);
  BeginAnimation(saved.loops, saved.position, static_cast<int32_t>(saved.duration),
                 saved.start_position, saved.end_position)
      .Ignore();
}

void RTMSprite::RestoreForm() {
  RTMHash states;
  states.MergeDuplicates(control_states_);

  auto* const source = CastTo<RTMResourceManager>(form_source_.Referent());
  if (source && !form_name_.empty()) {
    // Building releases the sprite, which may hold the last Reference to the manager.
    const LifeWatch keep_source(*source);
    const std::u16string name = form_name_;
    const EWideString id = GetSpriteID();
    source->CreateFormPage(*this, name).Ignore();
    SetSpriteID(id);
    control_states_.MergeDuplicates(states);
  }
  ReplayControlStates(states);
}

void RTMSprite::RestoreAlphaImage(RTMResource* source) {
  if (!source) return;
  alpha_source_.SetTarget(source);
  if (const auto mask = source->GetLoadedAnimation())
    SetAlphaBuffer(mask->GetImage(), alpha_slope_);
}

ZAMError RTMSprite::DumpObject(EStreamBuffer& out, int level, RTMValueContext&) {
  const ScopedTreeLock lock;
  std::u16string text = u"<画像未設定>";
  const auto append = [&text](const auto&... pieces) {
    (text.append(std::u16string_view(EWideString(pieces))), ...);
  };
  if (const PIXImageBuffer* image = GetImage()) {
    text.clear();
    append(u"<画像サイズ = ", image->width, u"x", image->height, u" ", image->bits_per_pixel,
           u"bpp>");
  }

  const std::u16string line = u"\r\n" + std::u16string(static_cast<size_t>(level + 1), u'\t');
  if (!GetFileName().empty()) append(line, u"ファイル = \"", GetFileName(), u"\"");
  append(line, u"表示座標 = (", GetPosition().x, u",", GetPosition().y, u")");
  append(line, u"透明度 = ", static_cast<int32_t>(GetTransparency()));
  append(line, u"表示優先度 = ", GetPriority());
  DumpText(out, text);
  return zamErrSuccess;
}

}  // namespace pimora
