/*
 * Plays the picture and sound of a movie file side by side. Open() decodes a little of each track
 * to see what is usable, and Play() opens both afresh at the saved position. From then on
 * WaitUntil() both paces the frames by the soundtrack's clock and keeps the sound queue filled, so
 * every wait in Play() goes through it.
 */
#include "engine/movie/media_file_player.h"

#include <algorithm>

#include "base/io/file_media_stream.h"
#include "platform/desktop/window.h"

namespace pimora {
namespace {

// Enough to fill the mixer's two blocks at their usual longest.
constexpr uint32_t kSoundLead = 1500;
// The longest sleep between two refills of the sound queue, well below the lead.
constexpr uint32_t kFeedingInterval = 50;

// A frame this late is passed over, but never so many in a row that the picture stands still.
constexpr uint32_t kTolerableDelay = 100;
constexpr int kMostFramesDropped = 5;

}  // namespace

// Each track reads a duplicate of the file, so neither has to buffer for the other.
class MediaFilePlayer::Tracks {
  // The order of the members matters: they are destroyed from the last to the first, so the
  // decoders go before the streams they read, and those before their files.
  std::unique_ptr<ZAMFileObject> video_file_;
  std::unique_ptr<ZAMFileObject> sound_file_;
  std::optional<FileMediaStream> video_stream_;
  std::optional<FileMediaStream> sound_stream_;

 public:
  Tracks(ZAMFileObject& file, uint32_t start)
      : video_file_(file.Duplicate()), sound_file_(file.Duplicate()) {
    const platform::MediaLibrary* library = platform::MediaLibrary::Get();
    if (!library || !video_file_ || !sound_file_) return;
    video = library->OpenMovieVideo(video_stream_.emplace(*video_file_), start);
    sound = library->OpenMovieSound(sound_stream_.emplace(*sound_file_), start);
  }

  bool IsEmpty() const { return !video && !sound; }

  std::unique_ptr<platform::MovieVideo> video;
  std::unique_ptr<platform::MovieSound> sound;  // Null once it has ended.
};

std::unique_ptr<MediaFilePlayer> MediaFilePlayer::Open(std::unique_ptr<ZAMFileObject> file,
                                                       EWaveOutDevice* mixer) {
  using platform::MovieSound;
  const Tracks tracks(*file, 0);
  // Opening a track does not prove that it decodes, so one frame and one block are tried. These
  // tracks are then discarded.
  const bool has_picture = tracks.video && tracks.video->NextFrame();
  const bool has_sound = tracks.sound && !tracks.sound->NextBlock().empty();
  if (!has_picture && !has_sound) return nullptr;

  auto player = std::make_unique<MediaFilePlayer>();
  player->file_ = std::move(file);
  if (has_sound) {
    // The result can be ignored: without a mixer the soundtrack still keeps time by the system
    // clock.
    player->soundtrack_.Open(mixer,
                             WaveFormat::Pcm(MovieSound::kChannelCount, tracks.sound->SampleRate(),
                                             MovieSound::kBitsPerSample));
  }
  return player;
}

void MediaFilePlayer::SetWindow(std::shared_ptr<platform::Window> window) {
  if (window_ && window_ != window) window_->HideOverlay(platform::OverlayLayer::kMovie);
  window_ = std::move(window);
}

ZAMError MediaFilePlayer::Play() {
  Tracks tracks(*file_, position_);
  if (tracks.IsEmpty()) return zamErrGeneral;
  // Fills the queue before the clock starts, so that the sound does not begin dry.
  FeedSound(tracks);
  soundtrack_.Start();

  int dropped = 0;
  while (tracks.video && !IsStopping()) {
    const std::optional<uint32_t> time = tracks.video->NextFrame();
    if (!time) break;
    // Frame times count from the start of the movie, the play time from this call. After resuming
    // at 4000, a frame at 4200 is due at 200.
    const uint32_t due = *time - position_;
    WaitUntil(tracks, due);
    // When every frame is late, five are dropped, the sixth is shown and the count starts again.
    if (soundtrack_.GetPlayTime() > due + kTolerableDelay && dropped++ < kMostFramesDropped)
      continue;
    dropped = 0;
    Show(*tracks.video);
  }
  while (tracks.sound && !IsStopping()) WaitUntil(tracks, soundtrack_.GetAddedTime());
  // The target passed in the loop above was taken before the last blocks were added, so this waits
  // for those to play out.
  WaitUntil(tracks, soundtrack_.GetAddedTime());

  // Must precede Finish(), which stops the soundtrack and so sets its play time back to 0.
  position_ = IsStopping() ? position_ + soundtrack_.GetPlayTime() : 0;
  return Finish();
}

ZAMError MediaFilePlayer::RewindMovie() {
  position_ = 0;
  return zamErrSuccess;
}

void MediaFilePlayer::FeedSound(Tracks& tracks) {
  const uint32_t wanted = soundtrack_.GetPlayTime() + kSoundLead;
  while (tracks.sound && soundtrack_.GetAddedTime() < wanted) {
    // Add() fails on the empty block that marks the end, and also without a mixer. Dropping the
    // track ends this loop and the one in Play().
    if (!soundtrack_.Add(tracks.sound->NextBlock())) tracks.sound.reset();
  }
}

void MediaFilePlayer::WaitUntil(Tracks& tracks, uint32_t play_time) {
  while (!IsStopping()) {
    // Comes before the time check, so that even a late frame tops up the sound.
    FeedSound(tracks);
    const uint32_t now = soundtrack_.GetPlayTime();
    if (now >= play_time) return;
    Wait(std::min(play_time - now, kFeedingInterval));
  }
}

void MediaFilePlayer::Show(platform::MovieVideo& video) {
  if (!window_) return;
  const platform::Box client = window_->ClientBox();
  platform::Picture picture({client.width, client.height});
  // With no client area or a failed rendering, the picture shown before stays.
  if (picture.size.IsEmpty() ||
      !video.Render(picture.pixels.data(), picture.size.width, picture.size.height)) {
    return;
  }
  window_->ShowOverlay(platform::OverlayLayer::kMovie, {}, std::move(picture));
}

}  // namespace pimora
