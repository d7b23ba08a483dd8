// Sound output is played by the desktop module, which the first opening loads.
#include "platform/audio/audio_output.h"

#include "platform/desktop/desktop_module.h"
#include "platform/threads/wait.h"

namespace pimora::platform {

std::unique_ptr<AudioOutput> AudioOutput::Open(const AudioFormat& format, Event& block_played) {
  if (format.channels < 1 || format.channels > 2) return nullptr;
  if ((format.bits != 8 && format.bits != 16) || format.sample_rate == 0) return nullptr;
  // Event is the executable's code, which a module cannot call.
  return DesktopModule::Get().OpenAudioOutput(format, [&block_played] { block_played.Set(); });
}

}  // namespace pimora::platform
