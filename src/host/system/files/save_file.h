// The format of a saved game. It may start anywhere in a file, and nothing in it depends on where.
//
//   a whole BMP file, the thumbnail (optional)
//   a container, "pimora context file":
//     "title   "                one value in its save envelope; the null value if there is no title
//     "object  " or "context "  a 32-bit length, then that many bytes under the dictionary coder
//
// The coded bytes are one value in its envelope, or what RTMContext::SaveContext writes.
#pragma once

#include <span>
#include <vector>

#include "codec/container/container_file.h"
#include "script/object/object.h"

namespace pimora {

struct PIXImageBuffer;

enum class SaveKind { kObject, kContext };

// A width or height of 0 keeps the picture's own size.
ZAMError WriteSaveThumbnail(ZAMFileObject& file, const PIXImageBuffer& picture, int32_t width,
                            int32_t height);

// The save is put together in memory and then written at once, so nothing reaches the file unless
// all of it could be made.
ZAMError WriteSaveContainer(ZAMFileObject& file, std::span<const uint8_t> title, SaveKind kind,
                            std::span<const uint8_t> body);

// Skips the thumbnail. After a failure the position is where it was.
ZAMError OpenSaveContainer(UXCFile& container, ZAMFileObject& file);

// These take a container that has just been opened.
ZAMError ReadSaveTitle(UXCFile& container, RTMValueContext& context, ValuePtr& title);
ZAMError ReadSaveBody(UXCFile& container, SaveKind kind, std::vector<uint8_t>& body);

}  // namespace pimora
