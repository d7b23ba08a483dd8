// The module's side of MediaLibrary's movie operations.
#pragma once

#include "platform/codecs/media.h"

namespace pimora::platform {

std::unique_ptr<MovieVideo> OpenVideoTrack(MediaStream& stream, uint32_t start);
std::unique_ptr<MovieSound> OpenSoundTrack(MediaStream& stream, uint32_t start);

}  // namespace pimora::platform
