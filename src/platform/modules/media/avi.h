// The module's side of MediaLibrary's AVI operations.
#pragma once

#include "platform/codecs/media.h"

namespace pimora::platform {

std::unique_ptr<AviReader> OpenAviReader(MediaStream& stream);
std::unique_ptr<AviWriter> CreateAviWriter(MediaStream& stream, const AviWriter::Format& format);

}  // namespace pimora::platform
