// Writes a picture in the format that a script names by its MIME type.
#pragma once

#include <string_view>

#include "base/error.h"

namespace pimora {

class PIXMediaLoader;
class RTMValueContext;

inline constexpr std::u16string_view kDefaultImageType = u"image/x-yav";

// The name counts from the context's save directory, if there is a context. A picture that cannot
// be encoded leaves an existing file alone.
ZAMError ExportImage(const PIXMediaLoader& image, std::u16string_view name,
                     std::u16string_view mime_type, RTMValueContext* context);

}  // namespace pimora
