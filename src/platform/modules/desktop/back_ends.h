// The module's back ends that the desktop hands its requests to.
#pragma once

#include <functional>
#include <memory>

#include "platform/audio/audio_output.h"
#include "platform/desktop/stereo_output.h"

namespace pimora::platform::sdl {

class SdlWindow;

bool IsQuadBufferAvailable();
std::unique_ptr<StereoOutput> OpenQuadBufferOutput(SdlWindow& window);

// `block_played` is called on SDL's audio thread each time a queued block has been played.
std::unique_ptr<AudioOutput> OpenAudioOutput(const AudioFormat& format,
                                             std::function<void()> block_played);

}  // namespace pimora::platform::sdl
