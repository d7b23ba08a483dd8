/*
 * Searches a library's own table first and then, by recursion, each fallback in turn, so the
 * nearest match wins.
 */
#include "3d/model/libraries.h"

namespace pimora {

PIXImageBuffer* E3DTextureLibrary::FindTexture(std::u16string_view name) const {
  const std::unique_ptr<PIXImage>* holder = Find(name);
  // An entry without a holder or an image counts as missing, so the fallback is still asked.
  if (holder && *holder && (*holder)->GetImage()) return (*holder)->GetImage();
  return fallback_ ? fallback_->FindTexture(name) : nullptr;
}

const std::u16string* E3DTextureLibrary::FindTextureName(const PIXImageBuffer* buffer) const {
  if (buffer == nullptr) return nullptr;
  for (const auto& [name, holder] : *this) {
    if (holder && holder->GetImage() == buffer) return &name;
  }
  return fallback_ ? fallback_->FindTextureName(buffer) : nullptr;
}

const E3DSurfaceAttribute* E3DSurfaceLibrary::FindSurface(std::u16string_view name) const {
  if (const E3DSurfaceAttribute* surface = Find(name)) return surface;
  return fallback_ ? fallback_->FindSurface(name) : nullptr;
}

const std::u16string* E3DSurfaceLibrary::FindSurfaceName(const E3DSurfaceAttribute* surface) const {
  // Surfaces are matched by address, so an equal copy elsewhere finds no name.
  for (const auto& [name, own] : *this) {
    if (&own == surface) return &name;
  }
  return fallback_ ? fallback_->FindSurfaceName(surface) : nullptr;
}

}  // namespace pimora
