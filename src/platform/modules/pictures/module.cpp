/*
 * Puts the codecs of four picture formats behind one PictureCodecs object that chooses by format,
 * where AsFrames turns a codec's single optional picture into a list that is empty on failure.
 */
#include "platform/modules/pictures/codecs.h"

namespace pimora::platform {
namespace {

std::vector<PackedPicture> AsFrames(std::optional<PackedPicture> picture) {
  std::vector<PackedPicture> frames;
  if (picture) frames.push_back(std::move(*picture));
  return frames;
}

class LibraryCodecs final : public PictureCodecs {
 public:
  std::vector<PackedPicture> Decode(PictureFormat format, FileBytes file) const override {
    switch (format) {
      case PictureFormat::kPng:
        return AsFrames(DecodePng(file));
      case PictureFormat::kJpeg:
        return AsFrames(DecodeJpeg(file));
      case PictureFormat::kGif:
        return DecodeGif(file);
      case PictureFormat::kTiff:
        return AsFrames(DecodeTiff(file));
    }
    return {};
  }

  std::vector<uint8_t> Encode(PictureFormat format, const PackedPicture& picture) const override {
    switch (format) {
      case PictureFormat::kPng:
        return EncodePng(picture);
      case PictureFormat::kJpeg:
        return EncodeJpeg(picture);
      case PictureFormat::kGif:
        return EncodeGif(picture);
      case PictureFormat::kTiff:
        return EncodeTiff(picture);
    }
    return {};
  }
};

}  // namespace

const PictureCodecs* PimoraGetPictureCodecs() {
  // Built on the first call and shared by all callers, who must not delete it. It has no fields,
  // so nothing is kept between calls.
  static const LibraryCodecs codecs;
  return &codecs;
}

}  // namespace pimora::platform
