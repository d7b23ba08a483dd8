/*
 * Recognises picture files by their leading bytes, and fetches the codec object from the pictures
 * module, with null when the module or its export is missing.
 */
#include "platform/codecs/picture_codecs.h"

#include <string_view>

#include "platform/process/dynamic_library.h"

namespace pimora::platform {

std::optional<PictureFormat> DetectPictureFormat(std::span<const uint8_t> file) {
  using namespace std::string_view_literals;
  const std::string_view start(reinterpret_cast<const char*>(file.data()), file.size());
  if (start.starts_with("\x89PNG")) return PictureFormat::kPng;
  if (start.starts_with("\xFF\xD8\xFF")) return PictureFormat::kJpeg;
  if (start.starts_with("GIF8")) return PictureFormat::kGif;
  // These signatures contain a zero byte, so they need the sv suffix: as a plain literal, "MM\0*"
  // would end after "MM".
  if (start.starts_with("II*\0"sv) || start.starts_with("MM\0*"sv)) return PictureFormat::kTiff;
  return std::nullopt;
}

const PictureCodecs* PictureCodecs::Get() {
  const DynamicLibrary* library = DynamicLibrary::LoadEngineModule("pictures");
  if (!library) return nullptr;
  auto* entry = library->FindFunction<decltype(PimoraGetPictureCodecs)>("PimoraGetPictureCodecs");
  return entry ? entry() : nullptr;
}

}  // namespace pimora::platform
