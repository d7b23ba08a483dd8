/*
 * Decodes an animation's sound blocks as the reader passes them and starts the sound in step with
 * the picture. OpenSound() comes first, since BeginPlayback() does nothing until sound_open_ is
 * set. BeginPlayback() sets sound_playing_, which makes ReadNextRecord() ask for decoding, and
 * replays the stretch already read. Reading and replay both reach PassSoundBlock() through
 * PassRecord() with reader_mutex_ held.
 */
#include "base/io/binary_reader.h"
#include "codec/entropy/decode_context.h"
#include "codec/hux/hux_decoder.h"
#include "image/yav/animation.h"

namespace pimora {
namespace {

// Silence codes into almost nothing, so a block's length does not limit its sample count.
constexpr uint64_t kMaxSoundBlockSize = uint64_t{1} << 28;

}  // namespace

std::unique_ptr<SoundBlockDecoder> YAVAnimation::CreateSoundDecoder() {
  return std::make_unique<HUXDecoder>();
}

bool YAVAnimation::OpenSoundOutput(uint32_t /*channel_count*/, uint32_t /*sample_rate*/,
                                   uint32_t /*bits_per_sample*/) {
  return false;
}

void YAVAnimation::OutputSoundData(SoundBuffer /*samples*/) {}

// A size over the limit gives an empty buffer, and PassSoundBlock() then leaves the block
// undecoded.
YAVAnimation::SoundBuffer YAVAnimation::AllocateSoundBuffer(uint64_t size) {
  return SoundBuffer(size <= kMaxSoundBlockSize ? size : 0);
}

void YAVAnimation::OpenSound() {
  if (!file_.Has(YAVFile::kFoundSoundInfo)) return;
  const HUXSoundInfoHeader& info = file_.GetSoundInfo();
  sound_decoder_ = CreateSoundDecoder();
  if (!sound_decoder_ || sound_decoder_->Initialize(info).Failed()) return;

  sound_context_ = std::make_unique<TOVAKDecodeContext>(yav::kContextBufferSize);
  sound_context_->AttachInputFile(&file_);
  sound_open_ = OpenSoundOutput(info.channel_count, info.sample_rate, info.bits_per_sample);
}

void YAVAnimation::CloseSound() {
  sound_playing_ = false;
  sound_decoder_.reset();
  sound_context_.reset();
  if (std::exchange(sound_open_, false)) CloseSoundOutput();
}

void YAVAnimation::BeginPlayback() {
  if (!sound_open_ || !slots_[0].image) return;
  const std::scoped_lock lock(reader_mutex_);
  sound_playing_ = true;
  StartSoundAtFrame(static_cast<uint32_t>(std::max(current_frame_, 0)));
}

void YAVAnimation::EndPlayback() {
  const std::scoped_lock lock(reader_mutex_);
  sound_playing_ = false;
}

// The reading is ahead of the picture, so the sound in between has to be read a second time.
void YAVAnimation::StartSoundAtFrame(uint32_t index) {
  // The time is in milliseconds: at 44100 samples a second, a frame at 500 starts at sample 22050.
  const uint64_t first_sample =
      uint64_t{file_.GetSoundInfo().sample_rate} * FrameToTime(index) / 1000;
  // Finds the last key block at or before the sample: with blocks at 0, 8000 and 16000 and sample
  // 10000, upper_bound() gives 16000 and the step back gives 8000.
  const auto later_block = sound_blocks_.upper_bound(first_sample);
  YAVSeekEntry replay =
      later_block == sound_blocks_.begin() ? key_frames_[0] : std::prev(later_block)->second;

  file_.LargeSeek(static_cast<int64_t>(replay.position));
  RecordPtr nothing;
  // The replay moves its own cursor up to the reader's place, so cursor_ stays valid for the seek
  // back below.
  while (replay.position < cursor_.position) {
    if (!PassRecord(replay, Keep::kNothing, nothing, first_sample)) break;
  }
  file_.LargeSeek(static_cast<int64_t>(cursor_.position));
}

// Blocks before the first audible sample are decoded all the same, since they train the models.
void YAVAnimation::PassSoundBlock(YAVSeekEntry& cursor,
                                  std::optional<uint64_t> first_audible_sample) {
  BinaryReader in(file_);
  HUXBlockHeader block;
  block.Read(in);
  if (in.Failed()) return;

  const uint64_t start = cursor.sample_position;
  if (block.IsKeyBlock()) sound_blocks_.try_emplace(start, cursor);
  cursor.sample_position += block.sample_count;
  if (!first_audible_sample) return;

  const uint64_t frame_size = file_.GetSoundInfo().BytesPerFrame();
  SoundBuffer samples = AllocateSoundBuffer(block.sample_count * frame_size);
  if (samples.empty()) return;
  if (sound_decoder_->DecodeSound(*sound_context_, block, samples.data()).Failed()) return;
  if (cursor.sample_position <= *first_audible_sample) return;

  // With a block from sample 1000, a first audible sample of 1500 and 4 bytes per frame, the first
  // 2000 bytes are cut off.
  if (start < *first_audible_sample) {
    const auto early_bytes = static_cast<ptrdiff_t>((*first_audible_sample - start) * frame_size);
    samples.erase(samples.begin(), samples.begin() + early_bytes);
  }
  OutputSoundData(std::move(samples));
}

}  // namespace pimora
