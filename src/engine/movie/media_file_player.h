// Plays a movie of a common format over the whole client area of a window. The picture lies on top
// of whatever the window draws, and stays there until the player is destroyed.
#pragma once

#include <memory>

#include "base/io/file_object.h"
#include "engine/movie/movie_player.h"

namespace pimora {

namespace platform {
class MovieVideo;
class Window;
}  // namespace platform

class MediaFilePlayer : public MoviePlayer {
 public:
  // Null for a file with neither pictures nor sound that can be decoded. The mixer may be null.
  static std::unique_ptr<MediaFilePlayer> Open(std::unique_ptr<ZAMFileObject> file,
                                               EWaveOutDevice* mixer);
  ~MediaFilePlayer() override { SetWindow(nullptr); }

  // Not while playing.
  void SetWindow(std::shared_ptr<platform::Window> window);

  // Goes on from where it was stopped, or else from the start.
  ZAMError Play() override;
  ZAMError RewindMovie() override;

 private:
  class Tracks;

  void FeedSound(Tracks& tracks);
  void WaitUntil(Tracks& tracks, uint32_t play_time);
  void Show(platform::MovieVideo& video);

  std::unique_ptr<ZAMFileObject> file_;
  std::shared_ptr<platform::Window> window_;
  uint32_t position_ = 0;  // Milliseconds.
};

}  // namespace pimora
