// The image formats that the engine leaves to libraries. They live in the module "pictures", which
// the first use loads. Everything here may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/codecs/packed_picture.h"

namespace pimora::platform {

enum class PictureFormat { kPng, kJpeg, kGif, kTiff };

// By the file's first bytes; does not load the module.
std::optional<PictureFormat> DetectPictureFormat(std::span<const uint8_t> file);

class PictureCodecs {
 public:
  // Null when the module cannot be loaded.
  static const PictureCodecs* Get();

  // The composed frames of an animated GIF, otherwise one picture. Empty for a damaged file.
  virtual std::vector<PackedPicture> Decode(PictureFormat format,
                                            std::span<const uint8_t> file) const = 0;

  // PNG and TIFF take kIndexed, kGrey, kBgr and kBgra; JPEG takes kGrey and kBgr; GIF takes
  // kIndexed. Empty on failure.
  virtual std::vector<uint8_t> Encode(PictureFormat format, const PackedPicture& picture) const = 0;

 protected:
  ~PictureCodecs() = default;
};

// The module's one export.
extern "C" const PictureCodecs* PimoraGetPictureCodecs();

}  // namespace pimora::platform
