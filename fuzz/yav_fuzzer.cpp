// Plays the input as an animation: opens it, steps, skips and seeks.
#include "base/io/memory_file.h"
#include "image/yav/animation.h"

namespace pimora {
namespace {

// A tiny file can rightly describe a huge picture, which would only use up the time.
constexpr int64_t kMaxPixels = 128 * 128;
constexpr uint32_t kMaxBlockingDegree = 6;

class ListeningAnimation : public YAVAnimation {
 public:
  ~ListeningAnimation() override { Close(); }

 protected:
  bool OpenSoundOutput(uint32_t, uint32_t, uint32_t) override { return true; }
  SoundBuffer AllocateSoundBuffer(uint64_t size) override {
    return SoundBuffer(size <= 1 << 16 ? size : 0);
  }
};

bool IsSmall(ZAMFileObject& file) {
  YAVFile yav;
  yav.Open(file, YAVFile::Depth::kFirstFrame).Ignore();
  const YAVImageInfoHeader& info = yav.GetImageInfo();
  return !info.IsSupported() || (int64_t{info.width} * info.LineCount() <= kMaxPixels &&
                                 info.blocking_degree <= kMaxBlockingDegree);
}

void Run(std::span<const uint8_t> bytes) {
  EMemoryFile file;
  file.Open(bytes);
  if (!IsSmall(file)) return;

  file.Seek(0);
  ListeningAnimation animation;
  if (animation.Open(file, -3).Failed()) return;
  animation.BeginPlayback();
  for (uint32_t step = 0; step < 6; ++step) {
    animation.StepFrames(animation.GetFramesToSkip(step * 150)).Ignore();
  }
  for (const uint32_t index : {1, 5, 1000, 2}) animation.SeekToFrame(index).Ignore();
  animation.StepFrames(2).Ignore();
}

}  // namespace
}  // namespace pimora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pimora::Run({data, size});
  return 0;
}
