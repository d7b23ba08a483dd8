// The media loader's side of the common formats.
#include <algorithm>

#include "base/io/binary_reader.h"
#include "base/io/memory_file.h"
#include "base/io/raw_file.h"
#include "base/math/rounding.h"
#include "image/formats/bitmap_file.h"
#include "image/formats/common_formats.h"
#include "image/holder/media_loader.h"
#include "image/yav/yav_file.h"

namespace pimora {
namespace {

using platform::PackedPicture;
using platform::PictureFormat;

constexpr std::u16string_view kModule = u"pimora_pictures.so";

// Pairs what the codec lists show with what EncodeImage() needs to do the work.
struct Encoder {
  ImageCodecInfo info;
  std::optional<PictureFormat> format;  // None for BMP, which needs no library.
};

// The table has static storage, so the pointers and string views handed out from it stay valid and
// are not to be freed. Its order is the order of both codec lists.
constexpr Encoder kEncoders[] = {
    {{u"BMP Codec", u"", u"BMP", u"*.BMP;*.DIB;*.RLE", u"image/bmp"}, std::nullopt},
    {{u"JPEG Codec", kModule, u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF", u"image/jpeg"},
     PictureFormat::kJpeg},
    {{u"GIF Codec", kModule, u"GIF", u"*.GIF", u"image/gif"}, PictureFormat::kGif},
    {{u"TIFF Codec", kModule, u"TIFF", u"*.TIF;*.TIFF", u"image/tiff"}, PictureFormat::kTiff},
    {{u"PNG Codec", kModule, u"PNG", u"*.PNG", u"image/png"}, PictureFormat::kPng},
};
constexpr ImageCodecInfo kIconDecoder = {u"ICO Codec", u"", u"ICO", u"*.ICO", u"image/x-icon"};

// The match is exact, including case: "image/jpeg" is found, while "image/JPEG" and "image/jpg"
// give null.
const Encoder* FindEncoder(std::u16string_view mime_type) {
  for (const Encoder& encoder : kEncoders) {
    if (encoder.info.mime_type == mime_type) return &encoder;
  }
  return nullptr;
}

// Starts at the file's current position, so a caller that has read ahead must seek back first.
std::vector<PackedPicture> DecodeRest(ZAMFileObject& file) {
  return DecodeCommonFormat(BinaryReader(file).ReadBlock(file.GetRemainingLength()));
}

}  // namespace

bool PIXMediaLoader::IsGdiplusAvailable() { return platform::PictureCodecs::Get() != nullptr; }

const ImageCodecInfo* PIXMediaLoader::FindImageEncoder(std::u16string_view mime_type) {
  const Encoder* encoder = FindEncoder(mime_type);
  return encoder && IsGdiplusAvailable() ? &encoder->info : nullptr;
}

ZAMError PIXMediaLoader::GetImageEncoderList(std::vector<ImageCodecInfo>& codecs) {
  codecs.clear();
  if (!IsGdiplusAvailable()) return zamErrGeneral;
  for (const Encoder& encoder : kEncoders) codecs.push_back(encoder.info);
  return zamErrSuccess;
}

ZAMError PIXMediaLoader::GetImageDecoderList(std::vector<ImageCodecInfo>& codecs) {
  // This call clears the list, so the icon entry can only be added after it.
  RETURN_IF_ERROR(GetImageEncoderList(codecs));
  codecs.push_back(kIconDecoder);
  return zamErrSuccess;
}

ZAMError PIXMediaLoader::ReadImageByGdiplus(std::u16string_view path, uint32_t format,
                                            int32_t bits_per_pixel) {
  DeleteImage();
  const auto file = OpenRawFile(path, kOpenForReading);
  return file ? ReadImageStreamByGdiplus(*file, format, bits_per_pixel) : zamErrGeneral;
}

ZAMError PIXMediaLoader::ReadImageStreamByGdiplus(ZAMFileObject& file, uint32_t format,
                                                  int32_t bits_per_pixel) {
  DeleteImage();
  return ImportGdiplusImage(DecodeRest(file), format, bits_per_pixel);
}

// Common end of all loads of the common formats. An empty list is not caught here: it goes on to
// SetFrames(), whose result then decides.
ZAMError PIXMediaLoader::ImportGdiplusImage(std::vector<PackedPicture> pictures, uint32_t format,
                                            int32_t bits_per_pixel) {
  std::vector<ImageRef> frames;
  for (PackedPicture& picture : pictures) {
    // The exchange leaves an empty picture in the list, so the decoded pixels need not wait there
    // until the last frame has been imported.
    ImageRef frame = ImportPicture(std::exchange(picture, {}));
    if (!frame) return zamErrGeneral;
    // Compares the whole format word and not just the model, so frames that carry an alpha or
    // palette flag are left alone.
    if (frame->format == kImageRgb) {
      // So that it is opaque when it is marked as having alpha.
      ConvertEachPixel(*frame, [](Pixel pixel) { return pixel | kAlphaMask; });
    }
    frames.push_back(std::move(frame));
  }
  // Three frames give 198 ms and a single picture 66 ms. The count is taken here because the list
  // is moved away in the next statement.
  const int32_t total_time = SaturateCoordinate(std::ssize(frames) * kFrameTime);
  RETURN_IF_ERROR(SetFrames(std::move(frames), total_time));
  ConvertFrames(format, bits_per_pixel);
  return zamErrSuccess;
}

ZAMError PIXMediaLoader::LoadImageFileToFit(std::u16string_view path, Size box, uint32_t options,
                                            Size* full_size, const ImageProgress& progress) {
  DeleteImage();
  const auto file = OpenRawFile(path, kOpenForReading);
  if (!file) return zamErrGeneral;
  // Only a probe: the temporary YAVFile is gone at the end of the statement. It has moved the file
  // position, so both paths below need the seek back to 0.
  const bool is_yav = YAVFile().Open(*file, YAVFile::Depth::kFirstFrame).Succeeded();
  file->LargeSeek(0);
  if (is_yav) {
    RETURN_IF_ERROR(LoadImageToFit(*file, box, options, full_size, progress));
    // The fitted picture also becomes the animation's one frame. Share() takes its reference
    // first, so a counted buffer outlives whatever SetOnlyFrame() lets go.
    SetOnlyFrame(ImageRef::Share(GetImage()));
    return zamErrSuccess;
  }

  const std::vector<PackedPicture> pictures = DecodeRest(*file);
  if (pictures.empty()) return zamErrGeneral;
  // Only the first picture counts, even when the file holds several.
  const PackedPicture& picture = pictures.front();
  // Filled in before the callback runs, so the caller has the full size even if the callback then
  // stops the load by returning true.
  if (full_size) *full_size = {picture.width, picture.height};
  if (progress && progress(*this, 0, 1)) return zamErrGeneral;

  // The smaller ratio makes both sides fit and keeps the proportions. An 800 x 600 picture in a
  // 200 x 200 box has ratios 0.25 and 0.33 and becomes 200 x 150; a 50 x 50 one in a 200 x 100 box
  // grows to 100 x 100.
  const double scale = std::min(static_cast<double>(box.width) / picture.width,
                                static_cast<double>(box.height) / picture.height);
  std::optional<PackedPicture> thumbnail = MakeThumbnail(
      picture, {RoundDoubleToInt(picture.width * scale), RoundDoubleToInt(picture.height * scale)});
  return thumbnail ? ImportGdiplusImage({std::move(*thumbnail)}, 0, 0) : zamErrGeneral;
}

std::optional<PackedPicture> PIXMediaLoader::CreateGdiplusBitmap() const {
  return GetImage() ? ExportPicture(*GetImage()) : std::nullopt;
}

// Encodes completely in memory for both save methods. An empty result stands for every failure: an
// unknown type, no image, or an encoder that gave nothing.
std::vector<uint8_t> PIXMediaLoader::EncodeImage(std::u16string_view mime_type) const {
  const Encoder* encoder = FindEncoder(mime_type);
  std::optional<PackedPicture> picture = encoder ? CreateGdiplusBitmap() : std::nullopt;
  if (!picture) return {};
  // Every type but BMP ends here. BMP has no PictureFormat and is written by the engine's own code
  // below.
  if (encoder->format) return EncodeCommonFormat(*encoder->format, std::move(*picture));

  // Unlike WriteBitmapFile(), this puts line 0 at the top whatever the pitch.
  const ImageRef upright = ImportPicture(*picture);
  EMemoryFile file;
  if (!upright || WritePlainBitmap(file, *upright, GetResolution()).Failed()) return {};
  return {file.GetBytes().begin(), file.GetBytes().end()};
}

ZAMError PIXMediaLoader::SaveImageStreamByGdiplus(ZAMFileObject& file,
                                                  std::u16string_view mime_type) const {
  const std::vector<uint8_t> bytes = EncodeImage(mime_type);
  return SuccessIf(!bytes.empty() && file.WriteExactly(bytes.data(), bytes.size()));
}

ZAMError PIXMediaLoader::SaveImageByGdiplus(std::u16string_view path,
                                            std::u16string_view mime_type) const {
  const std::vector<uint8_t> bytes = EncodeImage(mime_type);
  if (bytes.empty()) return zamErrGeneral;  // Before an existing file is replaced.
  const auto file = OpenRawFile(path, kOpenForWriting);
  // Close() is part of the test, since a write that was held back may fail only then.
  return SuccessIf(file && file->WriteExactly(bytes.data(), bytes.size()) && file->Close());
}

}  // namespace pimora
