// An icon or cursor file: a directory, and the images as opaque bytes. An image is a packed bitmap
// of doubled height followed by a one-bit mask, or a PNG file.
//
// After a failure, what was read or added before it stays.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "base/object.h"

namespace pimora {

class ZAMFileObject;

class EWin32IconFile : public ZAMObject {
  ZAM_CLASS(EWin32IconFile, ZAMObject);

  static constexpr uint16_t kIcon = 1;
  static constexpr uint16_t kCursor = 2;

  struct Entry {
    uint8_t width = 0;  // 0 stands for 256.
    uint8_t height = 0;
    uint8_t color_count = 0;
    uint8_t reserved = 0;
    uint16_t planes = 0;  // In a cursor these two are the hot spot.
    uint16_t bit_count = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
  };

  // Also takes a BMP file, as ImportBitmapFile() does.
  ZAMError ReadIconFile(ZAMFileObject& file);
  // Makes one opaque image of an uncompressed BMP file.
  ZAMError ImportBitmapFile(ZAMFileObject& file);
  ZAMError WriteIconFile(ZAMFileObject& file, uint16_t type = kIcon) const;

  // Without an entry, one is made from the image's header.
  void AddIconImage(std::span<const uint8_t> image, const Entry* entry = nullptr);
  // Adds an opaque image, given as PIXMediaLoader::CreatePackedDIB() makes it.
  void AddPackedDIB(std::vector<uint8_t> bitmap);
  void ClearIconFile() { images_.clear(); }

  uint16_t GetType() const { return type_; }
  size_t GetIconCount() const { return images_.size(); }
  // Null, empty and 0 when out of range.
  const Entry* GetIconEntry(size_t index) const {
    return index < images_.size() ? &images_[index].entry : nullptr;
  }
  std::span<const uint8_t> GetIconImageData(size_t index) const {
    return index < images_.size() ? images_[index].bytes : std::span<const uint8_t>();
  }
  size_t GetIconImageSize(size_t index) const { return GetIconImageData(index).size(); }

 private:
  struct Image {
    Entry entry;
    std::vector<uint8_t> bytes;
  };

  uint16_t type_ = 0;
  std::vector<Image> images_;
};

}  // namespace pimora
