// The process's one sound mixer and one presentation device. The application only says how they
// are to be opened; each starts when a script first needs it, and ends with the script runtime.
// For any thread.
#pragma once

#include "sound/mixer/mixing_server.h"

namespace pimora {

class EDescription;
class PIXDrawImage;

struct DeviceSettings {
  static constexpr uint32_t kDirectSoundBuffering = 200;
  static constexpr uint32_t kWaveOutBuffering = 500;

  // From the children `direct_draw` and `sound_mixer`.
  static DeviceSettings Read(const EDescription& config);

  bool has_draw_device = true;
  bool prefers_direct_sound = true;
  MixerSettings mixer = {.buffering_time = kDirectSoundBuffering};
};

// Does not affect a device that has started.
void SetDeviceSettings(const DeviceSettings& settings);

// Opened as the settings say, and silent when there is no sound card.
EWaveMixingServer& GetSoundMixer();
// Null when the settings forbid one.
PIXDrawImage* GetDrawDevice();

// For callers with settings of their own. Each gives the existing device, if there is one.
EWaveMixingServer* CreateDirectSoundMixer(const MixerSettings& settings);  // Null on failure.
EWaveMixingServer& CreateWaveOutMixer(const MixerSettings& settings);      // Silent on failure.
PIXDrawImage& CreateDrawDevice();

}  // namespace pimora
