/*
 * Keeps the settings, the mixer and the draw device in one static object behind one lock. The
 * getters turn the settings into calls of the Create functions, which return the device in its
 * slot or else open one and store it through KeepUntilRelease(). That function also books the
 * emptying of the slot with the script runtime. Settings have to be installed before the first
 * use, because a filled slot is returned without a look at them.
 */
#include "host/graphics/devices.h"

#include <memory>
#include <mutex>

#include "base/xml/description.h"
#include "engine/window/draw_image.h"
#include "script/object/runtime/vendral_script.h"

namespace pimora {
namespace {

struct Devices {
  // Recursive, because GetSoundMixer() and GetDrawDevice() call the Create functions while they
  // hold it, and those lock it again.
  std::recursive_mutex mutex;
  DeviceSettings settings;
  std::unique_ptr<EWaveMixingServer> mixer;
  std::unique_ptr<PIXDrawImage> draw_device;
};

Devices& TheDevices() {
  static Devices devices;
  return devices;
}

template <class Device>
Device& KeepUntilRelease(std::unique_ptr<Device>& slot, std::unique_ptr<Device> device) {
  slot = std::move(device);
  // The handler keeps a reference to the slot, so the slot must be one of the static ones in
  // TheDevices(). References given out earlier end when it runs.
  EVendralScript::AtRelease([&slot] { slot.reset(); });
  return *slot;
}

}  // namespace

DeviceSettings DeviceSettings::Read(const EDescription& config) {
  DeviceSettings settings;
  if (const EDescription* draw = config.GetElement(u"direct_draw")) {
    settings.has_draw_device = draw->GetAttrInteger(u"create", 1) >= 1;
  }
  const EDescription* const sound = config.GetElement(u"sound_mixer");
  if (!sound) return settings;

  settings.prefers_direct_sound = sound->GetAttrInteger(u"direct_sound", 1) >= 1;
  MixerSettings& mixer = settings.mixer;
  // Set before the attributes are read, so that it is only a default: with direct_sound="0" the
  // time is 500 unless buffering_time says otherwise.
  if (!settings.prefers_direct_sound) mixer.buffering_time = kWaveOutBuffering;
  const auto read = [sound](std::u16string_view name, uint32_t& value) {
    // The present value serves as the default, so an attribute that is missing changes nothing.
    value = static_cast<uint32_t>(sound->GetAttrInteger(name, static_cast<int32_t>(value)));
  };
  read(u"buffering_time", mixer.buffering_time);
  read(u"quantum_time", mixer.quantum_time);
  read(u"frequency", mixer.frequency);
  read(u"channels", mixer.channels);
  read(u"bits_per_sample", mixer.bits_per_sample);
  return settings;
}

void SetDeviceSettings(const DeviceSettings& settings) {
  Devices& devices = TheDevices();
  const std::scoped_lock lock(devices.mutex);
  devices.settings = settings;
}

EWaveMixingServer& GetSoundMixer() {
  Devices& devices = TheDevices();
  const std::scoped_lock lock(devices.mutex);
  MixerSettings settings = devices.settings.mixer;
  if (devices.settings.prefers_direct_sound) {
    if (EWaveMixingServer* mixer = CreateDirectSoundMixer(settings)) return *mixer;
    // Changes only the local copy. The longer time replaces even a configured one, which was meant
    // for DirectSound.
    settings.buffering_time = DeviceSettings::kWaveOutBuffering;
  }
  return CreateWaveOutMixer(settings);
}

EWaveMixingServer* CreateDirectSoundMixer(const MixerSettings& settings) {
  Devices& devices = TheDevices();
  const std::scoped_lock lock(devices.mutex);
  // Gives back whatever mixer exists, even one that was opened through waveOut.
  if (devices.mixer) return devices.mixer.get();
  auto mixer = std::make_unique<EWaveMixingServer>();
  // The slot stays empty after a failure, so the caller can still fall back on waveOut and a later
  // call tries DirectSound again.
  if (mixer->OpenDirectSound(settings).Failed()) return nullptr;
  return &KeepUntilRelease(devices.mixer, std::move(mixer));
}

EWaveMixingServer& CreateWaveOutMixer(const MixerSettings& settings) {
  Devices& devices = TheDevices();
  const std::scoped_lock lock(devices.mutex);
  if (devices.mixer) return *devices.mixer;
  auto mixer = std::make_unique<EWaveMixingServer>();
  // With impossible settings the mixer stays closed, and refuses every sound.
  if (mixer->OpenWaveOut(settings).Failed()) mixer->OpenSilent(settings).Ignore();
  return KeepUntilRelease(devices.mixer, std::move(mixer));
}

PIXDrawImage* GetDrawDevice() {
  Devices& devices = TheDevices();
  const std::scoped_lock lock(devices.mutex);
  // Even when the settings forbid a device, one that CreateDrawDevice() has already made is
  // returned.
  return devices.settings.has_draw_device ? &CreateDrawDevice() : devices.draw_device.get();
}

PIXDrawImage& CreateDrawDevice() {
  Devices& devices = TheDevices();
  const std::scoped_lock lock(devices.mutex);
  if (devices.draw_device) return *devices.draw_device;
  auto device = std::make_unique<PIXDrawImage>();
  // A device that fails to open is kept all the same, so callers get an object and the opening is
  // not tried again.
  device->OpenWindowed().Ignore();
  return KeepUntilRelease(devices.draw_device, std::move(device));
}

}  // namespace pimora
