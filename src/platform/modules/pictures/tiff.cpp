/*
 * Decodes the first page of a TIFF and encodes pictures as LZW-compressed TIFF through libtiff,
 * which sees bytes in memory as a file by way of MemoryFile's callbacks. DecodeTiff checks the
 * claimed size, then takes one of two paths: ReadByteRows copies 8-bit grey or palette rows as
 * stored, and ReadColors lets the library convert the rest to 32-bit colour. EncodeTiff describes
 * the picture in tags, writes it row by row, and must close the handle before it takes the bytes.
 */
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/modules/pictures/codecs.h"

namespace pimora::platform {
namespace {

using Layout = PackedPicture::Layout;
using TiffHandle = std::unique_ptr<TIFF, decltype(&TIFFClose)>;

// The library's view of a file in memory.
class MemoryFile {
 public:
  explicit MemoryFile(FileBytes bytes = {}) : bytes_(bytes.begin(), bytes.end()) {}

  // The handle keeps a pointer to this object, which must therefore outlive it and stay where it
  // is. An allocation limit of 0 means none.
  TiffHandle Open(const char* mode, tmsize_t largest_allocation) {
    const auto keep_quiet = [](TIFF*, void*, const char*, const char*, va_list) { return 1; };
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, keep_quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, keep_quiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, largest_allocation);
    TIFF* tiff = TIFFClientOpenExt("", mode, this, Read, Write, Seek, Close, Size, nullptr, nullptr,
                                   options);
    TIFFOpenOptionsFree(options);
    return {tiff, TIFFClose};
  }

  std::vector<uint8_t> TakeBytes() { return std::move(bytes_); }

 private:
  static MemoryFile& From(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

  static tmsize_t Read(thandle_t handle, void* buffer, tmsize_t wanted) {
    MemoryFile& file = From(handle);
    // A seek may leave the position past the end, where the subtraction below would wrap around.
    if (file.position_ >= file.bytes_.size()) return 0;
    const size_t size = std::min<size_t>(wanted, file.bytes_.size() - file.position_);
    std::memcpy(buffer, &file.bytes_[file.position_], size);
    file.position_ += size;
    return static_cast<tmsize_t>(size);
  }

  static tmsize_t Write(thandle_t handle, void* buffer, tmsize_t size) {
    MemoryFile& file = From(handle);
    // Writing inside the file overwrites, and writing past its end makes it grow. With 8 bytes
    // held, 4 bytes at position 10 give 14, and the gap at 8 and 9 is zeros.
    file.bytes_.resize(std::max<size_t>(file.bytes_.size(), file.position_ + size));
    std::copy_n(static_cast<const uint8_t*>(buffer), size, file.bytes_.data() + file.position_);
    file.position_ += size;
    return size;
  }

  static toff_t Seek(thandle_t handle, toff_t offset, int origin) {
    MemoryFile& file = From(handle);
    // Offsets are unsigned, so a step back arrives as a huge number and the addition wraps to the
    // right place.
    if (origin == SEEK_CUR) offset += file.position_;
    if (origin == SEEK_END) offset += file.bytes_.size();
    return file.position_ = offset;
  }

  static int Close(thandle_t) { return 0; }
  static toff_t Size(thandle_t handle) { return From(handle).bytes_.size(); }

  std::vector<uint8_t> bytes_;
  toff_t position_ = 0;
};

// T must be as wide as the type libtiff stores for the tag, since the library writes through an
// untyped pointer. A tag with neither value nor default gives 0.
template <class T>
T GetField(TIFF* tiff, uint32_t tag) {
  T value = 0;
  TIFFGetFieldDefaulted(tiff, tag, &value);
  return value;
}

void SwapRedAndBlue(std::span<uint8_t> pixels, size_t pixel_size) {
  for (size_t i = 0; i < pixels.size(); i += pixel_size) std::swap(pixels[i], pixels[i + 2]);
}

// Whether the rows can be taken as they are stored, one byte for each pixel.
bool HasByteRows(TIFF* tiff, int32_t width) {
  // The scanline size rules out further interleaved samples: grey with alpha at width 100 takes
  // 200 bytes a row.
  return !TIFFIsTiled(tiff) && GetField<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE) == 8 &&
         GetField<uint16_t>(tiff, TIFFTAG_ORIENTATION) == ORIENTATION_TOPLEFT &&
         TIFFScanlineSize(tiff) == width;
}

std::optional<PackedPicture> ReadByteRows(TIFF* tiff, PackedPicture picture) {
  if (picture.layout == Layout::kIndexed) {
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue)) return std::nullopt;
    // Eight bits per sample, as HasByteRows has checked, mean 256 entries in each map. They are 16
    // bits wide and the high byte is kept: 0xABCD becomes 0xAB.
    for (int i = 0; i < 256; ++i) {
      picture.palette.push_back(PackRgb(red[i] >> 8, green[i] >> 8, blue[i] >> 8));
    }
  }
  for (int32_t y = 0; y < picture.height; ++y) {
    if (TIFFReadScanline(tiff, picture.Row(y), y) < 0) return std::nullopt;
  }
  return picture;
}

