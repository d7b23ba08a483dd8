/*
 * Writes the container, the header records and the sound, with state_ deciding which calls are
 * accepted at each point. The header goes out first with provisional counts, and EndStream() seeks
 * back to fill them in, which is why the payload positions are noted while the header is written.
 * Sound that accompanies images is gathered in progress_ and goes out as one block when a
 * reference frame or the end of the stream flushes it. Sound alone is written block by block as it
 * arrives.
 */
#include "image/yav/animation_writer.h"

#include <algorithm>

#include "base/io/binary_writer.h"
#include "codec/entropy/encode_context.h"
#include "codec/hux/hux_encoder.h"
#include "image/codec/encoder.h"

namespace pimora {
namespace {

const char* TitleText(YAVAnimationWriter::Title title) {
  if (title == YAVAnimationWriter::Title::kSound) return "Hux Audio Stream";
  if (title == YAVAnimationWriter::Title::kMovie) return "Moving Dawko Image";
  return "Dawko Rasterized Image";
}

// The record is left again even when `write_data` fails, so that the nesting stays right.
template <class WriteData>
ZAMError InRecord(UXCFile& container, UXCRecordId id, WriteData write_data) {
  // When the record cannot be entered, nothing is written and there is nothing to leave. Otherwise
  // an error from `write_data` takes precedence over one from leaving the record.
  RETURN_IF_ERROR(container.DescendRecord(id));
  const ZAMError written = write_data();
  const ZAMError ascended = container.AscendRecord();
  return written.Failed() ? written : ascended;
}

template <class Fields>
ZAMError WriteFields(UXCFile& container, const Fields& fields) {
  BinaryWriter out(container);
  fields.Write(out);
  return out.Result();
}

}  // namespace

YAVAnimationWriter::YAVAnimationWriter() = default;

YAVAnimationWriter::~YAVAnimationWriter() { Close().Ignore(); }

ZAMError YAVAnimationWriter::Open(ZAMFileObject& file, Title title) {
  Close().Ignore();
  header_ = {};
  const UXCFileHeader header = UXCFile::MakeFileHeader(kRasterImageFileId, TitleText(title));
  if (container_.Open(file, &header).Failed() || !container_.IsWriting()) {
    container_.Close().Ignore();
    return u"ファイルヘッダの書き出しに失敗しました。";
  }
  state_ = State::kOpen;
  return zamErrSuccess;
}

// Frames still held back are dropped here without being written, and the sound context goes before
// the container that it writes to.
ZAMError YAVAnimationWriter::Close() {
  ReleaseCoders();
  state_ = State::kClosed;
  return container_.Close();
}

void YAVAnimationWriter::ReleaseCoders() {
  key_encoder_.reset();
  difference_encoder_.reset();
  sound_encoder_.reset();
  sound_context_.reset();
  previous_reference_ = nullptr;
  reconstruction_ = nullptr;
  residual_ = nullptr;
  held_frames_.clear();
}

ZAMError YAVAnimationWriter::WriteRecord(State section, UXCRecordId id, const void* bytes,
                                         size_t count) {
  if (state_ != section) return zamErrGeneral;
  return InRecord(container_, id, [&] { return SuccessIf(container_.WriteExactly(bytes, count)); });
}

template <class Info>
ZAMError YAVAnimationWriter::WriteInfoRecord(UXCRecordId id, const Info& info) {
  if (state_ != State::kInHeader) return zamErrGeneral;
  return InRecord(container_, id, [&] { return WriteFields(container_, info); });
}

// Has to be called before the record is entered. Inside the header section the container counts
// from the section's payload, so with the section at 200 and the container at 60, the next payload
// lies at 260 plus the size of a record header.
uint64_t YAVAnimationWriter::NextHeaderPayloadPosition() {
  return header_section_position_ + container_.GetLargePosition() + UXCRecordHeader::kSize;
}

ZAMError YAVAnimationWriter::BeginFileHeader(uint32_t key_frame_interval,
                                             uint32_t sound_key_interval,
                                             uint32_t reference_spacing) {
  if (state_ != State::kOpen) return zamErrGeneral;
  header_ = {.version = YAVFileHeader::kVersion, .key_frame_interval = key_frame_interval};
  sound_key_interval_ = sound_key_interval;
  // WriteFrame() divides by the spacing, so 0 is taken as 1, which makes every frame a reference.
  reference_spacing_ = std::max(reference_spacing, 1u);
  preview_info_ = {};
  progress_ = {};

  // Taken while the container is still at its top level; once the section is entered, its
  // positions count from the section instead.
  header_section_position_ = container_.GetLargePosition() + UXCRecordHeader::kSize;
  RETURN_IF_ERROR(container_.DescendRecord(yav::kHeaderSection));
  // Has to precede WriteInfoRecord(), which refuses to write in any other state.
  state_ = State::kInHeader;
  file_header_position_ = NextHeaderPayloadPosition();
  return WriteInfoRecord(yav::kFileHeader, header_);
}

ZAMError YAVAnimationWriter::WritePreviewInfo(const YAVImageInfoHeader& info) {
  RETURN_IF_ERROR(WriteInfoRecord(yav::kPreviewInfo, info));
  preview_info_ = info;
  return zamErrSuccess;
}

ZAMError YAVAnimationWriter::WriteImageInfo(const YAVImageInfoHeader& info) {
  RETURN_IF_ERROR(WriteInfoRecord(yav::kImageInfo, info));
  image_info_ = info;
  // The file header record is already written by now, so this flag reaches the file when
  // CompleteFileHeader() writes it again. Until then it tells BeginStream() to prepare the image
  // encoders.
  header_.contents |= YAVFileHeader::kHasImage;
  return zamErrSuccess;
}

ZAMError YAVAnimationWriter::WriteSoundInfo(const HUXSoundInfoHeader& info) {
  if (state_ != State::kInHeader) return zamErrGeneral;
  // Noted for CompleteFileHeader(), which puts the final sample count into this record.
  sound_info_position_ = NextHeaderPayloadPosition();
  RETURN_IF_ERROR(WriteInfoRecord(yav::kSoundInfo, info));
  sound_info_ = info;
  wave_format_ = WaveFormat::Pcm(info.channel_count, info.sample_rate, info.bits_per_sample);
  header_.contents |= YAVFileHeader::kHasSound;
  return zamErrSuccess;
}

ZAMError YAVAnimationWriter::WriteRightsText(const void* bytes, size_t count) {
  return WriteRecord(State::kInHeader, yav::kRightsText, bytes, count);
}

ZAMError YAVAnimationWriter::WriteDescription(const void* bytes, size_t count) {
  return WriteRecord(State::kInHeader, yav::kDescription, bytes, count);
}

ZAMError YAVAnimationWriter::WriteSequence(std::span<const YAVSequenceEntry> entries) {
  Bytes bytes;
  BinaryWriter out(bytes);
  for (const YAVSequenceEntry& entry : entries) {
    out.WriteU32(entry.frame);
    out.WriteU32(entry.repeat_count);
  }
  RETURN_IF_ERROR(WriteRecord(State::kInHeader, yav::kSequence, bytes.data(), bytes.size()));
  // A sequence sets the length by its entries, not by the frames stored: 3 entries over 10 frames
  // give a count of 3. `has_sequence` keeps CompleteFileHeader() from replacing it.
  header_.frame_count = static_cast<uint32_t>(entries.size());
  progress_.has_sequence = true;
  return zamErrSuccess;
}

ZAMError YAVAnimationWriter::EndFileHeader() {
  if (state_ != State::kInHeader) return zamErrGeneral;
  state_ = State::kOpen;
  return container_.AscendRecord();
}

ZAMError YAVAnimationWriter::BeginStream() {
  // Open() clears the header and BeginFileHeader() sets the version, which tells the two uses of
  // kOpen apart: before the header and after it.
  const bool header_written = header_.version != 0;
  if (state_ != State::kOpen || !header_written) return zamErrGeneral;
  // The encoders are prepared before the section is entered, so a failure here leaves no stream
  // section open.
  if (HasImages()) RETURN_IF_ERROR(PrepareImageEncoders());
  if (HasSound()) RETURN_IF_ERROR(PrepareSoundEncoder());
  RETURN_IF_ERROR(container_.DescendRecord(yav::kStreamSection));
  state_ = State::kInStream;
  return zamErrSuccess;
}

ZAMError YAVAnimationWriter::WritePalette(std::span<const Pixel> palette) {
  RETURN_IF_ERROR(
      WriteRecord(State::kInStream, yav::kPalette, palette.data(), palette.size_bytes()));
  header_.contents |= YAVFileHeader::kHasPalette;
  return zamErrSuccess;
}

// The steps in the braces run from left to right, and their order matters. The last held frame
// flushes the sound before it, FlushSound() then writes what is left, and the section is closed
// before the header is completed, because the noted positions count from the container's top
// level.
ZAMError YAVAnimationWriter::EndStream(uint32_t total_time) {
  if (state_ != State::kInStream) return zamErrGeneral;

  // Every step runs, so that what was written stays readable; the first failure is reported.
  const ZAMError results[] = {WriteLastHeldFrame(), FlushSound(), container_.AscendRecord(),
                              CompleteFileHeader(total_time)};
  ReleaseCoders();
  state_ = State::kOpen;
  for (const ZAMError result : results) RETURN_IF_ERROR(result);
  return zamErrSuccess;
}

ZAMError YAVAnimationWriter::CompleteFileHeader(uint32_t total_time) {
  const auto seek = [this](uint64_t position) {
    return SuccessIf(container_.LargeSeek(static_cast<int64_t>(position)) == position);
  };
  // The header records lie far back in the file, so the end is remembered and the container is put
  // back there once they are rewritten.
  const uint64_t end = container_.GetLargePosition();

  if (!progress_.has_sequence) header_.frame_count = progress_.frames_written;
  header_.total_time = total_time;
  RETURN_IF_ERROR(seek(file_header_position_));
  RETURN_IF_ERROR(WriteFields(container_, header_));
  if (HasSound()) {
    sound_info_.sample_count = progress_.samples_written;
    RETURN_IF_ERROR(seek(sound_info_position_));
    RETURN_IF_ERROR(WriteFields(container_, sound_info_));
  }
  return seek(end);
}

std::unique_ptr<SoundBlockEncoder> YAVAnimationWriter::CreateSoundEncoder() {
  return std::make_unique<HUXEncoder>();
}

const WaveFormat* YAVAnimationWriter::GetWaveFormat() const {
  return HasSound() ? &wave_format_ : nullptr;
}

// Kept for the next PrepareSoundEncoder(), and passed on at once when a stream is already being
// coded.
void YAVAnimationWriter::SetSoundParameters(const HUXEncodeParameters& parameters) {
  sound_parameters_ = parameters;
  if (sound_encoder_) sound_encoder_->SetParameters(parameters);
}

ZAMError YAVAnimationWriter::PrepareSoundEncoder() {
  sound_encoder_ = CreateSoundEncoder();
  if (!sound_encoder_ || sound_encoder_->Initialize(sound_info_).Failed()) {
    sound_encoder_.reset();
    return u"音声エンコーダの初期化に失敗しました";
  }
  sound_encoder_->SetParameters(sound_parameters_);
  sound_context_ = std::make_unique<TOVAKEncodeContext>(yav::kContextBufferSize);
  // The coded sound goes straight into whichever record is open in the container, so EncodeSound()
  // has to run inside one.
  sound_context_->AttachOutputFile(&container_);
  return zamErrSuccess;
}

ZAMError YAVAnimationWriter::WriteSoundData(const void* samples, uint32_t sample_count) {
  if (state_ != State::kInStream || !HasSound()) return zamErrGeneral;

  // With images the samples wait for the next reference frame, so several calls can end up in one
  // block. At 4 bytes per sample of all channels, 1000 samples add 4000 bytes.
  if (HasImages()) {
    BinaryWriter(progress_.pending_sound)
        .WriteBytes(samples, size_t{sample_count} * wave_format_.block_size);
    progress_.pending_samples += sample_count;
    return zamErrSuccess;
  }
  const uint32_t block = progress_.sound_blocks_written;
  // An interval of 4 makes blocks 0, 4 and 8 key blocks; an interval of 0 makes only block 0 one.
  const bool is_key = sound_key_interval_ == 0 ? block == 0 : block % sound_key_interval_ == 0;
  return WriteSoundBlock(samples, sample_count, is_key);
}

// The block before a key frame is a key block, so that seeking finds both together.
ZAMError YAVAnimationWriter::FlushSound() {
  // Returning early leaves `key_frame_since_sound` set, so a key frame without sound before it
  // still makes the next block a key block. The flag starts out true, which covers the first
  // block.
  if (progress_.pending_samples == 0) return zamErrSuccess;
  const Bytes samples = std::exchange(progress_.pending_sound, {});
  return WriteSoundBlock(samples.data(), std::exchange(progress_.pending_samples, 0),
                         std::exchange(progress_.key_frame_since_sound, false));
}

ZAMError YAVAnimationWriter::WriteSoundBlock(const void* samples, uint32_t sample_count,
                                             bool is_key) {
  const HUXBlockHeader block = {.flags = is_key ? HUXBlockHeader::kKeyBlock : uint8_t{0},
                                .sample_count = sample_count};
  // The block header and the coded samples share one record. The counters below move only after
  // both are written, so a failed block is not counted.
  RETURN_IF_ERROR(InRecord(container_, yav::kSoundBlock, [&] {
    RETURN_IF_ERROR(WriteFields(container_, block));
    return sound_encoder_->EncodeSound(*sound_context_, block, samples);
  }));
  ++progress_.sound_blocks_written;
  progress_.samples_written += sample_count;
  return zamErrSuccess;
}

}  // namespace pimora
