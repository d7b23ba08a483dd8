/*
 * Registers the four plug-in tables and hands over the callbacks that start the sound and drawing
 * devices.
 */
#include "host/graphics/plugins/interfaces.h"

#include "host/graphics/devices.h"
#include "script/vm/plugins/service_table.h"

namespace pimora {
namespace {

void OpenSoundDevice() {
  // waveOut is only the fallback for when no DirectSound mixer could be made, and each has its own
  // buffering time.
  if (CreateDirectSoundMixer({.buffering_time = DeviceSettings::kDirectSoundBuffering})) return;
  CreateWaveOutMixer({.buffering_time = DeviceSettings::kWaveOutBuffering});
}

}  // namespace

void RegisterGraphicsInterfaces() {
  RegisterInterface(SpriteInterface());
  RegisterInterface(WindowInterface());
  RegisterInterface(ResourceInterface());
  RegisterInterface(InputFilterInterface());
  SetDeviceServices(
      {.open_sound_device = OpenSoundDevice, .create_draw_device = [] { CreateDrawDevice(); }});
}

}  // namespace pimora
