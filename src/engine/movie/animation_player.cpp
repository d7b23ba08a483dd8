/*
 * Shows the frames of an animation at the pace of its soundtrack. Play() draws the current frame,
 * waits out what is left of its pause, then steps on, skipping frames when the movie's clock is
 * ahead. The overrides at the end supply the frame images and pass the sound format to the
 * soundtrack.
 */
#include "engine/movie/animation_player.h"

#include <algorithm>

#include "image/codec/decoder.h"
#include "platform/threads/clock.h"

namespace pimora {

ZAMError YAVAnimationPlayer::Open(ZAMFileObject& file, EWaveOutDevice* mixer, int queue_length,
                                  uint32_t flags) {
  Close();
  // Set before the base class opens the file, so that OpenSoundOutput() finds it. Close() has
  // already shut the previous soundtrack.
  mixer_ = mixer;
  ClearStop();
  return YAVAnimation::Open(file, queue_length, flags | TOVAKDecoder::kInvertRowOrder);
}

ZAMError YAVAnimationPlayer::Play() {
  if (!GetCurrentFrameImage()) return zamErrGeneral;
  BeginPlayback();
  soundtrack_.Start();
  PlayFrames();
  EndPlayback();
  return Finish();
}

void YAVAnimationPlayer::PlayFrames() {
  const uint32_t frame_count = GetFrameCount();
  const uint32_t period = GetTotalTime() / std::max(frame_count, 1U);
  const uint32_t start_time = FrameToTime(GetCurrentFrameIndex());
  const auto movie_time = [&] { return start_time + soundtrack_.GetPlayTime(); };

  uint32_t pause = 0;
  while (!IsStopping()) {
    const uint32_t drawing_began = platform::TickCount();
    DrawFrame(*GetCurrentFrameImage());
    // Time spent drawing counts towards the pause: of 40 ms, a drawing of 15 leaves 25, and one of
    // 60 leaves 0 instead of wrapping.
    Wait(pause - std::min(pause, platform::TickCount() - drawing_began));

    // A jump never passes the last frame.
    const uint32_t next_frame = GetCurrentFrameIndex() + 1;
    if (IsStopping() || next_frame >= frame_count) return;
    const uint32_t skipped =
        std::min(GetFramesToSkip(movie_time() + period / 2), frame_count - 1 - next_frame);
    // Play() does not learn of this failure: its result depends only on whether it was stopped.
    if (StepFrames(skipped).Failed()) return;

    const uint32_t due = FrameToTime(GetCurrentFrameIndex() - skipped);
    // A frame already due gets no pause, and none gets more than one period.
    pause = std::min(due - std::min(due, movie_time()), period);
  }
}

ImageRef YAVAnimationPlayer::CreateFrameBuffer(uint32_t format, int32_t width, int32_t height,
                                               int32_t bits_per_pixel) {
  // A double-width format gets an image of half the width, 640 for 1280.
  const int32_t view_width = format & kImageDoubleWidth ? width / 2 : width;
  ImageRef image = CreateImageBuffer(
      format, view_width, height, bits_per_pixel == 24 ? 32 : bits_per_pixel, kCreateDeviceImage);
  if (image) FlipImageBuffer(*image);
  return image;
}

bool YAVAnimationPlayer::OpenSoundOutput(uint32_t channel_count, uint32_t sample_rate,
                                         uint32_t bits_per_sample) {
  return soundtrack_.Open(mixer_, WaveFormat::Pcm(channel_count, sample_rate, bits_per_sample));
}

}  // namespace pimora
