// The animation that scripts load from and save to files of any kind: the engine's own YAV, BMP,
// PSD, AVI, and the common formats (PNG, JPEG, GIF, TIFF, icons and the rarer kinds of BMP), whose
// operations have "Gdiplus" in their names. The libraries behind AVI and the common formats load on
// first use and need no start or shut-down.
//
// Every loader starts afresh and makes the first frame current. Its `format` and `bits_per_pixel`
// are those of ConvertFrames(). The writers of single pictures take the current image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "image/holder/animation.h"
#include "platform/codecs/packed_picture.h"

namespace pimora {

struct ImageCodecInfo {
  std::u16string_view codec_name;
  std::u16string_view module_name;  // Empty for the engine's own code.
  std::u16string_view format_description;
  std::u16string_view extensions;  // Such as "*.TIF;*.TIFF".
  std::u16string_view mime_type;
};

class PIXMediaLoader : public PIXAnimation {
  ZAM_CLASS(PIXMediaLoader, PIXAnimation);

  // Layer counts of ReadPSDFile(). Any other gives a frame for each of the first so many layers.
  static constexpr int32_t kComposeLayers = 0;
  static constexpr int32_t kMergedImageOnly = -1;

  // By content, from the file's position.
  ZAMError LoadImageStream(ZAMFileObject& file, uint32_t format = 0, int32_t bits_per_pixel = 0);
  // By extension first. A limit of 0 is none; the frame that reaches the byte limit is the last.
  ZAMError LoadImageFile(std::u16string_view path, uint32_t format = 0, int32_t bits_per_pixel = 0,
                         int32_t frame_limit = 0, uint32_t byte_limit = 0);
  // LoadImageToFit() for a YAV file. A common format is scaled, up or down, to fit the box.
  ZAMError LoadImageFileToFit(std::u16string_view path, Size box, uint32_t options,
                              Size* full_size = nullptr, const ImageProgress& progress = {});

  ZAMError ReadBitmapFile(ZAMFileObject& file, uint32_t format = 0, int32_t bits_per_pixel = 0);
  ZAMError ReadPSDFile(ZAMFileObject& file, uint32_t format = 0, int32_t bits_per_pixel = 0,
                       int32_t layer_count = kComposeLayers, uint32_t byte_limit = 0);
  ZAMError ReadAVIFile(std::u16string_view path, uint32_t format = 0, int32_t bits_per_pixel = 0,
                       int32_t frame_limit = 0, uint32_t byte_limit = 0);
  ZAMError ReadImageByGdiplus(std::u16string_view path, uint32_t format = 0,
                              int32_t bits_per_pixel = 0);
  ZAMError ReadImageStreamByGdiplus(ZAMFileObject& file, uint32_t format = 0,
                                    int32_t bits_per_pixel = 0);
  // `pixels` holds the rows when they do not follow the header and the colour table.
  ZAMError ReadPackedDIB(std::span<const uint8_t> packed, std::span<const uint8_t> pixels = {},
                         uint32_t creation_flags = 0);

  // 0 keeps a frame's own format or depth, and kImageAlpha alone only marks 32-bit colour frames as
  // having alpha. A frame that cannot be converted stays as it is.
  void ConvertFrames(uint32_t format, int32_t bits_per_pixel);

  // Lossy with `parameters`, otherwise lossless. The flags are those of SaveImage().
  ZAMError SaveAnimation(ZAMFileObject& file, ImageCoder coder = ImageCoder::kGamma,
                         uint32_t flags = 0,
                         const TOVAKEncodeParameters* parameters = nullptr) const;
  // The rows go in memory order; see bitmap_file.h.
  ZAMError WriteBitmapFile(ZAMFileObject& file) const;
  // With alpha or several frames, each frame is also a layer.
  ZAMError WritePSDFile(ZAMFileObject& file) const;
  // One uncompressed frame for each step of the sequence.
  ZAMError WriteAVIFile(std::u16string_view path) const;
  ZAMError SaveImageByGdiplus(std::u16string_view path, std::u16string_view mime_type) const;
  ZAMError SaveImageStreamByGdiplus(ZAMFileObject& file, std::u16string_view mime_type) const;

  // With straight alpha, as icons have it. Empty without an image.
  std::vector<uint8_t> CreatePackedDIB(size_t* pixel_offset = nullptr) const;
  // The current image as the encoders of the common formats take it.
  std::optional<platform::PackedPicture> CreateGdiplusBitmap() const;

  // Without the libraries of the common formats the lists fail and no encoder is found.
  static bool IsGdiplusAvailable();
  static const ImageCodecInfo* FindImageEncoder(std::u16string_view mime_type);
  static ZAMError GetImageDecoderList(std::vector<ImageCodecInfo>& codecs);
  static ZAMError GetImageEncoderList(std::vector<ImageCodecInfo>& codecs);

 private:
  // The playing time of a frame whose file gives none.
  static constexpr int32_t kFrameTime = 66;

  ZAMError ReadYAVFile(ZAMFileObject& file, uint32_t format, int32_t bits_per_pixel);
  ZAMError ImportGdiplusImage(std::vector<platform::PackedPicture> pictures, uint32_t format,
                              int32_t bits_per_pixel);
  std::vector<uint8_t> EncodeImage(std::u16string_view mime_type) const;
};

}  // namespace pimora