std::optional<PackedPicture> ReadColors(TIFF* tiff, int32_t width, int32_t height) {
  uint16_t extra_samples = 0;
  uint16_t* kinds = nullptr;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra_samples, &kinds);
  // The library premultiplies colour images only.
  const bool straight = extra_samples > 0 && kinds[0] == EXTRASAMPLE_UNASSALPHA &&
                        GetField<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_MINISBLACK &&
                        GetField<uint16_t>(tiff, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_CONTIG;
  const Layout with_alpha = straight ? Layout::kBgra : Layout::kPremultipliedBgra;

  PackedPicture picture(extra_samples > 0 ? with_alpha : Layout::kBgrx, width, height);
  auto* raster = reinterpret_cast<uint32_t*>(picture.pixels.data());
  if (!TIFFReadRGBAImageOriented(tiff, width, height, raster, ORIENTATION_TOPLEFT,
                                 /*stop_on_error=*/1)) {
    return std::nullopt;
  }
  // On a little-endian machine the raster's bytes are red, green, blue, alpha, while the layouts
  // here put blue first.
  SwapRedAndBlue(picture.pixels, 4);
  return picture;
}

void DescribeColors(TIFF* tiff, const PackedPicture& picture) {
  if (picture.layout == Layout::kIndexed) {
    std::array<std::array<uint16_t, 256>, 3> map{};
    for (size_t i = 0; i < picture.palette.size(); ++i) {
      // Multiplying by 0x101 repeats the byte, so 0xAB becomes 0xABAB and 0xFF the full 0xFFFF.
      // The shift in ReadByteRows gets the same byte back.
      map[0][i] = RedPart(picture.palette[i]) * 0x101;
      map[1][i] = GreenPart(picture.palette[i]) * 0x101;
      map[2][i] = BluePart(picture.palette[i]) * 0x101;
    }
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    return;
  }
  const bool grey = picture.layout == Layout::kGrey;
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  const uint16_t straight_alpha = EXTRASAMPLE_UNASSALPHA;
  if (picture.layout == Layout::kBgra) TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &straight_alpha);
}

bool WriteImage(TIFF* tiff, const PackedPicture& picture) {
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, picture.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, picture.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, picture.BytesPerPixel());
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  DescribeColors(tiff, picture);
  // The default strip size is worked out from the row size, so the tags for width, bits and
  // samples must be set by now.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));

  std::vector<uint8_t> row;
  for (int32_t y = 0; y < picture.height; ++y) {
    // The swap needs a copy, since the picture is const. For the last row, Row(y + 1) is the end
    // of the pixels.
    row.assign(picture.Row(y), picture.Row(y + 1));
    if (picture.BytesPerPixel() >= 3) SwapRedAndBlue(row, picture.BytesPerPixel());
    if (TIFFWriteScanline(tiff, row.data(), y) < 0) return false;
  }
  // Flushing here reports a failure to write the last strip or the directory, which TIFFClose,
  // returning nothing, could not.
  return TIFFFlush(tiff);
}

}  // namespace

// The first page.
std::optional<PackedPicture> DecodeTiff(FileBytes file) {
  constexpr size_t kLargestExpansion = 4096;
  constexpr size_t kAlwaysAllowed = 16 << 20;
  MemoryFile memory(file);
  // The limit grows with the file: 1,000 bytes allow a single allocation of 16,777,216 + 4,096,000
  // = 20,873,216 bytes.
  const TiffHandle tiff =
      memory.Open("rm", static_cast<tmsize_t>(kAlwaysAllowed + file.size() * kLargestExpansion));
  if (!tiff) return std::nullopt;
  const auto width = GetField<int32_t>(tiff.get(), TIFFTAG_IMAGEWIDTH);
  const auto height = GetField<int32_t>(tiff.get(), TIFFTAG_IMAGELENGTH);
  if (!PackedPicture::IsPlausible(width, height, file.size())) return std::nullopt;

  const auto kind = GetField<uint16_t>(tiff.get(), TIFFTAG_PHOTOMETRIC);
  const bool indexed = kind == PHOTOMETRIC_PALETTE;
  if ((indexed || kind == PHOTOMETRIC_MINISBLACK) && HasByteRows(tiff.get(), width)) {
    return ReadByteRows(tiff.get(), {indexed ? Layout::kIndexed : Layout::kGrey, width, height});
  }
  return ReadColors(tiff.get(), width, height);
}

std::vector<uint8_t> EncodeTiff(const PackedPicture& picture) {
  MemoryFile memory;
  TiffHandle tiff = memory.Open("w", /*largest_allocation=*/0);
  if (!tiff || !WriteImage(tiff.get(), picture)) return {};
  tiff.reset();
  return memory.TakeBytes();
}

}  // namespace pimora::platform
