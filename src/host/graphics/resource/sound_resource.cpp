/*
 * Decides how a sound is kept, by its length in samples: decoded, streamed from memory or streamed
 * from its file. Load tries the HUX format first and then WAVE, and Share borrows another sound's
 * samples.
 */
#include "host/graphics/resource/sound_resource.h"

namespace pimora {
namespace {

// A shorter file is not worth a reading thread.
constexpr uint64_t kShortestStreamedFile = 256 * 1024;
constexpr uint64_t kThresholdsBeforeStreaming = 4;

// Reads only the header, and puts the stream back whether or not a sound was found.
std::optional<uint32_t> ProbeSampleCount(ZAMFileObject& stream) {
  const auto start = static_cast<int64_t>(stream.GetLargePosition());
  YAVFile file;
  const bool found =
      file.Open(stream, YAVFile::Depth::kHeader).Succeeded() && file.Has(YAVFile::kFoundSoundInfo);
  file.Close().Ignore();
  stream.LargeSeek(start);
  return found ? std::optional(file.GetSoundInfo().sample_count) : std::nullopt;
}

}  // namespace

HUXSoundStream::Mode ESoundResource::ChooseMode(ZAMFileObject& stream, uint32_t threshold) {
  // A threshold of 0 skips the probe and streams from memory. With 100000, a sound of 99999
  // samples is decoded, and one of 400000 is streamed from its file if that has at least 256 KiB.
  const std::optional<uint32_t> samples = threshold != 0 ? ProbeSampleCount(stream) : std::nullopt;
  if (!samples) return Mode::kStreamFromMemory;
  if (*samples < threshold) return Mode::kDecoded;
  const bool is_long = *samples >= kThresholdsBeforeStreaming * threshold &&
                       stream.GetLargeLength() >= kShortestStreamedFile;
  return is_long ? Mode::kStreamFromFile : Mode::kStreamFromMemory;
}

ZAMError ESoundResource::Load(ZAMFileObject& stream, uint32_t threshold) {
  const auto start = static_cast<int64_t>(stream.GetLargePosition());
  Mode mode = ChooseMode(stream, threshold);
  if (mode == Mode::kStreamFromFile) {
    // The caller's stream may go after Load, so reading on needs a duplicate.
    stream_ = stream.Duplicate();
    if (stream_) {
      stream_->LargeSeek(start);
    } else {
      mode = Mode::kStreamFromMemory;
    }
  }
  if (Open(stream_ ? *stream_ : stream, mode).Succeeded()) return zamErrSuccess;

  stream_.reset();
  stream.LargeSeek(start);
  return ReadWave(stream);
}

ZAMError ESoundResource::Share(std::shared_ptr<const EWaveSound> other) {
  RETURN_IF_ERROR(ShareData(*other));
  // Kept only once sharing has succeeded.
  shared_ = std::move(other);
  return zamErrSuccess;
}

}  // namespace pimora
