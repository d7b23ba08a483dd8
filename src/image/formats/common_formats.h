// The formats that other programs know, and the conversions between their pictures and image
// buffers. Pictures have straight alpha and run from the top; buffers are premultiplied.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/image_buffer.h"
#include "platform/codecs/picture_codecs.h"

namespace pimora {

// PNG, JPEG, GIF, TIFF, any BMP, or an icon file's largest image, told apart by content. Several
// pictures are the frames of an animation; none is a failure.
std::vector<platform::PackedPicture> DecodeCommonFormat(std::span<const uint8_t> file);

// Reduces the picture to what the format can hold. Empty on failure.
std::vector<uint8_t> EncodeCommonFormat(platform::PictureFormat format,
                                        platform::PackedPicture picture);

// A flipped buffer of the picture's own depth. Null when there is no room.
ImageRef ImportPicture(const platform::PackedPicture& picture);

// Gives kIndexed, kGrey, kBgr or kBgra; nothing for a colour model or depth without a meaning.
std::optional<platform::PackedPicture> ExportPicture(const PIXImageBuffer& image);

// The pixels as they are, except that depths below 8 bits widen: kIndexed, kRgb555, kBgr or kBgrx.
platform::PackedPicture CopyToPicture(const PIXImageBuffer& image);

// A 32-bit picture of any size in which each pixel is the mean of those that it covers.
std::optional<platform::PackedPicture> MakeThumbnail(const platform::PackedPicture& picture,
                                                     Size size);

// Premultiplying the result, to the nearest value, gives `pixel` again.
Pixel ToStraightAlpha(Pixel pixel);

// Replaces each pixel of a 32-bit image by convert(pixel).
template <class Convert>
void ConvertEachPixel(const PIXImageBuffer& image, Convert convert) {
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* address = image.Line(y);
    for (int32_t x = 0; x < image.width; ++x, address += sizeof(Pixel)) {
      StorePixel32(address, convert(LoadPixel32(address)));
    }
  }
}

}  // namespace pimora
