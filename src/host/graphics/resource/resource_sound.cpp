// Playing, and the volumes of resources, their groups and the mixer.
#include <algorithm>
#include <array>
#include <mutex>

#include "base/math/rounding.h"
#include "codec/container/tag_info.h"
#include "host/graphics/devices.h"
#include "host/graphics/resource/resource.h"
#include "image/holder/animation.h"
#include "sound/hux/sound_stream.h"
#include "sound/midi/midi_music.h"

namespace pimora {
namespace {

// The state that all resources share. Its mutex also guards each resource's medium, group, volume
// and resume data. It is recursive because the methods call one another while holding it: SetGroup
// calls SetVolume, which calls GetTotalVolume and GetStream.
struct VolumeGroups {
  std::recursive_mutex mutex;
  std::array<float, RTMResource::kGroupCount> volumes = {1, 1, 1, 1};
  // The resources that have a group. One that ends by itself stays until it is stopped.
  std::vector<RTMResource*> playing;
};

// Built at the first call, so it is ready however early a resource is made.
VolumeGroups& Groups() {
  static VolumeGroups groups;
  return groups;
}

bool IsGroup(int32_t group) { return group >= 0 && group < RTMResource::kGroupCount; }

uint32_t ToDeviceVolume(double volume) {
  return static_cast<uint32_t>(
      std::max(RoundDoubleToInt(std::min(volume, 1.0) * kFullDeviceVolume), 0));
}

// Tells a sound that names its own rewind point from one that does not, which GetRewindPoint alone
// cannot say.
bool HasRewindTag(const HUXSoundStream& sound) {
  YAVTagInfo tags;
  tags.ParseDescription(sound.GetPlayer().GetYAVFile().GetDescription());
  return tags.GetTag(YAVTag::kRewindPoint) != nullptr;
}

// Any negative position stands for the sound's own rewind point; 0 is a real position.
int32_t ResolveRewind(const HUXSoundStream& sound, int32_t position) {
  return position >= 0 ? position : static_cast<int32_t>(sound.GetRewindPoint());
}

// Shares the ownership of the whole medium.
template <class Medium>
std::shared_ptr<Medium> SharedAs(const std::shared_ptr<ZAMObject>& object) {
  auto* const medium = CastTo<Medium>(object.get());
  return medium ? std::shared_ptr<Medium>(object, medium) : nullptr;
}

}  // namespace

// Hands out a share, so a caller can go on using the medium after the lock is given back, even if
// Hold replaces it meanwhile.
std::shared_ptr<ZAMObject> RTMResource::GetSharedObject() const {
  const std::scoped_lock lock(Groups().mutex);
  return object_;
}

// Gives the object only while the kind is kNone. Object and kind are read under one lock, because
// Hold changes them together.
std::shared_ptr<ZAMObject> RTMResource::GetBorrowed() const {
  const std::scoped_lock lock(Groups().mutex);
  return kind_ == Kind::kNone ? object_ : nullptr;
}

std::shared_ptr<PIXAnimation> RTMResource::GetLoadedAnimation() const {
  return SharedAs<PIXAnimation>(GetSharedObject());
}

std::shared_ptr<EWaveSound> RTMResource::GetSound() const {
  return SharedAs<EWaveSound>(GetSharedObject());
}

std::shared_ptr<HUXSoundStream> RTMResource::GetStream() const {
  return SharedAs<HUXSoundStream>(GetSharedObject());
}

std::shared_ptr<EMidiMusic> RTMResource::GetMidi() const {
  return SharedAs<EMidiMusic>(GetSharedObject());
}

// The old medium ends after the lock is given back.
void RTMResource::Hold(std::shared_ptr<ZAMObject> object, Kind kind) {
  const std::scoped_lock lock(Groups().mutex);
  object_.swap(object);
  kind_ = kind;
}

void RTMResource::SetFileName(std::u16string name) {
  const std::scoped_lock lock(Groups().mutex);
  file_name_.swap(name);
}

void RTMResource::SetThreshold(int32_t threshold) {
  const std::scoped_lock lock(Groups().mutex);
  threshold_ = threshold;
}

RTMResource::SavedMedium RTMResource::GetSavedMedium() const {
  const std::scoped_lock lock(Groups().mutex);
  return {kind_, threshold_, file_name_};
}

int32_t RTMResource::GetGroup() const {
  const std::scoped_lock lock(Groups().mutex);
  return group_;
}

// The one place that changes group_, which keeps it in step with the playing list: a resource is
// listed once, and only while it has a group. Setting the volume last makes the new group's gain
// reach the medium.
void RTMResource::SetGroup(int32_t group) {
  VolumeGroups& groups = Groups();
  const std::scoped_lock lock(groups.mutex);
  if (group_ != kNotPlaying) std::erase(groups.playing, this);
  group_ = group;
  if (group_ != kNotPlaying) groups.playing.push_back(this);
  SetVolume(volume_);
}

// Playing

ZAMError RTMResource::Play(int32_t rewind_position, int32_t group) {
  const std::shared_ptr<const HUXSoundStream> sound = GetStream();
  const bool tagged = sound && rewind_position != kNeverRewind && HasRewindTag(*sound);
  return PlayFrom({.loop = rewind_position >= 0 || tagged, .rewind_position = rewind_position},
                  group);
}

// Starts the medium anew, whatever it was doing. The medium is fetched once at the top, so the
// same one is used throughout, and a resource without one is still taken out of its group.
ZAMError RTMResource::PlayFrom(const Portion& portion, int32_t group) {
  const std::shared_ptr<HUXSoundStream> sound = GetStream();
  const std::shared_ptr<EMidiMusic> music = GetMidi();
  Stop().Ignore();
  if (!sound && !music) return zamErrGeneral;

  if (sound) sound->SetOutputDevice(&GetSoundMixer());
  // Joining the group comes before playing, so that the first samples already sound at the group's
  // volume. If playing fails, the group is left again.
  SetGroup(group);
  const ZAMError result =
      sound ? sound->PlaySection(static_cast<uint32_t>(portion.start), portion.end, portion.loop,
                                 ResolveRewind(*sound, portion.rewind_position))
            : music->Play(portion.loop);
  if (result.Failed()) {
    SetGroup(kNotPlaying);
    return result;
  }
  const std::scoped_lock lock(Groups().mutex);
  resume_ = {portion.rewind_position, portion.start, portion.end, portion.loop ? 1 : 0};
  return zamErrSuccess;
}

ZAMError RTMResource::SetRewindingPortion(int32_t rewind_position, int32_t end, bool loop) {
  const std::shared_ptr<HUXSoundStream> sound = GetStream();
  return sound ? sound->SetLoop(ResolveRewind(*sound, rewind_position), end, loop) : zamErrGeneral;
}

// The group is left first, even when there is no medium and the result is a failure.
ZAMError RTMResource::Stop() {
  SetGroup(kNotPlaying);
  if (const auto sound = GetStream()) return sound->Stop();
  const auto music = GetMidi();
  return music ? music->Stop() : zamErrGeneral;
}

ZAMError RTMResource::Pause() {
  if (const auto sound = GetStream()) return sound->Pause();
  const auto music = GetMidi();
  return music ? music->Pause() : zamErrGeneral;
}

ZAMError RTMResource::Restart() {
  if (const auto sound = GetStream()) return sound->Restart();
  const auto music = GetMidi();
  return music ? music->Restart() : zamErrGeneral;
}

bool RTMResource::IsPlaying() const {
  if (const auto sound = GetStream()) return sound->IsPlaying();
  const auto music = GetMidi();
  return music && music->IsPlaying();
}

// A loop begins again from its start, and anything else goes on from where it is.
RTMResource::SavedPlay RTMResource::RefreshResume() {
  const std::scoped_lock lock(Groups().mutex);
  const std::shared_ptr<const HUXSoundStream> sound = GetStream();
  // A sound that ended by itself is still listed, and would otherwise be saved as playing.
  if (group_ != kNotPlaying && !IsPlaying()) SetGroup(kNotPlaying);
  if (group_ != kNotPlaying && sound) {
    resume_.loop = sound->IsLooping() ? 1 : 0;
    if (resume_.loop == 0) resume_.start = static_cast<int32_t>(sound->GetPosition());
  }
  return {group_, resume_};
}

// Volumes

StereoVolume RTMResource::GetVolume() const {
  const std::scoped_lock lock(Groups().mutex);
  return volume_;
}

// Keeps the resource's own volume apart from the group's gain, so the gain is never multiplied in
// twice. Outside a group the volume is only stored, with a gain of 1 reported to OnVolumeApplied;
// SetGroup passes it to the medium later.
void RTMResource::SetVolume(StereoVolume volume) {
  const std::scoped_lock lock(Groups().mutex);
  volume_ = volume;
  const float gain = IsGroup(group_) ? GetTotalVolume(group_) : 1;
  OnVolumeApplied({volume.left * gain, volume.right * gain});
  if (!IsGroup(group_)) return;

  if (const auto sound = GetStream()) {
    sound->SetVolume(volume.left * gain, volume.right * gain).Ignore();
  } else if (const auto music = GetMidi()) {
    // Music has a single volume, so the two sides are averaged: left 1, right 0.5 and gain 0.5
    // give 0.375.
    music->SetVolume(ToDeviceVolume((double{volume.left} + volume.right) * gain / 2)).Ignore();
  }
}

float RTMResource::GetTotalVolume(int32_t group) {
  if (group == kMasterVolume) {
    const auto [left, right] = GetSoundMixer().GetVolume();
    if (left > kFullDeviceVolume || right > kFullDeviceVolume) return 1;  // It cannot say.
    return static_cast<float>(left + right) / (2 * kFullDeviceVolume);
  }
  const std::scoped_lock lock(Groups().mutex);
  return IsGroup(group) ? Groups().volumes[static_cast<size_t>(group)] : 1;
}

// The master volume goes to the mixer and needs no lock here. A group's volume is stored and then
// applied afresh to the members that are listed, each from its own stored volume. SetVolume does
// not alter the list, so the loop may call it.
ZAMError RTMResource::SetTotalVolume(int32_t group, float volume) {
  if (group == kMasterVolume) {
    return GetSoundMixer().SetVolume({ToDeviceVolume(volume), ToDeviceVolume(volume)});
  }
  if (!IsGroup(group)) return zamErrGeneral;

  VolumeGroups& groups = Groups();
  const std::scoped_lock lock(groups.mutex);
  groups.volumes[static_cast<size_t>(group)] = volume;
  for (RTMResource* resource : groups.playing) {
    if (resource->group_ == group) resource->SetVolume(resource->volume_);
  }
  return zamErrSuccess;
}

// Needs a medium, but not one that is playing.
ZAMError RTMResource::SetVolumeEnvelope(std::vector<StereoVolume> points, int32_t milliseconds) {
  if (!GetSound() && !GetMidi()) return zamErrGeneral;
  return envelope_.Start(std::move(points), milliseconds);
}

}  // namespace pimora
