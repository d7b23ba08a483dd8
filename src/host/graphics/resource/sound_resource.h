// A sound that owns whatever it reads from: its file, or the sound whose samples it shares.
#pragma once

#include <memory>

#include "sound/hux/sound_stream.h"

namespace pimora {

class ESoundResource final : public HUXSoundStream {
  ZAM_CLASS(ESoundResource, HUXSoundStream);

  // In samples.
  static constexpr uint32_t kUsualThreshold = 100000;

  ~ESoundResource() override { CloseStream(); }

  // How a HUX sound is best kept. Leaves the stream where it was.
  static Mode ChooseMode(ZAMFileObject& stream, uint32_t threshold);

  // A HUX or a WAVE file. The stream is not needed afterwards.
  ZAMError Load(ZAMFileObject& stream, uint32_t threshold);
  ZAMError Share(std::shared_ptr<const EWaveSound> other);

 private:
  std::unique_ptr<ZAMFileObject> stream_;
  std::shared_ptr<const EWaveSound> shared_;
};

}  // namespace pimora
