// A resource's life, loading and persistence. The payload is:
//
//   i32 kind, group, decode threshold
//   i32 rewind position, start, end, loop     from which playing resumes
//   f32 left and right volume
//   text file name
//   reference to the resource whose sound is shared
#include "host/graphics/resource/resource.h"

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "host/graphics/resource/image_export.h"
#include "host/graphics/resource/sound_resource.h"
#include "host/graphics/script_files.h"
#include "image/holder/media_loader.h"
#include "script/object/dump_text.h"
#include "script/object/messages.h"
#include "script/object/runtime/locks.h"
#include "script/object/value_context.h"
#include "sound/midi/midi_music.h"

namespace pimora {
namespace {

// Ends the search for the origin of a shared sound, which a damaged save could make endless.
constexpr int kLongestSharingChain = 256;

}  // namespace

RTMResource::RTMResource(std::shared_ptr<ZAMObject> borrowed)
    : object_(std::move(borrowed)), envelope_([this](StereoVolume volume) { SetVolume(volume); }) {}

RTMResource::~RTMResource() { RTMResource::Release().Ignore(); }

ZAMError RTMResource::Release() {
  envelope_.Cancel();
  if (IsPlaying()) Stop().Ignore();
  SetGroup(kNotPlaying);
  Hold(nullptr, Kind::kNone);
  SetFileName({});
  sound_source_.SetTarget(nullptr);
  return zamErrSuccess;
}

// Loading

// The name is kept even when the contents are refused.
template <class Attach>
ZAMError RTMResource::LoadNamed(std::u16string_view name, RTMValueContext* context, Attach attach) {
  std::u16string own_name(name);  // It may be the one that is about to go.
  Release().Ignore();
  const std::unique_ptr<ZAMFileObject> stream = OpenFileStream(own_name, context);
  const ZAMError result = stream ? attach(*stream) : zamErrGeneral;
  SetFileName(std::move(own_name));
  return result;
}

ZAMError RTMResource::LoadFile(std::u16string_view name, RTMValueContext* context) {
  return LoadNamed(name, context, [this](ZAMFileObject& stream) { return AttachImage(stream); });
}

ZAMError RTMResource::LoadSoundFile(std::u16string_view name, int32_t threshold,
                                    RTMValueContext* context) {
  return LoadNamed(name, context,
                   [&](ZAMFileObject& stream) { return AttachSound(stream, threshold); });
}

ZAMError RTMResource::LoadMidiFile(std::u16string_view name, RTMValueContext* context) {
  return LoadNamed(name, context, [this](ZAMFileObject& stream) { return AttachMidi(stream); });
}

ZAMError RTMResource::AttachImage(ZAMFileObject& stream) {
  Release().Ignore();
  auto image = std::make_unique<PIXMediaLoader>();
  if (image->LoadImageStream(stream).Failed()) return zamErrGeneral;
  Hold(std::move(image), Kind::kImage);
  return zamErrSuccess;
}

ZAMError RTMResource::AttachSound(ZAMFileObject& stream, int32_t threshold) {
  Release().Ignore();
  if (threshold < 0) threshold = ESoundResource::kUsualThreshold;
  auto sound = std::make_unique<ESoundResource>();
  if (sound->Load(stream, static_cast<uint32_t>(threshold)).Failed()) return zamErrGeneral;
  Hold(std::move(sound), Kind::kSound);
  SetThreshold(threshold);
  return zamErrSuccess;
}

ZAMError RTMResource::AttachMidi(ZAMFileObject& stream) {
  Release().Ignore();
  auto music = std::make_unique<EMidiMusic>();
  if (music->Load(stream).Failed()) return zamErrGeneral;
  Hold(std::move(music), Kind::kMidi);
  return zamErrSuccess;
}

ZAMError RTMResource::ShareSound(RTMResource& other) {
  std::shared_ptr<const EWaveSound> samples = other.GetSound();
  if (!samples) return zamErrGeneral;
  if (&other == this) return zamErrSuccess;

  auto sound = std::make_unique<ESoundResource>();
  RETURN_IF_ERROR(sound->Share(std::move(samples)));
  const LifeWatch keep_other(other);  // This resource may be its last owner.
  RETURN_IF_ERROR(AttachObject(std::move(sound), Kind::kSound));
  sound_source_.SetTarget(&other);
  return zamErrSuccess;
}

ZAMError RTMResource::AttachObject(std::shared_ptr<ZAMObject> object, Kind kind,
                                   std::u16string_view name) {
  std::u16string own_name(name);
  Release().Ignore();
  if (!object) return zamErrSuccess;
  if (kind < Kind::kImage || kind > Kind::kMidi) return zamErrGeneral;
  Hold(std::move(object), kind);
  SetFileName(std::move(own_name));
  return zamErrSuccess;
}

ZAMError RTMResource::SaveImage(std::u16string_view name, std::u16string_view mime_type,
                                RTMValueContext* context) const {
  const std::shared_ptr<ZAMObject> object = GetSharedObject();
  const auto* const image = CastTo<PIXMediaLoader>(object.get());
  if (!image || !image->GetImage()) return zamErrGeneral;
  return SuccessIf(ExportImage(*image, name, mime_type, context).Succeeded());
}

// Operators

ValuePtr RTMResource::Duplicate() { return std::make_unique<RTMResource>(GetBorrowed()); }

ZAMError RTMResource::Move(RTMValueContext& context, ValuePtr& source) {
  auto* const other = CastTo<RTMResource>(FinalValue(source.get()));
  if (!other) return u"Resource オブジェクトに Resource 以外のオブジェクトを代入しようとしました。";
  if (other != this) {
    std::shared_ptr<ZAMObject> borrowed = other->GetBorrowed();
    Release().Ignore();
    Hold(std::move(borrowed), Kind::kNone);
  }
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

ZAMError RTMResource::UnaryOperate(RTMValueContext&, UnaryOperator) {
  return u"Resource 型には単項演算子は定義されていません。";
}

ZAMError RTMResource::Operate(RTMValueContext&, BinaryOperator, ValuePtr&) {
  return u"Resource 型には二項演算子は定義されていません。";
}

ZAMError RTMResource::Compare(RTMValueContext&, int32_t&, Comparison, RTMObject&) {
  return u"Resource 型には比較演算子は定義されていません。";
}

// Persistence

// The sound source designates the resource whose sound is shared and owns nothing, so no path
// leads through it. Preparing it would read it while Release() rebinds it on another thread.
void RTMResource::PrepareSave() {}

RTMObject* RTMResource::GetSavedMember(int32_t index) {
  return index == kSoundSourceMember ? &sound_source_ : nullptr;
}

ZAMError RTMResource::Save(ZAMFileObject& file, RTMValueContext& context) {
  envelope_.Finish();
  const SavedPlay playing = RefreshResume();
  const StereoVolume volume = GetVolume();
  const SavedMedium medium = GetSavedMedium();

  BinaryWriter out(file);
  out.WriteI32(static_cast<int32_t>(medium.kind));
  out.WriteI32(playing.group);
  out.WriteI32(medium.threshold);
  out.WriteI32(playing.resume.rewind_position);
  out.WriteI32(playing.resume.start);
  out.WriteI32(playing.resume.end);
  out.WriteI32(playing.resume.loop);
  out.WriteF32(volume.left);
  out.WriteF32(volume.right);
  out.WriteCountedWideText(medium.file_name);
  RETURN_IF_ERROR(out.Result(kObjectSaveFailed));
  return CopySoundSource().Save(file, context);
}

// Release() may rebind the source on another thread while a save writes it. Owning nothing, the
// copy writes the same bytes.
RTMReference RTMResource::CopySoundSource() const {
  const ReferenceLock lock;
  return RTMReference(sound_source_.Referent());
}

ZAMError RTMResource::Load(ZAMFileObject& file, RTMValueContext& context) {
  BinaryReader in(file);
  const auto kind = static_cast<Kind>(in.ReadI32());
  const int32_t group = in.ReadI32();
  const int32_t threshold = in.ReadI32();
  const Resume resume = {in.ReadI32(), in.ReadI32(), in.ReadI32(), in.ReadI32()};
  const StereoVolume volume = {in.ReadF32(), in.ReadF32()};
  const std::u16string name = in.ReadCountedWideText();
  RETURN_IF_ERROR(in.Result());

  if (!name.empty()) RETURN_IF_ERROR(Reload(kind, name, threshold, context));
  RETURN_IF_ERROR(sound_source_.Load(file, context));
  SetFileName(name);
  SetThreshold(threshold);
  resume_ = resume;
  saved_group_ = group;
  SetVolume(volume);
  return zamErrSuccess;
}

ZAMError RTMResource::Reload(Kind kind, std::u16string_view name, int32_t threshold,
                             RTMValueContext& context) {
  switch (kind) {
    case Kind::kImage:
      return LoadFile(name, &context);
    case Kind::kSound:
      return LoadSoundFile(name, threshold, &context);
    case Kind::kMidi:
      return LoadMidiFile(name, &context);
    default:
      return zamErrSuccess;
  }
}

// A sound that cannot be started again does not spoil the rest of the saved game.
ZAMError RTMResource::CommitAllReference(RTMValueContext& context) {
  RETURN_IF_ERROR(sound_source_.CommitAllReference(context));

  // The source may itself be a sharer of the same load whose turn has not come yet. Any other
  // source is live, and another thread's Release() may rebind its link meanwhile: it is only read,
  // through a copy, as the save does.
  auto* source = CastTo<RTMResource>(CopySoundSource().Referent());
  for (int step = 0; source && !source->GetSound() && step < kLongestSharingChain; ++step) {
    if (source->sound_source_.HasSavedPath()) {
      RETURN_IF_ERROR(source->sound_source_.CommitAllReference(context));
    }
    source = CastTo<RTMResource>(source->CopySoundSource().Referent());
  }
  if (source) ShareSound(*source).Ignore();

  const int32_t group = std::exchange(saved_group_, kNotPlaying);
  if (group == kNotPlaying) return zamErrSuccess;
  PlayFrom({resume_.start, resume_.end, resume_.loop != 0, resume_.rewind_position}, group)
      .Ignore();
  return zamErrSuccess;
}

ZAMError RTMResource::DumpObject(EStreamBuffer& out, int, RTMValueContext&) {
  if (kind_ == Kind::kImage) {
    DumpText(out, u"Image : " + file_name_);
  } else if (kind_ == Kind::kSound) {
    DumpText(out, u"Sound : " + file_name_);
  } else {
    DumpText(out, u"[no-resource]");
  }
  return zamErrSuccess;
}

void RTMResource::DetachReferrers(RTMValueContext& context) {
  sound_source_.DetachReferrers(context);
  RTMObject::DetachReferrers(context);
}

}  // namespace pimora
