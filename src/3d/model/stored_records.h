// Surfaces and primitives as files hold them: a block of 32-bit fields, followed by the
// zero-terminated names of whatever it refers to. A reference is the offset of such a name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "3d/model/libraries.h"
#include "3d/model/model_primitive.h"
#include "base/error.h"

namespace pimora {

class BinaryReader;
class BinaryWriter;

constexpr size_t kStoredSurfaceSize = 88;

// The bare block, for saved games. Its texture references are written as 0 and read as none.
E3DSurfaceAttribute ReadSurfaceAttribute(BinaryReader& in);
void WriteSurfaceAttribute(BinaryWriter& out, const E3DSurfaceAttribute& surface);

// Any bytes make a surface: fields that are missing are 0, and unknown textures are none.
E3DSurfaceAttribute DecodeSurface(std::span<const uint8_t> record,
                                  const E3DTextureLibrary& textures);
std::vector<uint8_t> EncodeSurface(const E3DSurfaceAttribute& surface,
                                   const E3DTextureLibrary& textures);

// Nothing for a damaged record, an undefined kind or an unknown surface.
std::optional<ModelPrimitive> DecodePrimitive(std::span<const uint8_t> record,
                                              const E3DTextureLibrary& textures,
                                              const E3DSurfaceLibrary& surfaces);
ZAMError EncodePrimitive(const ModelPrimitive& primitive, const E3DTextureLibrary& textures,
                         const E3DSurfaceLibrary& surfaces, std::vector<uint8_t>& record);

// Of the stored block, without its names.
size_t GetPrimitiveSize(const ModelPrimitive& primitive);

}  // namespace pimora
