// Finds font files through fontconfig. Private to this folder, whose lock guards every call.
#pragma once

#include <optional>
#include <string>

namespace pimora::platform {

struct FontFile {
  std::string path;
  int index = 0;  // Of the face within the file.
};

// Nothing unless a scalable family has this very name, in some language.
std::optional<FontFile> FindFontFile(const std::string& family, bool bold, bool italic);

// A Japanese font, or failing that any scalable one.
std::optional<FontFile> FindFallbackFontFile(bool fixed_pitch);

}  // namespace pimora::platform
