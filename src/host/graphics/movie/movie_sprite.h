// The script's MovieSprite. A YAV animation plays into the sprite's image, or straight into its
// window; any other movie on disk plays over the whole window.
//
// Playing runs on a thread of the sprite's own. That thread takes the tree lock only with a
// time-out and never waits for a window, so a script may stop it while holding the lock.
#pragma once

#include <atomic>

#include "engine/movie/animation_player.h"
#include "engine/movie/media_file_player.h"
#include "host/graphics/sprite/sprite.h"
#include "image/engine_thread.h"
#include "sprite/core/tree_lock.h"

namespace pimora {

class RTMMovieSprite : public RTMSprite {
  ZAM_CLASS(RTMMovieSprite, RTMSprite);

  static constexpr std::u16string_view kTypeName = u"MovieSprite";

  // Flags of PlayMovie, which also takes TOVAKDecoder's two for smoothing.
  static constexpr uint32_t kDrawIntoWindow = 0x1;
  static constexpr uint32_t kLoop = 0x2;

  ~RTMMovieSprite() override;

  ZAMError OpenMovie(std::u16string_view name, RTMValueContext* context);
  void CloseMovie();
  // A group that does not exist leaves the volume as it is.
  ZAMError PlayMovie(uint32_t flags, int32_t group);
  void StopMovie();
  bool IsMoviePlaying() const;
  bool IsPlaying() const override;

  // These know only of YAV animations.
  ZAMError SeekFrame(uint32_t index);
  int32_t GetCurrentFrame() const { return current_frame_; }
  uint32_t GetTotalFrame() const { return file_ ? animation_.GetFrameCount() : 0; }
  uint32_t GetTotalTime() const { return file_ ? animation_.GetTotalTime() : 0; }

  std::u16string_view GetTypeName() const override { return kTypeName; }
  RTMObject* CastByTypeName(std::u16string_view type_name) override;
  ValuePtr Duplicate() override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError CommitAllReference(RTMValueContext& context) override;

 protected:
  void OnVolumeApplied(StereoVolume heard) override;

 private:
  // As saved.
  enum class State : int32_t { kClosed = 0, kOpen = 1, kPlaying = 2 };
  static constexpr int32_t kNoFrame = -1;

  class Animation : public YAVAnimationPlayer {
   public:
    explicit Animation(RTMMovieSprite& sprite) : sprite_(sprite) {}

   private:
    void DrawFrame(const PIXImageBuffer& image) override { sprite_.OutputFrame(image); }

    RTMMovieSprite& sprite_;
  };

  State GetState() const;
  ZAMError PrepareMediaFile();
  void ShowCurrentFrame();

  // On the player's thread.
  uint32_t PlayUntilStopped();
  void OutputFrame(const PIXImageBuffer& image);
  void DrawIntoWindow(EWindowSpriteInterface& window_sprite, const PIXImageBuffer& image);

  std::u16string name_;
  std::unique_ptr<ZAMFileObject> file_;  // While the animation is open.
  Animation animation_{*this};
  std::unique_ptr<MediaFilePlayer> media_file_;
  MoviePlayer* player_ = nullptr;  // Whichever of the two is open.

  EOXNThread thread_;
  WindowLock frame_lock_;
  uint32_t play_flags_ = 0;
  std::atomic<int32_t> current_frame_ = 0;
  std::atomic<bool> has_soundtrack_ = false;

  // From Load to CommitAllReference.
  State restored_state_ = State::kClosed;
  int32_t restored_frame_ = kNoFrame;
};

}  // namespace pimora
