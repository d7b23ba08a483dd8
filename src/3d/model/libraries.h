// The textures and surfaces that a model's primitives and its file refer to by name. What a library
// lacks is looked for in its fallback, so that models can share a common stock.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "3d/model/named_table.h"
#include "engine/render3d/surface_attribute.h"
#include "image/holder/image.h"

namespace pimora {

class E3DTextureLibrary : public NamedTable<std::unique_ptr<PIXImage>> {
 public:
  // Borrowed, and must not lead back here.
  void SetFallback(const E3DTextureLibrary* fallback) { fallback_ = fallback; }

  // Both give null when the whole chain has no match.
  PIXImageBuffer* FindTexture(std::u16string_view name) const;
  const std::u16string* FindTextureName(const PIXImageBuffer* buffer) const;

 private:
  const E3DTextureLibrary* fallback_ = nullptr;
};

class E3DSurfaceLibrary : public NamedTable<E3DSurfaceAttribute> {
 public:
  // Borrowed, and must not lead back here. Its surfaces must outlive the primitives that use them.
  void SetFallback(const E3DSurfaceLibrary* fallback) { fallback_ = fallback; }

  const E3DSurfaceAttribute* FindSurface(std::u16string_view name) const;
  const std::u16string* FindSurfaceName(const E3DSurfaceAttribute* surface) const;

 private:
  const E3DSurfaceLibrary* fallback_ = nullptr;
};

}  // namespace pimora
