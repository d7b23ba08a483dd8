// The media loader's side of AVI files.
#include <algorithm>

#include "base/io/file_media_stream.h"
#include "base/io/memory_file.h"
#include "base/io/raw_file.h"
#include "image/formats/common_formats.h"
#include "image/holder/frame_budget.h"
#include "image/holder/media_loader.h"
#include "platform/files/files.h"

namespace pimora {

using platform::MediaLibrary;
using platform::PackedPicture;

// An unreadable file, a missing library and a stream that is not AVI all end the same way: the
// holder is already empty and stays so.
ZAMError PIXMediaLoader::ReadAVIFile(std::u16string_view path, uint32_t format,
                                     int32_t bits_per_pixel, int32_t frame_limit,
                                     uint32_t byte_limit) {
  DeleteImage();
  const auto file = OpenRawFile(path, kOpenForReading);
  const MediaLibrary* library = file ? MediaLibrary::Get() : nullptr;
  if (!library) return zamErrGeneral;
  FileMediaStream stream(*file);
  const auto reader = library->OpenAvi(stream);
  if (!reader) return zamErrGeneral;

  uint32_t count = reader->FrameCount();
  if (frame_limit > 0) count = std::min(count, static_cast<uint32_t>(frame_limit));
  std::vector<ImageRef> frames;
  FrameBudget budget;
  // Both limits are tested before a frame is read. With a byte limit of 1000 and frames that each
  // spend 600, the second frame is still kept, because only 600 was spent when the test was made.
  while (frames.size() < count && (byte_limit == 0 || budget.Spent() < byte_limit)) {
    const PackedPicture* picture = reader->ReadFrame();
    ImageRef frame = picture ? ImportPicture(*picture) : nullptr;
    // One bad frame fails the whole load. The frames read so far are dropped with the local list,
    // and the holder never sees them.
    if (!frame || !budget.Spend(*frame)) return zamErrGeneral;
    frames.push_back(std::move(frame));
  }
  RETURN_IF_ERROR(SetFrames(std::move(frames), reader->DurationInMilliseconds()));
  ConvertFrames(format, bits_per_pixel);
  return zamErrSuccess;
}

ZAMError PIXMediaLoader::WriteAVIFile(std::u16string_view path) const {
  const PIXImageBuffer* image = GetImage();
  const uint32_t steps = GetSequenceLength();
  const MediaLibrary* library = image && steps > 0 ? MediaLibrary::Get() : nullptr;
  if (!library) return zamErrGeneral;

  // Built in memory, so that a file of that name stays as it was unless all of the movie fits.
  EMemoryFile movie;
  FileMediaStream stream(movie);
  // An animation without a time of its own gets 66 ms for each step, so 10 steps play for 660 ms.
  const uint32_t time = GetTotalTime() > 0 ? GetTotalTime() : steps * kFrameTime;
  // The current image sets the layout and the size for the whole movie, which is why each frame is
  // compared with it below.
  const auto writer = library->CreateAvi(
      stream, {CopyToPicture(*image).layout, image->width, image->height, steps, time});
  if (!writer) return zamErrGeneral;

  // Goes through the sequence and not the frame list, so a frame that is shown twice is also
  // converted and written twice. One that differs in size or depth is passed as null and does not
  // by itself end the save.
  for (const uint32_t index : GetSequence()) {
    const PIXImageBuffer* frame = GetFrameImage(index);
    const bool fits = frame && frame->Dimensions() == image->Dimensions() &&
                      frame->bits_per_pixel == image->bits_per_pixel;
    const PackedPicture picture = fits ? CopyToPicture(*frame) : PackedPicture();
    if (!writer->WriteFrame(fits ? &picture : nullptr)) return zamErrGeneral;
  }
  // The movie has to be finished before its bytes are taken, and && keeps that order.
  return SuccessIf(writer->Finish() && platform::WriteWholeFile(path, movie.GetBytes()));
}

}  // namespace pimora
