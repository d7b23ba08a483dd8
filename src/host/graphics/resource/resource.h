// The script's Resource: one picture, sound or MIDI tune, with its playing state and volume. Every
// script sprite is one too.
//
// The medium is shared, so that releasing or reloading a resource never takes it from a sprite that
// still shows it or a sound that still reads it. A saved resource holds only the file's name.
// Every reader takes its own counted copy of the medium under the volume lock and works with that,
// so a reload on another thread meanwhile only leaves it finishing with the old medium.
//
// A resource is changed by one thread at a time. Its volume is also set by its envelope and through
// its group, so all volumes, the groups and the media behind them have one lock, which comes after
// the tree lock and before the sound devices' own.
#pragma once

#include <memory>
#include <string>

#include "host/graphics/resource/volume_envelope.h"
#include "script/object/values/reference.h"

namespace pimora {

class EMidiMusic;
class EWaveSound;
class HUXSoundStream;
class PIXAnimation;

class RTMResource : public RTMObject {
  ZAM_CLASS(RTMResource, RTMObject);

  static constexpr std::u16string_view kTypeName = u"Resource";

  // Saved games and plug-ins hold these numbers. A borrowed medium, such as a skin's, has no kind.
  enum class Kind : int32_t { kNone = 0, kImage = 1, kSound = 2, kMidi = 3 };

  static constexpr int32_t kGroupCount = 4;
  static constexpr int32_t kNotPlaying = -1;
  // In place of a group: the mixer's own volume.
  static constexpr int32_t kMasterVolume = INT32_MIN;

  static constexpr int32_t kDefaultThreshold = -1;
  // In place of a rewind position.
  static constexpr int32_t kRewindAsTagged = -1;
  static constexpr int32_t kNeverRewind = -2;

  // In samples.
  struct Portion {
    int32_t start = 0;
    int32_t end = -1;  // The sound's own.
    bool loop = false;
    int32_t rewind_position = kRewindAsTagged;
  };

  explicit RTMResource(std::shared_ptr<ZAMObject> borrowed = nullptr);
  ~RTMResource() override;

  // ---- The medium. Each loader releases the resource first. The context may be null.

  virtual ZAMError LoadFile(std::u16string_view name, RTMValueContext* context);
  virtual ZAMError AttachImage(ZAMFileObject& stream);
  // A sound with fewer samples than `threshold` is decoded at once, and one with four times as many
  // is streamed from its file.
  ZAMError LoadSoundFile(std::u16string_view name, int32_t threshold, RTMValueContext* context);
  ZAMError AttachSound(ZAMFileObject& stream, int32_t threshold);
  ZAMError LoadMidiFile(std::u16string_view name, RTMValueContext* context);
  ZAMError AttachMidi(ZAMFileObject& stream);
  // Becomes a second voice for the other's samples.
  ZAMError ShareSound(RTMResource& other);
  ZAMError AttachObject(std::shared_ptr<ZAMObject> object, Kind kind,
                        std::u16string_view name = {});
  virtual ZAMError Release();

  // Of the loaded picture only, never of one that a sprite has composed.
  ZAMError SaveImage(std::u16string_view name, std::u16string_view mime_type,
                     RTMValueContext* context) const;

  const std::u16string& GetFileName() const { return file_name_; }
  std::shared_ptr<ZAMObject> GetSharedObject() const;
  // Null when the medium is something else.
  std::shared_ptr<PIXAnimation> GetLoadedAnimation() const;
  std::shared_ptr<EWaveSound> GetSound() const;

  // ---- Playing (resource_sound.cpp).

  ZAMError Play(int32_t rewind_position = kRewindAsTagged, int32_t group = 0);
  ZAMError PlayFrom(const Portion& portion, int32_t group);
  ZAMError SetRewindingPortion(int32_t rewind_position, int32_t end, bool loop);
  ZAMError Stop();
  ZAMError Pause();
  ZAMError Restart();
  virtual bool IsPlaying() const;

  // What is heard is this volume times that of the group it was started in.
  StereoVolume GetVolume() const;
  void SetVolume(StereoVolume volume);
  // 1 for a group that does not exist.
  static float GetTotalVolume(int32_t group);
  static ZAMError SetTotalVolume(int32_t group, float volume);

  ZAMError SetVolumeEnvelope(std::vector<StereoVolume> points, int32_t milliseconds);
  void CancelVolumeEnvelope() { envelope_.Cancel(); }
  bool IsPendingEnvelope() const { return envelope_.IsActive(); }

  // ---- As a script value.

  std::u16string_view GetTypeName() const override { return kTypeName; }

  // Only a borrowed medium passes to a copy.
  ValuePtr Duplicate() override;
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;
  ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) override;
  ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) override;
  ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                   RTMObject& other) override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  // Subclasses number their members from 8.
  void PrepareSave() override;
  RTMObject* GetSavedMember(int32_t index) override;
  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError CommitAllReference(RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

  void DetachReferrers(RTMValueContext& context) override;

 protected:
  void SetGroup(int32_t group);
  // For a subclass with a sound of its own. Called under the volume lock, from any thread.
  virtual void OnVolumeApplied(StereoVolume /*heard*/) {}

 private:
  static constexpr int32_t kSoundSourceMember = 0;

  // How a restored resource starts again.
  struct Resume {
    static constexpr int32_t kNeverPlayed = 2;

    int32_t rewind_position = kRewindAsTagged;
    int32_t start = 0;
    int32_t end = -1;
    int32_t loop = kNeverPlayed;
  };

  template <class Attach>
  ZAMError LoadNamed(std::u16string_view name, RTMValueContext* context, Attach attach);
  ZAMError Reload(Kind kind, std::u16string_view name, int32_t threshold, RTMValueContext& context);
  RTMReference CopySoundSource() const;

  // In resource_sound.cpp.
  void Hold(std::shared_ptr<ZAMObject> object, Kind kind);
  // A save on another thread reads these with the kind, so they change under the same lock.
  void SetFileName(std::u16string name);
  void SetThreshold(int32_t threshold);
  struct SavedMedium {
    Kind kind;
    int32_t threshold;
    std::u16string file_name;
  };
  SavedMedium GetSavedMedium() const;
  // What a copy or an assignment passes on: the medium when it is borrowed.
  std::shared_ptr<ZAMObject> GetBorrowed() const;
  std::shared_ptr<HUXSoundStream> GetStream() const;
  std::shared_ptr<EMidiMusic> GetMidi() const;
  int32_t GetGroup() const;
  // What a save records of the playing: the group, and the resume fields brought up to date.
  struct SavedPlay {
    int32_t group;
    Resume resume;
  };
  SavedPlay RefreshResume();

  Kind kind_ = Kind::kNone;
  std::shared_ptr<ZAMObject> object_;
  std::u16string file_name_;
  int32_t threshold_ = kDefaultThreshold;
  RTMReference sound_source_;  // Of ShareSound().

  int32_t group_ = kNotPlaying;
  StereoVolume volume_;
  // Under the volume lock, as the group is: two threads may save one sound at once.
  Resume resume_;
  int32_t saved_group_ = kNotPlaying;  // From Load to CommitAllReference.
  VolumeEnvelope envelope_;
};

}  // namespace pimora
