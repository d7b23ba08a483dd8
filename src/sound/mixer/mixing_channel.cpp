/*
 * Pulls a source's buffers through an optional decoder and a sample converter into the output
 * format, one block at a time. Buffers go from waiting_ to consumed_ once converted, and can be
 * taken from there when the playing position has passed their end. delivered_ keeps the last two
 * blocks, so that a pause can move what was not yet heard to replay_, which is played first
 * afterwards. The channel starts paused after Initialize(), and Resume() ties its position to the
 * output's frame numbers. The DirectSound methods drive the same steps through voice_, which they
 * need.
 */
#include "sound/mixer/mixing_channel.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_output.h"
#include "platform/audio/wave_decoder.h"
#include "sound/mixer/sample_kernels.h"

namespace pimora {
namespace {

using platform::AudioVoice;

constexpr uint32_t kDecodeStep = 1024;  // Bytes, about.
// A looping source of nothing but damaged or partial frames would be pulled for ever.
constexpr int kMaxFruitlessBuffers = 8;

// Hundredths of a decibel: a gain of 0.5 gives -602, and 1 or more gives 0. The negated comparison
// sends NaN to silence as well.
int32_t GainToLevel(double gain) {
  constexpr double kInaudible = 1e-6;
  if (!(gain >= kInaudible)) return AudioVoice::kSilentLevel;
  return static_cast<int32_t>(
      std::clamp<double>(std::log10(gain) * 2000, AudioVoice::kSilentLevel, 0));
}

}  // namespace

EWaveMixingChannel::EWaveMixingChannel(EWaveStreamBuffer& source) : source_(source) {}

EWaveMixingChannel::~EWaveMixingChannel() = default;

ZAMError EWaveMixingChannel::Initialize(EWaveOutDevice& device, const WaveFormat& output_format,
                                        uint32_t block_length, std::unique_ptr<AudioVoice> voice) {
  const SoundFormat* format = source_.GetFormat();
  if (!format) return u"無効な音声ストリームバッファを指定します。";
  pcm_format_ = *format;
  if (!format->IsPcm()) {
    // Compressed sound is decoded to 16 bits first, and the converter then sees only PCM.
    pcm_format_ = WaveFormat::Pcm(format->channel_count, format->sample_rate, 16);
    decoder_ = format->OpenDecoder();
    if (!decoder_) return u"ACM ストリームを開けませんでした。";
  }

  device_ = &device;
  output_format_ = output_format;
  voice_ = std::move(voice);
  delivered_.Reset(output_format, block_length);
  decoded_.clear();
  replay_.Clear();
  read_offset_ = 0;
  delivered_start_ = delivered_end_ = 0;
  produced_frames_ = 0;
  paused_ = true;
  paused_position_ = 0;
  return zamErrSuccess;
}

// Gives back the buffers oldest first, played or not. Dropping the decoder matters for the next
// Initialize(): one for PCM sets none, and Pull() chooses its path by decoder_.
std::vector<WaveBufferHandle> EWaveMixingChannel::Detach() {
  std::vector<WaveBufferHandle> held;
  held.reserve(consumed_.size() + waiting_.size());
  for (const ConsumedBuffer& buffer : consumed_) held.push_back(buffer.handle);
  held.insert(held.end(), waiting_.begin(), waiting_.end());
  consumed_.clear();
  waiting_.clear();
  decoder_.reset();
  voice_.reset();
  return held;
}

void EWaveMixingChannel::Append(const WaveBufferHandle& buffer) {
  // After running dry, the source can be heard again only behind the block that is mixed ahead.
  if (waiting_.empty() && !voice_) start_position_ += delivered_.BlockLength();
  waiting_.push_back(buffer);
  waiting_.back().source = &source_;
}

// Leaves produced_frames_ alone, as Fill() counts these frames when it takes them out of replay_.
void EWaveMixingChannel::Prefill() {
  const size_t frame_size = output_format_.block_size;
  const size_t size = delivered_.BlockLength() * frame_size;
  const uint32_t count = Pull({replay_.GetWriteBuffer(size), size}, produced_frames_);
  replay_.CommitWriteBuffer(count * frame_size);
}

// Resuming at frame 5000 from position 1200 puts the start at 3800, so that PositionAt(5000) is
// 1200 again.
void EWaveMixingChannel::Resume(int64_t frame) {
  start_position_ = frame - paused_position_;
  delivered_start_ = delivered_end_ = frame;
  paused_ = false;
}

// Puts the delivered but unheard frames in front of what replay_ still holds, and takes them off
// produced_frames_ because Fill() will count them again. With blocks of 512 and 1024 frames
// delivered, a pause at 300 takes back 212 and then 512 frames. The frame must lie within the two
// blocks that the ring holds.
void EWaveMixingChannel::Suspend(int64_t frame) {
  frame = std::max(frame, delivered_start_);
  EStreamBuffer unheard;
  delivered_.ForEachPart(frame, delivered_end_, [&](int64_t first, uint32_t count) {
    const std::span part = delivered_.At(first, count);
    unheard.Write(part.data(), part.size());
    produced_frames_ -= count;
  });
  unheard.Write(replay_.GetReadBuffer().data(), replay_.GetLength());
  replay_ = std::move(unheard);

  paused_position_ = frame - start_position_;
  delivered_start_ = delivered_end_ = 0;
  paused_ = true;
}

uint32_t EWaveMixingChannel::Fill(int64_t first, uint32_t count) {
  const std::span output = delivered_.At(first, count);
  const size_t replayed = replay_.Read(output.data(), output.size());
  uint32_t done = FramesIn(output.first(replayed));
  done += Pull(output.subspan(replayed), produced_frames_ + done);

  // Should the source go on later, this gap will count as delivered.
  FillSilence(output_format_, output.subspan(size_t{done} * output_format_.block_size)).Ignore();
  // Silence at the end stays outside the delivered range, so a pause does not save it for replay.
  if (done > 0) delivered_end_ = first + done;
  produced_frames_ += done;
  return done;
}

uint32_t EWaveMixingChannel::Pull(std::span<uint8_t> output, int64_t produced_before) {
  uint32_t done = 0;
  int fruitless = 0;
  while (!output.empty() && !waiting_.empty() && fruitless < kMaxFruitlessBuffers) {
    const uint32_t count = decoder_ ? PullCompressed(output) : PullPcm(output);
    output = output.subspan(size_t{count} * output_format_.block_size);
    done += count;
    fruitless = count == 0 ? fruitless + 1 : 0;
    // A compressed buffer may be read to its end while its last samples still wait in decoded_.
    // Its end position is right only when these are used up too.
    if (read_offset_ == waiting_.front().size && decoded_.empty()) {
      FinishBuffer(produced_before + done);
    }
  }
  return done;
}

uint32_t EWaveMixingChannel::PullPcm(std::span<uint8_t> output) {
  const WaveBufferHandle& buffer = waiting_.front();
  const std::span rest = std::span(buffer.data, buffer.size).subspan(read_offset_);
  const auto available = static_cast<uint32_t>(rest.size() / pcm_format_.block_size);
  uint32_t count = FramesIn(output);
  const uint32_t needed =
      ConvertSampleCount(output_format_, pcm_format_, count, CountDirection::kOutputToSource);
  if (available < needed) {
    count =
        ConvertSampleCount(output_format_, pcm_format_, available, CountDirection::kSourceToOutput);
    // The last frame would be interpolated towards a sample that is not there.
    if (count > 1 && count != available) --count;
  }

  ConvertSamples(output_format_, output.first(size_t{count} * output_format_.block_size),
                 pcm_format_, rest)
      .Ignore();
  // A partial frame at the end is dropped: 1003 bytes in frames of 4 give 250 frames, and the last
  // 3 bytes go with them.
  read_offset_ = available <= needed ? buffer.size : read_offset_ + needed * pcm_format_.block_size;
  return count;
}

uint32_t EWaveMixingChannel::PullCompressed(std::span<uint8_t> output) {
  const WaveBufferHandle& buffer = waiting_.front();
  const size_t channels = pcm_format_.channel_count;
  uint32_t count = FramesIn(output);
  const size_t needed =
      ConvertSampleCount(output_format_, pcm_format_, count, CountDirection::kOutputToSource);

  const uint32_t block_size = source_.GetFormat()->block_size;
  // Whole blocks, and more than kDecodeStep bytes: a block size of 36 gives 29 blocks, or 1044
  // bytes.
  const uint32_t step = block_size * (kDecodeStep / block_size + 1);
  while (decoded_.size() < needed * channels && read_offset_ < buffer.size) {
    const uint32_t size = std::min(step, buffer.size - read_offset_);
    decoder_->Decode({buffer.data + read_offset_, size}, decoded_);
    read_offset_ += size;
    if (read_offset_ == buffer.size) decoder_->Finish(decoded_);
  }

  const auto taken = static_cast<uint32_t>(std::min(needed, decoded_.size() / channels));
  if (taken < needed) {
    count = ConvertSampleCount(output_format_, pcm_format_, taken, CountDirection::kSourceToOutput);
  }
  ConvertSamples(output_format_, output.first(size_t{count} * output_format_.block_size),
                 pcm_format_,
                 {reinterpret_cast<const uint8_t*>(decoded_.data()), 2 * decoded_.size()})
      .Ignore();
  // Frames decoded beyond the need stay for the next call.
  decoded_.erase(decoded_.begin(), decoded_.begin() + static_cast<ptrdiff_t>(taken * channels));
  return count;
}

// Asks the source for more only when the queue has run empty. If nothing comes, waiting_ stays
// empty and Pull() stops.
void EWaveMixingChannel::FinishBuffer(int64_t end_frame) {
  consumed_.push_back({waiting_.front(), ToSourceSamples(end_frame)});
  waiting_.pop_front();
  read_offset_ = 0;
  if (!waiting_.empty()) return;

  WaveBufferHandle next = source_.GetNextBuffer(*device_);
  next.source = &source_;
  if (next) waiting_.push_back(next);
}

uint32_t EWaveMixingChannel::FramesIn(std::span<const uint8_t> output) const {
  return static_cast<uint32_t>(output.size() / output_format_.block_size);
}

// A start moved back by Append() can make the count negative, which would turn into a huge
// unsigned position.
uint64_t EWaveMixingChannel::ToSourceSamples(int64_t frames) const {
  return static_cast<uint64_t>(std::max<int64_t>(frames, 0)) * pcm_format_.sample_rate /
         output_format_.sample_rate;
}

uint64_t EWaveMixingChannel::PositionAt(int64_t frame) const {
  // Until the output reaches the first frame delivered since Resume(), the position stands still
  // instead of falling back.
  return ToSourceSamples(paused_ ? paused_position_
                                 : std::max(frame, delivered_start_) - start_position_);
}

void EWaveMixingChannel::MarkPlayedBuffers(uint64_t position) {
  for (ConsumedBuffer& buffer : consumed_) {
    // Buffers are in playing order, so the first one not yet finished ends the search.
    if (buffer.end_position > position) break;
    buffer.played = true;
  }
}

WaveBufferHandle EWaveMixingChannel::TakePlayedBuffer() {
  if (consumed_.empty() || !consumed_.front().played) return {};
  const WaveBufferHandle buffer = consumed_.front().handle;
  consumed_.pop_front();
  return buffer;
}

void EWaveMixingChannel::StartDirectSound() {
  Resume(0);
  playing_half_ = 0;
  WriteHalf(0);
  WriteHalf(delivered_.BlockLength());
  voice_->PlayFromStart();
}

void EWaveMixingChannel::PauseDirectSound() {
  // Stopped first, so that the cursor no longer moves while the position is read.
  voice_->Stop();
  Suspend(GetDirectSoundPosition());
}

// Refills the half that the cursor has left.
void EWaveMixingChannel::UpdateDirectSound() {
  const int64_t length = delivered_.BlockLength();
  if (paused_ || GetDirectSoundPosition() < playing_half_ + length) return;
  playing_half_ += length;
  // With halves of 1000, playing_half_ at 3000 and the cursor at 200, the position is 4200. The
  // playing half becomes 4000, and frames from 5000 go to index 1000, which the cursor has left.
  // Calls must come before the cursor laps playing_half_, since whole laps cannot be seen.
  WriteHalf(playing_half_ + length);
}

void EWaveMixingChannel::WriteHalf(int64_t first) {
  Fill(first, delivered_.BlockLength());
  // The whole half is written even if the source ran short, or the voice would repeat old sound.
  voice_->Write(delivered_.IndexOf(first), delivered_.At(first, delivered_.BlockLength()));
}

int64_t EWaveMixingChannel::GetDirectSoundPosition() const {
  const int64_t lap = 2 * int64_t{delivered_.BlockLength()};
  return playing_half_ + (lap + voice_->Cursor() - delivered_.IndexOf(playing_half_)) % lap;
}

// The louder side gives the volume, and the pan takes the other down from there.
void EWaveMixingChannel::ApplyVolume(DeviceVolume master) {
  const StereoGain gain = source_.GetGain();
  const double left = double{gain[0]} * master[0] / kFullDeviceVolume;
  const double right = double{gain[1]} * master[1] / kFullDeviceVolume;
  const double louder = std::max(left, right);
  // Gains of 0.5 left and 0.25 right give a volume of -602 and a balance of -602, negative being
  // towards the left. Two silent sides would divide by zero.
  const int32_t balance = louder > 0 ? GainToLevel(std::min(left, right) / louder) : 0;
  voice_->SetLevels(GainToLevel(louder), left > right ? balance : -balance);
}

}  // namespace pimora
