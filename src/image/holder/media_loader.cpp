// Choosing a reader, and the formats that need few words: YAV and BMP.
#include "image/holder/media_loader.h"

#include <algorithm>

#include "base/io/raw_file.h"
#include "base/text/wide_string.h"
#include "codec/container/tag_info.h"
#include "image/formats/bitmap_file.h"
#include "image/formats/common_formats.h"
#include "image/holder/yav_coding.h"
#include "image/raster/image_filters.h"
#include "image/yav/animation_writer.h"
#include "platform/files/path.h"

namespace pimora {
namespace {

// Gives a converted copy, or null when the buffer cannot be made or a conversion fails. The source
// frame is left as it was, so the caller can keep it.
ImageRef ConvertFrame(const PIXImageBuffer& frame, uint32_t format, int32_t bits_per_pixel) {
  ImageRef converted = CreateImageBuffer(format, frame.width, frame.height, bits_per_pixel);
  if (!converted) return nullptr;
  // Gives the new buffer the row order of the source, so a loaded frame stays top row first after
  // conversion.
  if (frame.pitch < 0) FlipImageBuffer(*converted);
  // Between palette images the indices are kept, so their meaning must be too.
  if ((format & kImagePalette) && frame.palette.size() <= converted->palette.size()) {
    // Skipped when the source palette is the larger one, such as 256 colours going into 16.
    std::ranges::copy(frame.palette, converted->palette.begin());
    converted->transparent_index = frame.transparent_index;
  }
  if (ConvertImageFormat(*converted, frame).Failed()) return nullptr;

  // The second half of a stereo pair lies outside the frame's own width and needs a conversion of
  // its own. If either buffer has no second half, the first alone is converted.
  const auto from = GetSecondHalfImageView(frame);
  const auto to = GetSecondHalfImageView(*converted);
  if (from && to && ConvertImageFormat(*to, *from).Failed()) return nullptr;
  return converted;
}

std::u16string DescriptionOf(const PIXAnimation& animation) {
  const Point hot_spot = animation.GetHotSpot();
  YAVTagInfo tags;
  tags.AddTag(YAVTag::kHotSpot, EWideString(hot_spot.x) + u"," + EWideString(hot_spot.y));
  // The holder counts in hundredths, so 9600 is written as 96 and 7250 as 72.5.
  tags.AddTag(YAVTag::kResolution, EWideString(animation.GetResolution() / 100.0));
  // A loaded animation has no name here, because its frames already contain the picture. Writing
  // the name for them would make the next load add the picture again.
  if (!animation.GetReferenceFile().empty()) {
    tags.AddTag(YAVTag::kReferenceFile, animation.GetReferenceFile());
  }
  return tags.FormatDescription();
}

std::vector<YAVSequenceEntry> RunsOf(std::span<const uint32_t> sequence) {
  std::vector<YAVSequenceEntry> runs;
  for (const uint32_t frame : sequence) {
    // A new run starts with a count of 0 and the line below counts its first step. The sequence 0,
    // 0, 0, 2, 0 gives (0, 3), (2, 1), (0, 1), which ReadSequence() expands again.
    if (runs.empty() || runs.back().frame != frame) runs.push_back({.frame = frame});
    ++runs.back().repeat_count;
  }
  return runs;
}

}  // namespace

ZAMError PIXMediaLoader::LoadImageStream(ZAMFileObject& file, uint32_t format,
                                         int32_t bits_per_pixel) {
  // Each reader is tried on the contents in turn and may stop anywhere when it fails, so the
  // position is restored before the next. It is the starting position and not 0, as the image may
  // lie inside a larger stream.
  const auto start = static_cast<int64_t>(file.GetLargePosition());
  if (ReadYAVFile(file, format, bits_per_pixel).Succeeded()) return zamErrSuccess;
  file.LargeSeek(start);
  if (ReadBitmapFile(file, format, bits_per_pixel).Succeeded()) return zamErrSuccess;
  file.LargeSeek(start);
  if (ReadPSDFile(file, format, bits_per_pixel).Succeeded()) return zamErrSuccess;
  file.LargeSeek(start);
  return ReadImageStreamByGdiplus(file, format, bits_per_pixel);
}

ZAMError PIXMediaLoader::LoadImageFile(std::u16string_view path, uint32_t format,
                                       int32_t bits_per_pixel, int32_t frame_limit,
                                       uint32_t byte_limit) {
  // Comes before opening, so a path that cannot be opened also leaves the holder empty.
  DeleteImage();
  ERawFile file;
  RETURN_IF_ERROR(file.Open(path, kOpenForReading));

  ZAMError result = zamErrGeneral;
  // The name only decides which reader goes first. The two limits reach the AVI and PSD readers
  // alone.
  if (platform::MatchesWildcard(path, u"*.bmp")) {
    result = ReadBitmapFile(file, format, bits_per_pixel);
  } else if (platform::MatchesWildcard(path, u"*.avi")) {
    result = ReadAVIFile(path, format, bits_per_pixel, frame_limit, byte_limit);
  } else if (platform::MatchesWildcard(path, u"*.psd")) {
    result = ReadPSDFile(file, format, bits_per_pixel, frame_limit, byte_limit);
  }
  if (result.Succeeded()) return zamErrSuccess;

  // Reached by other extensions and by files whose first reader failed, so YAV data under a name
  // ending in .bmp still loads. The failed reader has moved the position, hence the return to the
  // start.
  file.LargeSeek(0);
  if (ReadYAVFile(file, format, bits_per_pixel).Succeeded()) return zamErrSuccess;
  file.LargeSeek(0);
  return ReadImageStreamByGdiplus(file, format, bits_per_pixel);
}

// A YAV file knows whether it has alpha, so it is never marked.
ZAMError PIXMediaLoader::ReadYAVFile(ZAMFileObject& file, uint32_t format, int32_t bits_per_pixel) {
  RETURN_IF_ERROR(PIXAnimation::LoadImage(file));
  if (format != kImageAlpha) ConvertFrames(format, bits_per_pixel);
  return zamErrSuccess;
}

ZAMError PIXMediaLoader::ReadBitmapFile(ZAMFileObject& file, uint32_t format,
                                        int32_t bits_per_pixel) {
  // A bitmap that cannot be read arrives as null, which also clears the frames held before.
  if (!SetOnlyFrame(ReadPlainBitmap(file))) return zamErrGeneral;
  ConvertFrames(format, bits_per_pixel);
  return zamErrSuccess;
}

ZAMError PIXMediaLoader::ReadPackedDIB(std::span<const uint8_t> packed,
                                       std::span<const uint8_t> pixels, uint32_t creation_flags) {
  return SuccessIf(SetOnlyFrame(UnpackBitmap(packed, pixels, creation_flags)) != nullptr);
}

// A format or depth of 0 keeps the frame's own value: with format 0 and depth 32, a 24-bit frame
// changes its depth alone. A frame that cannot be converted stays as it is, so the list may end up
// mixed.
void PIXMediaLoader::ConvertFrames(uint32_t format, int32_t bits_per_pixel) {
  for (uint32_t index = 0; index < GetFrameCount(); ++index) {
    PIXImageBuffer* frame = GetFrameImage(index);
    if (!frame) continue;
    // This value alone is a request to mark, not a format to convert to. A 32-bit RGB frame is
    // relabelled as having alpha, its pixels untouched, and other frames are passed over.
    if (format == kImageAlpha) {
      if (frame->format == kImageRgb && frame->bits_per_pixel == 32) frame->format = kImageRgba;
      continue;
    }
    const uint32_t new_format = format != 0 ? format : frame->format;
    const int32_t new_depth = bits_per_pixel != 0 ? bits_per_pixel : frame->bits_per_pixel;
    if (new_format == frame->format && new_depth == frame->bits_per_pixel) continue;
    if (ImageRef converted = ConvertFrame(*frame, new_format, new_depth)) {
      // Goes through ReplaceFrame() so that the current image follows when its frame is exchanged.
      ReplaceFrame(index, std::move(converted));
    }
  }
}

ZAMError PIXMediaLoader::SaveAnimation(ZAMFileObject& file, ImageCoder coder, uint32_t flags,
                                       const TOVAKEncodeParameters* parameters) const {
  // The current image is required as well as the frames, because the one header that describes the
  // whole file is made from it.
  if (GetFrameCount() == 0 || !GetImage()) return zamErrGeneral;
  YAVAnimationWriter writer;
  RETURN_IF_ERROR(writer.Open(file));

  YAVImageInfoHeader info = DescribeLossless(*GetImage(), coder, flags);
  if (parameters) {
    MakeLossy(info, YAVImageInfoHeader::kCosineTransform);
    writer.SetEncodingParameters(*parameters);
  }
  const std::u16string description = DescriptionOf(*this);
  RETURN_IF_ERROR(writer.BeginFileHeader(/*key_frame_interval=*/0, 0, kSavedReferenceSpacing));
  RETURN_IF_ERROR(writer.WriteImageInfo(info));
  RETURN_IF_ERROR(
      writer.WriteDescription(description.data(), description.size() * sizeof(char16_t)));
  RETURN_IF_ERROR(writer.WriteSequence(RunsOf(GetSequence())));
  RETURN_IF_ERROR(writer.EndFileHeader());

  RETURN_IF_ERROR(writer.BeginStream());
  for (uint32_t index = 0; index < GetFrameCount(); ++index) {
    // The list may contain null frames. One of them ends the save after the header and earlier
    // frames are already written.
    if (!GetFrameImage(index)) return zamErrGeneral;
    RETURN_IF_ERROR(WriteYAVFrame(writer, *GetFrameImage(index), flags));
  }
  RETURN_IF_ERROR(writer.EndStream(static_cast<uint32_t>(GetTotalTime())));
  return writer.Close();
}

ZAMError PIXMediaLoader::WriteBitmapFile(ZAMFileObject& file) const {
  return GetImage() ? WritePlainBitmap(file, *GetImage(), GetResolution()) : zamErrGeneral;
}

std::vector<uint8_t> PIXMediaLoader::CreatePackedDIB(size_t* pixel_offset) const {
  // Works on a copy because the alpha conversion below rewrites pixels, and the held image must
  // keep its own. Without an image or a copy the result is empty and `pixel_offset` is not set.
  const ImageRef image = GetImage() ? CopyImageBuffer(*GetImage()) : nullptr;
  if (!image) return {};
  if (image->HasAlpha() && image->bits_per_pixel == 32) ConvertEachPixel(*image, ToStraightAlpha);
  return PackBitmap(*image, pixel_offset);
}

}  // namespace pimora
