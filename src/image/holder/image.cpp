/*
 * Holds one image buffer, borrowed or its own, and moves still pictures between such a buffer and
 * a YAV file. Both loaders open the file, reach a frame record and pass through DecodeFrame(),
 * which checks the header, creates the buffer and decodes into it. The rows are flipped only after
 * decoding has succeeded, and after scaling where that is asked for. Saving describes the held
 * image in a header and writes it as the single frame of a stream.
 */
#include "image/holder/image.h"

#include <algorithm>
#include <utility>

#include "base/math/rounding.h"
#include "codec/entropy/decode_context.h"
#include "image/holder/yav_coding.h"
#include "image/raster/draw_context.h"
#include "image/yav/animation_writer.h"
#include "image/yav/yav_file.h"

namespace pimora {
namespace {

// Of the buffer that receives the frames: one half of a stereo pair.
Size BufferSizeOf(const YAVImageInfoHeader& info) {
  // A height of -480 gives 480. The value is widened first because the absolute value of
  // -2147483648 does not fit in 32 bits.
  return {(info.format & kImageDoubleWidth) ? info.width / 2 : info.width,
          SaturateCoordinate(std::abs(int64_t{info.height}))};
}

// One side too large is enough. The comparison is unsigned, so a negative side of the box counts
// as huge and limits nothing.
bool Exceeds(Size size, Size box) {
  return static_cast<uint32_t>(size.width) > static_cast<uint32_t>(box.width) ||
         static_cast<uint32_t>(size.height) > static_cast<uint32_t>(box.height);
}

// Both sides must be smaller: for a 640 x 480 picture, a 640 x 240 preview does not count.
bool HasSmallerPreview(const YAVFile& file) {
  const Size full = BufferSizeOf(file.GetImageInfo());
  const Size preview = BufferSizeOf(file.GetPreviewInfo());
  return file.Has(YAVFile::kFoundPreviewInfo) && preview.width < full.width &&
         preview.height < full.height;
}

// Enters the stream's first record of the wanted kind, taking the palettes on the way.
bool DescendToFrame(YAVFile& file, UXCRecordId wanted) {
  // On success the wanted record is left open, and decoding reads on from there. A palette that
  // comes after it is not read.
  if (file.DescendRecord(yav::kStreamSection).Failed()) return false;
  while (file.DescendRecord().Succeeded()) {
    if (file.GetRecordId() == wanted) return true;
    if (file.GetRecordId() == yav::kPalette) file.ReadPaletteRecord();
    if (file.AscendRecord().Failed()) break;
  }
  return false;
}

// The size at one pixel for each block, if that still fills half of the box in some direction.
std::optional<Size> ReducedSizeFor(const YAVImageInfoHeader& info, Size box) {
  if (!info.IsLossless()) return std::nullopt;
  const Size full = BufferSizeOf(info);
  // The remainder keeps the shift below 32, beyond which it would be undefined for these integers.
  // With a degree of 3, 640 x 480 becomes 80 x 60: that serves a box of 160 x 120, but for 200 x
  // 150 both sides are under half and the result is empty.
  const uint32_t shift = info.blocking_degree % 32;
  const Size reduced = {full.width >> shift, full.height >> shift};
  const bool too_small =
      static_cast<uint32_t>(reduced.width) < static_cast<uint32_t>(box.width) / 2 &&
      static_cast<uint32_t>(reduced.height) < static_cast<uint32_t>(box.height) / 2;
  return too_small ? std::nullopt : std::optional(reduced);
}

ImageRef ScaleToFit(const PIXImageBuffer& image, Size box) {
  // The smaller ratio makes both sides fit. For 800 x 600 in a box of 400 x 200 the ratios are 1/2
  // and 1/3, so the result is about 267 x 200.
  const double scale =
      std::min(static_cast<uint32_t>(box.width) / static_cast<double>(image.width),
               static_cast<uint32_t>(box.height) / static_cast<double>(image.height));
  // The 32-bit result has no palette index to mark transparent pixels, so alpha takes over that
  // task.
  const bool transparent = image.HasTransparentIndex() || image.HasAlpha();
  ImageRef scaled = CreateImageBuffer(image.Model() | (transparent ? kImageAlpha : 0),
                                      RoundDoubleToInt(image.width * scale),
                                      RoundDoubleToInt(image.height * scale), 32);
  const auto factor = static_cast<float>(scale);
  const AffineAxes axes = {factor, 0, 0, factor};
  OXN_DRAW_CONTEXT context;
  const bool drawn = scaled && context.SetTarget(scaled.get()).Succeeded() &&
                     context.DrawImage({.image = &image, .matrix = &axes});
  return drawn ? scaled : nullptr;
}

}  // namespace

// The assignment releases the previous buffer, so whatever is made from that buffer must be
// finished before the call. A null buffer still records the ownership passed with it, so ownership
// alone does not prove that there is an image.
PIXImageBuffer* PIXImage::Hold(ImageRef buffer, Ownership ownership) {
  held_ = std::move(buffer);
  ownership_ = ownership;
  return image_ = held_.get();
}

void PIXImage::AttachImage(PIXImageBuffer* buffer) {
  // Attaching the held buffer again must change nothing: going on would release it and then borrow
  // a pointer to it.
  if (buffer && buffer == image_) return;
  Hold(nullptr, Ownership::kBorrowed);
  image_ = buffer;
}

void PIXImage::CreateImageReference(const PIXImageBuffer* source, const Rect* rect) {
  if (source) {
    Hold(CreateImageBufferReference(*source, rect, kCreateSharedPixels), Ownership::kReference);
  } else {
    // The qualified call matters. PIXAnimation comes here with frames in its list, and its own
    // DeleteImage() would clear them.
    PIXImage::DeleteImage();
  }
}

PIXImageBuffer* PIXImage::CreateImage(uint32_t format, int32_t width, int32_t height,
                                      int32_t bits_per_pixel, uint32_t creation_flags) {
  // The old buffer is released before the new one is allocated, so the two need not fit in memory
  // together. CopyImage() cannot do this, as its source may be the held image.
  PIXImage::DeleteImage();
  return Hold(CreateImageBuffer(format, width, height, bits_per_pixel, creation_flags),
              Ownership::kOwned);
}

PIXImageBuffer* PIXImage::CopyImage(const PIXImageBuffer& source, uint32_t creation_flags) {
  return Hold(CopyImageBuffer(source, creation_flags), Ownership::kOwned);
}

void PIXImage::DeleteImage() { Hold(nullptr, Ownership::kBorrowed); }

ZAMError PIXImage::LoadImage(ZAMFileObject& file, const ImageProgress& progress) {
  PIXImage::DeleteImage();
  YAVFile yav;
  if (yav.Open(file, YAVFile::Depth::kFirstFrame).Failed()) return kCannotOpenImageFile;
  const YAVImageInfoHeader& info = yav.GetImageInfo();
  RETURN_IF_ERROR(DecodeFrame(yav, info, BufferSizeOf(info), 0, progress));
  FlipImageBuffer(*image_);
  return zamErrSuccess;
}

ZAMError PIXImage::LoadImageToFit(ZAMFileObject& file, Size box, uint32_t options, Size* full_size,
                                  const ImageProgress& progress) {
  PIXImage::DeleteImage();
  YAVFile yav;
  if (yav.Open(file, YAVFile::Depth::kHeader).Failed()) {
    return u"ファイルヘッダを読み込めませんでした。";
  }
  if (!yav.Has(YAVFile::kFoundImageInfo)) return u"画像データがありません。";
  const Size size = BufferSizeOf(yav.GetImageInfo());
  // Set before the checks below, so the caller learns the real size even when the picture is then
  // refused.
  if (full_size) *full_size = size;

  // The preview serves only a picture that exceeds the box. Without one, such a picture is refused
  // unless the caller accepts the full image.
  const bool use_preview = Exceeds(size, box) && HasSmallerPreview(yav);
  if (Exceeds(size, box) && !use_preview && !(options & kFitAcceptFullImage)) {
    return u"プレビュー画像がありません";
  }
  if (!DescendToFrame(yav, use_preview ? yav::kPreview : yav::kKeyFrame)) {
    return u"画像データが見つかりません";
  }

  const YAVImageInfoHeader& info = use_preview ? yav.GetPreviewInfo() : yav.GetImageInfo();
  const auto reduced = (options & kFitFullResolution) ? std::nullopt : ReducedSizeFor(info, box);
  // The flags and the buffer size below both follow from `reduced`, and must agree: one pixel for
  // each block needs the smaller buffer.
  const uint32_t flags =
      reduced ? TOVAKDecoder::kOnePixelPerBlock : TOVAKDecoder::kFast | TOVAKDecoder::kNoSmoothing;
  RETURN_IF_ERROR(DecodeFrame(yav, info, reduced.value_or(BufferSizeOf(info)), flags, progress));

  if ((options & kFitScaleDown) && Exceeds(image_->Dimensions(), box)) {
    // When scaling fails, the larger image simply stays held and the load still succeeds.
    if (ImageRef scaled = ScaleToFit(*image_, box)) Hold(std::move(scaled), Ownership::kOwned);
  }
  FlipImageBuffer(*image_);
  return zamErrSuccess;
}

ZAMError PIXImage::DecodeFrame(YAVFile& file, const YAVImageInfoHeader& info, Size size,
                               uint32_t flags, const ImageProgress& progress) {
  // The decoder judges the header before any memory is spent on its word.
  ProgressDecoder decoder(*this, progress);
  if (decoder.Initialize(info).Failed()) return u"未対応の画像フォーマットです。";
  const auto depth = static_cast<int32_t>(info.DecodedBitsPerPixel());
  if (!PIXImage::CreateImage(info.format, size.width, size.height, depth)) return kNoRoomForImage;

  // A new buffer knows nothing of the file's transparent index or palette, so both are carried
  // over here.
  image_->transparent_index = info.transparent_index;
  if ((info.format & kImagePalette) && file.Has(YAVFile::kFoundPalette)) {
    std::copy_n(file.GetPalette().begin(), image_->palette.size(), image_->palette.begin());
  }

  TOVAKDecodeContext context(yav::kContextBufferSize);
  context.AttachInputFile(&file);
  // Shows the listener the new buffer before any block is decoded. The total is 0 in this call,
  // and the answer is ignored.
  if (progress) progress(*this, 0, 0);
  if (decoder.DecodeImage(*image_, context, flags).Failed()) return kImageDecodingFailed;
  return zamErrSuccess;
}

ZAMError PIXImage::SaveImage(ZAMFileObject& file, ImageCoder coder, uint32_t flags,
                             const TOVAKEncodeParameters* parameters) const {
  if (!image_) return zamErrGeneral;
  YAVAnimationWriter writer;
  RETURN_IF_ERROR(writer.Open(file));

  YAVImageInfoHeader info = DescribeLossless(*image_, coder, flags);
  if (parameters) {
    // Turns the lossless description into a lossy one, so it has to come before the header is
    // written.
    MakeLossy(info, YAVImageInfoHeader::kLappedTransform);
    writer.SetEncodingParameters(*parameters);
  }
  RETURN_IF_ERROR(writer.BeginFileHeader(/*key_frame_interval=*/1, 0, kSavedReferenceSpacing));
  RETURN_IF_ERROR(writer.WriteImageInfo(info));
  RETURN_IF_ERROR(writer.EndFileHeader());

  RETURN_IF_ERROR(writer.BeginStream());
  RETURN_IF_ERROR(WriteYAVFrame(writer, *image_, flags));
  RETURN_IF_ERROR(writer.EndStream(0));
  // An error in closing counts as a failed save. An earlier error return can leave a partly
  // written file behind.
  return writer.Close();
}

}  // namespace pimora
