// Plays a YAV animation with its sound. When it falls behind it passes over frames as far as that
// is cheap, and otherwise catches up by not waiting. A subclass says where the frames go.
#pragma once

#include "engine/movie/movie_player.h"
#include "image/yav/animation.h"

namespace pimora {

class YAVAnimationPlayer : public YAVAnimation, public MoviePlayer {
  ZAM_CLASS(YAVAnimationPlayer, YAVAnimation);

  ~YAVAnimationPlayer() override { Close(); }

  // Without a mixer the animation is silent. The rest is as for YAVAnimation.
  ZAMError Open(ZAMFileObject& file, EWaveOutDevice* mixer, int queue_length = 0,
                uint32_t flags = 0);

  // zamErrGeneral when nothing is open. A frame that cannot be decoded is the end.
  ZAMError Play() override;
  ZAMError RewindMovie() override { return Rewind(); }

 protected:
  // The image is good only for the length of the call.
  virtual void DrawFrame(const PIXImageBuffer& image) = 0;

  ImageRef CreateFrameBuffer(uint32_t format, int32_t width, int32_t height,
                             int32_t bits_per_pixel) override;
  bool OpenSoundOutput(uint32_t channel_count, uint32_t sample_rate,
                       uint32_t bits_per_sample) override;
  void CloseSoundOutput() override { soundtrack_.Close(); }
  void OutputSoundData(SoundBuffer samples) override { soundtrack_.Add(std::move(samples)); }

 private:
  void PlayFrames();

  EWaveOutDevice* mixer_ = nullptr;
};

}  // namespace pimora
