/*
 * Moves pictures between encoded files, packed pictures and image buffers. Decoding goes by
 * content to the platform's codecs, the icon reader or the bitmap reader; encoding first adapts
 * the picture to the format. Layout changes and palette reduction go through an image buffer, so
 * alpha is multiplied in on import and divided out again where straight alpha is wanted. Failures
 * travel as an empty optional, a null buffer or an empty list.
 */
#include "image/formats/common_formats.h"

#include <algorithm>
#include <array>

#include "base/io/memory_file.h"
#include "image/formats/color_decreaser.h"
#include "image/formats/extended_bitmap.h"
#include "image/formats/icon_file.h"
#include "image/raster/image_filters.h"

namespace pimora {
namespace {

using platform::PackedPicture;
using platform::PictureCodecs;
using platform::PictureFormat;
using Layout = PackedPicture::Layout;

// Rounds to the nearest value: a channel of 200 at alpha 128 becomes (25600 + 127) / 255 = 100. At
// alpha 0 the colour is lost.
Pixel ToPremultipliedAlpha(Pixel pixel) {
  const int alpha = AlphaOf(pixel);
  const auto scale = [alpha](int channel) { return (channel * alpha + 127) / 255; };
  return PackBgra(scale(BlueOf(pixel)), scale(GreenOf(pixel)), scale(RedOf(pixel)), alpha);
}

uint32_t FormatOf(const PackedPicture& picture) {
  switch (picture.layout) {
    case Layout::kIndexed:
      return kImageRgb | kImagePalette |
             (picture.transparent_index >= 0 ? kImageTransparentIndex : 0);
    case Layout::kGrey:
      return kImageGrey;
    case Layout::kBgra:
    case Layout::kPremultipliedBgra:
      return kImageRgba;
    default:
      return kImageRgb;
  }
}

// Shares the picture's pixels, so it must not outlive them, and what is written through it lands
// in the picture. The transparent index is not passed on.
PIXImageBuffer ViewOf(PackedPicture& picture) {
  return {.format = FormatOf(picture),
          .first_line = picture.pixels.data(),
          .palette = picture.palette,
          .width = picture.width,
          .height = picture.height,
          .bits_per_pixel = 8 * picture.BytesPerPixel(),
          .pitch = static_cast<ptrdiff_t>(picture.RowBytes())};
}

std::optional<PackedPicture> ConvertToPicture(const PIXImageBuffer& image, Layout layout) {
  PackedPicture picture(layout, image.width, image.height);
  if (ConvertImageFormat(ViewOf(picture), image).Failed()) return std::nullopt;
  // The conversion leaves colours premultiplied, while kBgra stands for straight alpha;
  // kPremultipliedBgra stays as it comes.
  if (layout == Layout::kBgra) ConvertEachPixel(ViewOf(picture), ToStraightAlpha);
  return picture;
}

// ImportPicture() premultiplies kBgra on the way, so a layout without alpha receives colours that
// are already darkened by it.
std::optional<PackedPicture> ChangeLayout(const PackedPicture& picture, Layout layout) {
  const ImageRef image = ImportPicture(picture);
  return image ? ConvertToPicture(*image, layout) : std::nullopt;
}

std::optional<PackedPicture> ReduceToPalette(const PackedPicture& picture) {
  const ImageRef source = ImportPicture(picture);
  if (!source) return std::nullopt;
  if (!source->IsTrueColor()) return CopyToPicture(*source);

  const ImageRef reduced =
      CreateImageBuffer(kImageRgb | kImagePalette, picture.width, picture.height, 8);
  // The fixed threshold keeps the noise out, so equal pictures give equal outlines. At the default
  // of 128, alpha 127 turns transparent, and so does 150 beside a pixel that is 0.
  constexpr uint32_t kOptions = PIXColorDecreaser::kErrorDiffusion |
                                PIXColorDecreaser::kTransparencyFromAlpha |
                                PIXColorDecreaser::kFixedAlphaThreshold;
  if (PIXColorDecreaser().Decrease({reduced.get(), source.get(), kOptions}).Failed()) {
    return std::nullopt;
  }
  return CopyToPicture(*reduced);
}

std::optional<PackedPicture> AdaptTo(PictureFormat format, PackedPicture picture) {
  const bool indexed = picture.layout == Layout::kIndexed;
  if (format == PictureFormat::kGif && !indexed) return ReduceToPalette(picture);
  // Without alpha, a picture shows as it would over black.
  if (format == PictureFormat::kJpeg && (indexed || picture.layout == Layout::kBgra)) {
    return ChangeLayout(picture, Layout::kBgr);
  }
  if (format == PictureFormat::kTiff && picture.transparent_index >= 0) {
    return ChangeLayout(picture, Layout::kBgra);
  }
  return picture;
}

std::vector<PackedPicture> AsFrames(std::optional<PackedPicture> picture) {
  std::vector<PackedPicture> frames;
  if (picture) frames.push_back(std::move(*picture));
  return frames;
}

std::vector<PackedPicture> DecodeByLibrary(PictureFormat format, std::span<const uint8_t> file) {
  const PictureCodecs* codecs = PictureCodecs::Get();
  return codecs ? codecs->Decode(format, file) : std::vector<PackedPicture>();
}

std::vector<PackedPicture> DecodeIconFile(std::span<const uint8_t> bytes) {
  EMemoryFile file;
  file.Open(bytes);
  EWin32IconFile icons;
  if (icons.ReadIconFile(file).Failed() || icons.GetIconCount() == 0) return {};

  // Width counts first, then the amount of data, so of two images 32 wide the one with more bytes
  // wins. A byte cannot hold 256, which is stored as 0. On ties the first stays.
  const auto rank = [&icons](size_t index) {
    const uint8_t width = icons.GetIconEntry(index)->width;
    return std::pair(width == 0 ? 256 : width, icons.GetIconImageSize(index));
  };
  size_t best = 0;
  for (size_t index = 1; index < icons.GetIconCount(); ++index) {
    if (rank(index) > rank(best)) best = index;
  }
  const std::span<const uint8_t> image = icons.GetIconImageData(best);
  // An entry may hold a complete PNG file in place of a packed bitmap.
  if (platform::DetectPictureFormat(image) == PictureFormat::kPng) {
    return DecodeByLibrary(PictureFormat::kPng, image);
  }
  return AsFrames(DecodeIconBitmap(image));
}

// The source pixels under pixel `index` of `count`: the first, and one past the last.
std::pair<int64_t, int64_t> CoveredRange(int64_t index, int64_t count, int64_t source_count) {
  // Shrinking 10 pixels to 4 gives 0-2, 2-5, 5-7 and 7-10, without gaps or overlap. Enlarging 2 to
  // 4 would leave some ranges empty, so the minimum of one pixel makes each source pixel appear
  // twice.
  const int64_t first = index * source_count / count;
  return {first, std::max(first + 1, (index + 1) * source_count / count)};
}

}  // namespace

// Alpha 0 returns early because it cannot be a divisor. A channel of 100 at alpha 128 becomes
// (25500 + 64) / 128 = 199; one that is larger than its alpha would pass 255 and is saturated.
Pixel ToStraightAlpha(Pixel pixel) {
  const int alpha = AlphaOf(pixel);
  if (alpha == 0 || alpha == 255) return pixel;
  const auto scale = [alpha](int channel) {
    return SaturateChannel((channel * 255 + alpha / 2) / alpha);
  };
  return PackBgra(scale(BlueOf(pixel)), scale(GreenOf(pixel)), scale(RedOf(pixel)), alpha);
}

std::vector<PackedPicture> DecodeCommonFormat(std::span<const uint8_t> file) {
  if (const auto format = platform::DetectPictureFormat(file))
    return DecodeByLibrary(*format, file);
  // An icon file has no signature, only a first word of 0.
  if (!file.empty() && file[0] == 0) return DecodeIconFile(file);
  return AsFrames(DecodeBitmapFile(file));
}

std::vector<uint8_t> EncodeCommonFormat(PictureFormat format, PackedPicture picture) {
  const PictureCodecs* codecs = PictureCodecs::Get();
  const std::optional<PackedPicture> adapted = AdaptTo(format, std::move(picture));
  return codecs && adapted ? codecs->Encode(format, *adapted) : std::vector<uint8_t>();
}

ImageRef ImportPicture(const PackedPicture& picture) {
  ImageRef image = CreateImageBuffer(FormatOf(picture), picture.width, picture.height,
                                     8 * picture.BytesPerPixel());
  if (!image) return nullptr;
  FlipImageBuffer(*image);
  for (int32_t y = 0; y < picture.height; ++y) {
    std::copy_n(picture.Row(y), picture.RowBytes(), image->Line(y));
  }
  if (picture.layout == Layout::kBgra) ConvertEachPixel(*image, ToPremultipliedAlpha);
  if (picture.layout == Layout::kIndexed) {
    std::ranges::fill(image->palette, 0);
    std::ranges::copy(picture.palette, image->palette.begin());
    // A negative index means none. Storing 0 for it does no harm, since FormatOf() has then left
    // out kImageTransparentIndex.
    image->transparent_index = std::max(picture.transparent_index, 0);
  }
  return image;
}

PackedPicture CopyToPicture(const PIXImageBuffer& image) {
  // Chosen by the depth in whole bytes: up to 8 bits give kIndexed, 15 and 16 kRgb555, 24 kBgr and
  // 32 kBgrx. A depth above 32 would read past the array.
  constexpr std::array kLayouts = {Layout::kIndexed, Layout::kRgb555, Layout::kBgr, Layout::kBgrx};
  PackedPicture picture(kLayouts[(image.bits_per_pixel - 1) / 8], image.width, image.height);
  for (int32_t y = 0; y < image.height; ++y) {
    if (image.bits_per_pixel >= 8) {
      std::copy_n(image.Line(y), image.LineBytes(), picture.Row(y));
      continue;
    }
    for (int32_t x = 0; x < image.width; ++x) {
      picture.Row(y)[x] = static_cast<uint8_t>(GetImagePixel(image, x, y));
    }
  }
  if (picture.layout != Layout::kIndexed) return picture;

  // Sized by depth, 16 entries for 4 bits, so each possible index has an entry even where the
  // image's palette is shorter.
  picture.palette.resize(size_t{1} << image.bits_per_pixel);
  for (size_t i = 0; i < std::min(image.palette.size(), picture.palette.size()); ++i) {
    picture.palette[i] = image.palette[i] & kColorMask;
  }
  if (image.HasTransparentIndex() && image.transparent_index < picture.palette.size()) {
    picture.transparent_index = static_cast<int>(image.transparent_index);
  }
  return picture;
}

std::optional<PackedPicture> ExportPicture(const PIXImageBuffer& image) {
  // Other colour models are written as the bytes that they are.
  PIXImageBuffer colors = image;
  // Only the label changes: the copy describes the same pixels, and calling them RGB keeps the
  // conversion from translating the colours.
  colors.format = (image.format & ~kImageModelMask) | kImageRgb;
  switch (image.Model()) {
    case kImageRgb:
    case kImageGrey:
    case kImageLumaChroma:
    case kImageHls:
      break;
    case kImageZBuffer: {
      PackedPicture depths = CopyToPicture(image);
      if (depths.layout != Layout::kBgrx) return std::nullopt;
      // A depth value fills all four bytes, so the layout has to be one that counts the fourth.
      depths.layout = Layout::kBgra;
      return depths;
    }
    default:
      return std::nullopt;
  }

  if (image.bits_per_pixel > 8) {
    const bool alpha = image.HasAlpha() && image.bits_per_pixel == 32;
    return ConvertToPicture(colors, alpha ? Layout::kBgra : Layout::kBgr);
  }
  PackedPicture picture = CopyToPicture(image);
  // Compares the whole format, not just the model, so grey with a palette or another flag stays
  // kIndexed.
  if (image.format == kImageGrey && image.bits_per_pixel == 8) picture.layout = Layout::kGrey;
  return picture;
}

std::optional<PackedPicture> MakeThumbnail(const PackedPicture& picture, Size size) {
  size = {std::max(size.width, 1), std::max(size.height, 1)};
  if (int64_t{size.width} * size.height > PackedPicture::kMostPixels) return std::nullopt;
  const bool transparent = FormatOf(picture) & (kImageAlpha | kImageTransparentIndex);
  // Premultiplied colours count by their alpha in the mean, so the colour of hidden pixels does
  // not tint the edges.
  const Layout layout = transparent ? Layout::kPremultipliedBgra : Layout::kBgrx;
  const std::optional<PackedPicture> source = ChangeLayout(picture, layout);
  if (!source) return std::nullopt;

  PackedPicture thumbnail(layout, size.width, size.height);
  uint8_t* output = thumbnail.pixels.data();
  for (int32_t y = 0; y < size.height; ++y) {
    const auto [top, bottom] = CoveredRange(y, size.height, source->height);
    for (int32_t x = 0; x < size.width; ++x) {
      const auto [left, right] = CoveredRange(x, size.width, source->width);
      std::array<int64_t, 4> sums{};
      for (int64_t row = top; row < bottom; ++row) {
        for (int64_t i = 4 * left; i < 4 * right; ++i) sums[i % 4] += source->Row(row)[i];
      }
      const int64_t count = (bottom - top) * (right - left);
      // Rounds to the nearest value: a sum of 102 over 4 pixels gives 104 / 4 = 26. `count` is at
      // least 1 because CoveredRange() gives no empty range.
      for (const int64_t sum : sums) *output++ = static_cast<uint8_t>((sum + count / 2) / count);
    }
  }
  return thumbnail;
}

}  // namespace pimora
