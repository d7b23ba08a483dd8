// RTM_RESOURCE_INTERFACE.
#include <map>
#include <mutex>

#include "host/graphics/plugins/interfaces.h"
#include "host/graphics/sprite/sprite.h"
#include "script/vm/context.h"

namespace pimora {
namespace {

using Self = RTM_RESOURCE_INTERFACE;

RTMResource& ResourceOf(Self* self) { return OwnerOf<RTMResource>(self); }

// The media whose addresses plug-ins have been told. A plug-in cannot make one, so any that it
// attaches already has an owner, with whom the new one must share it.
class LentMedia {
 public:
  // Returns the bare address and remembers it for Find. A null medium is not recorded and comes
  // back as null.
  void* Lend(const std::shared_ptr<ZAMObject>& medium) {
    const std::scoped_lock lock(mutex_);
    // Dead entries are swept at each loan, so the map does not grow with media that are long gone.
    std::erase_if(media_, [](const auto& entry) { return entry.second.expired(); });
    // Lending one medium twice leaves a single entry, since the address is the key.
    if (medium) media_[medium.get()] = medium;
    return medium.get();
  }

  // Null for an address that is not a live medium's.
  std::shared_ptr<ZAMObject> Find(void* address) {
    const std::scoped_lock lock(mutex_);
    const auto found = media_.find(address);
    // lock() makes a new share in the same step as it checks for life, so the medium cannot die
    // between the test and its use. An entry that has expired but is not yet swept gives null,
    // like an unknown address.
    return found == media_.end() ? nullptr : found->second.lock();
  }

 private:
  std::mutex mutex_;
  // Weak, so that a loan does not keep the medium alive: it dies with its last real owner,
  // whatever address a plug-in still holds.
  std::map<void*, std::weak_ptr<ZAMObject>> media_;
};

// One for all resources, so an address that GetObject gave for one of them can be attached to
// another.
LentMedia lent_media;

// ---- The medium.

RTMResult LoadFile(Self* self, const char16_t* name, RTMServiceTable* engine) {
  return ResourceOf(self).LoadFile(TextOf(name), ContextOf(engine)).Word();
}

RTMResult LoadSoundFile(Self* self, const char16_t* name, int32_t threshold,
                        RTMServiceTable* engine) {
  return ResourceOf(self).LoadSoundFile(TextOf(name), threshold, ContextOf(engine)).Word();
}

RTMResult LoadMidiFile(Self* self, const char16_t* name, RTMServiceTable* engine) {
  return ResourceOf(self).LoadMidiFile(TextOf(name), ContextOf(engine)).Word();
}

RTMResult ShareSound(Self* self, Self* other) {
  return ResourceOf(self).ShareSound(ResourceOf(other)).Word();
}

RTMResult AttachObject(Self* self, void* address, int32_t kind, const char16_t* name) {
  const std::shared_ptr<ZAMObject> medium = lent_media.Find(address);
  // Null and unknown addresses both find nothing. Only the unknown one fails here; a null goes on
  // to AttachObject as an empty medium.
  if (address && !medium) return RTM_FAILURE;
  return ResourceOf(self).AttachObject(medium, RTMResource::Kind{kind}, TextOf(name)).Word();
}

// ---- Playing.

RTMResult PlayFrom(Self* self, int32_t start, int32_t end, int32_t loop, int32_t rewind_position,
                   int32_t group) {
  return ResourceOf(self).PlayFrom({start, end, loop != 0, rewind_position}, group).Word();
}

RTMResult GetVolume(Self* self, float* left, float* right) {
  const StereoVolume volume = ResourceOf(self).GetVolume();
  *left = volume.left;
  *right = volume.right;
  return RTM_SUCCESS;
}

RTMResult SetVolume(Self* self, float left, float right) {
  ResourceOf(self).SetVolume({left, right});
  return RTM_SUCCESS;
}

RTMResult SetVolumeEnvelope(Self* self, const RTMStereoVolume* points, int32_t duration) {
  std::vector<StereoVolume> curve;
  // The array comes without a count: exactly kSegmentPoints points are read, whatever the
  // duration, so the plug-in must supply that many.
  for (const RTMStereoVolume& point : std::span(points, VolumeEnvelope::kSegmentPoints)) {
    curve.push_back({point.left, point.right});
  }
  return ResourceOf(self).SetVolumeEnvelope(std::move(curve), duration).Word();
}

// The total volume belongs to a group and not to a resource, so it is set through a static method
// and `self` goes unused.
RTMResult SetTotalVolume(Self* /*self*/, int32_t group, float volume) {
  return RTMResource::SetTotalVolume(group, volume).Word();
}

constexpr RTM_RESOURCE_INTERFACE kEntries = {
    .LoadFile = LoadFile,
    .LoadSoundFile = LoadSoundFile,
    .LoadMidiFile = LoadMidiFile,
    .ShareSound = ShareSound,
    .Release = [](Self* self) { return ResourceOf(self).Release().Word(); },
    .PlayFrom = PlayFrom,
    .Stop = [](Self* self) { return ResourceOf(self).Stop().Word(); },
    .Pause = [](Self* self) { return ResourceOf(self).Pause().Word(); },
    .Restart = [](Self* self) { return ResourceOf(self).Restart().Word(); },
    .GetVolume = GetVolume,
    .SetVolume = SetVolume,
    .IsPlaying = [](Self* self) -> int32_t { return ResourceOf(self).IsPlaying(); },
    .SetVolumeEnvelope = SetVolumeEnvelope,
    .CancelVolumeEnvelope = kAlwaysSucceeds<RTMResource, &RTMResource::CancelVolumeEnvelope>,
    .IsPendingEnvelope = [](Self* self) -> int32_t { return ResourceOf(self).IsPendingEnvelope(); },
    .GetTotalVolume = [](Self*, int32_t group) { return RTMResource::GetTotalVolume(group); },
    .SetTotalVolume = SetTotalVolume,
    .AttachObject = AttachObject,
    .GetObject = [](Self* self) { return lent_media.Lend(ResourceOf(self).GetSharedObject()); },
};
// A method added to the table without an entry here would be a null pointer for plug-ins. The
// count makes that a build error, so raise 19 together with the initialiser.
static_assert(sizeof(kEntries) == 19 * sizeof(void*));

}  // namespace

TypedInterface ResourceInterface() {
  auto typed =
      TypedInterface::Of<RTMResource>(u"RTM_RESOURCE_INTERFACE", NameMatch::kIgnoreCase, kEntries);
  // The second cast keeps this table from sprites: an object that passes as both a resource and a
  // sprite is not offered it.
  typed.is_offered_by = [](RTMObject& object) {
    return CastTo<RTMResource>(&object) && !CastTo<RTMSprite>(&object);
  };
  return typed;
}

}  // namespace pimora
