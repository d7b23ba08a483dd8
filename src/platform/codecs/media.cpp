/*
 * Loads the media module and asks its exported function for the library; a missing module or
 * export gives null instead.
 */
#include "platform/codecs/media.h"

#include "platform/process/dynamic_library.h"

namespace pimora::platform {

const MediaLibrary* MediaLibrary::Get() {
  const DynamicLibrary* library = DynamicLibrary::LoadEngineModule("media");
  if (!library) return nullptr;
  auto* entry = library->FindFunction<decltype(PimoraGetMediaLibrary)>("PimoraGetMediaLibrary");
  return entry ? entry() : nullptr;
}

}  // namespace pimora::platform
