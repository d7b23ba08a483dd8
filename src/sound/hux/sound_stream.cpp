/*
 * Streams a HUX sound by lending the device one decoded block at a time, or decodes it all on
 * opening and then leaves everything to EWaveSound. `mode_` decides which, and the overrides test
 * it first. Playing seeks to the start, lends the first block and writes it; the device then calls
 * GetNextBuffer() for more and OnBufferDone() when a block may be freed. Locks are taken in the
 * order in which these callbacks arrive: the device's, then this sound's.
 */
#include "sound/hux/sound_stream.h"

#include <algorithm>

#include "base/io/binary_reader.h"
#include "base/io/memory_file.h"
#include "codec/container/tag_info.h"
#include "sound/device/wave_out_device.h"

namespace pimora {
namespace {

constexpr ZAMError kUnopenable = u"HUX ファイルを開けませんでした。";

// The header's count is all that vouches for this much memory.
constexpr uint64_t kMaxDecodedSize = uint64_t{1} << 30;

std::unique_ptr<ZAMFileObject> CopyToMemory(ZAMFileObject& file) {
  BinaryReader in(file);
  return std::make_unique<EMemoryFile>(in.ReadBlock(in.Remaining()));
}

}  // namespace

HUXSoundStream::~HUXSoundStream() { CloseStream(); }

void HUXSoundStream::CloseStream() {
  // Called before `mutex_` is taken, so that the device's lock is not sought while holding this
  // one.
  EWaveSound::Close();
  const std::scoped_lock lock(mutex_);
  // The player borrows the source, so it lets go before the source is destroyed.
  player_.Close();
  owned_source_.reset();
  rewind_point_ = 0;
  mode_ = Mode::kDecoded;
}

ZAMError HUXSoundStream::Open(ZAMFileObject& file, Mode mode) {
  CloseStream();
  if (mode != Mode::kStreamFromFile) owned_source_ = CopyToMemory(file);
  const ZAMError result = OpenPlayer(owned_source_ ? *owned_source_ : file, mode);
  if (result.Failed()) CloseStream();
  return result;
}

ZAMError HUXSoundStream::OpenPlayer(ZAMFileObject& file, Mode mode) {
  // Only a stream from a file gets a look-ahead thread; data already in memory is read on demand.
  const int32_t queue_length = mode == Mode::kStreamFromFile ? HUXDynamicPlayer::kDefaultLookAhead
                                                             : HUXDynamicPlayer::kNoThread;
  if (player_.Open(file, queue_length).Failed()) return kUnopenable;
  const SoundFormat format = WaveFormat::Pcm(player_.GetChannelCount(), player_.GetSamplesPerSec(),
                                             player_.GetBitsPerSample());
  if (!format.IsPlayable()) return kUnopenable;

  YAVTagInfo tags;
  tags.ParseDescription(player_.GetYAVFile().GetDescription());
  rewind_point_ = static_cast<uint32_t>(std::max(tags.GetRewindPoint(), 0));
  mode_ = mode;
  return mode == Mode::kDecoded ? DecodeEverything(format) : SetFormat(format);
}

// Whatever cannot be decoded is silence.
ZAMError HUXSoundStream::DecodeEverything(const SoundFormat& format) {
  const uint64_t size = uint64_t{player_.GetTotalSampleCount()} * format.block_size;
  if (size > kMaxDecodedSize) return kUnopenable;

  std::vector<uint8_t> samples;
  samples.reserve(size);
  // The player never ends by itself, so the loop stops once the size is reached or the next block
  // is the first again. A block that fails to decode ends it, too.
  for (auto block = player_.GetBlockAt(0); block; block = player_.GetNextDecodedBlock()) {
    // Trims the last block to the size from the header: with 8000 of 10000 bytes collected, a
    // block of 4000 is cut to 2000.
    block->samples.resize(std::min<size_t>(block->samples.size(), size - samples.size()));
    samples.insert(samples.end(), block->samples.begin(), block->samples.end());
    if (samples.size() == size || player_.IsNextBlockAtStart()) break;
  }
  // Fills up what is missing. 8-bit PCM is unsigned, so its silence is 0x80.
  samples.resize(size, format.bits_per_sample == 8 ? 0x80 : 0);

  player_.Close();
  owned_source_.reset();
  return TakeData(format, std::move(samples));
}

ZAMError HUXSoundStream::ShareData(const EWaveSound& other) {
  const auto* stream = CastTo<HUXSoundStream>(&other);
  // Sharing with itself or with a sound that is not streaming is left to the base class.
  if (stream == this || !stream || !stream->IsStreaming()) return EWaveSound::ShareData(other);

  if (stream->mode_ == Mode::kStreamFromFile) {
    return OpenShared(stream->player_.DuplicateSource(), Mode::kStreamFromFile);
  }
  std::unique_ptr<EMemoryFile> window;
  if (const auto* memory = CastTo<EMemoryFile>(stream->owned_source_.get())) {
    window = std::make_unique<EMemoryFile>();
    window->Open(memory->GetBytes());
  }
  return OpenShared(std::move(window), Mode::kStreamFromMemory);
}

ZAMError HUXSoundStream::OpenShared(std::unique_ptr<ZAMFileObject> source, Mode mode) {
  if (!source) return zamErrGeneral;
  // Opened as a file stream so that the source is not copied. Ownership is taken only afterwards,
  // because Open() begins by dropping any owned source; moving the pointer leaves the object where
  // the player found it.
  RETURN_IF_ERROR(Open(*source, Mode::kStreamFromFile));
  owned_source_ = std::move(source);
  mode_ = mode;
  return zamErrSuccess;
}

uint32_t HUXSoundStream::GetSampleCount() const {
  return IsStreaming() ? player_.GetTotalSampleCount() : EWaveSound::GetSampleCount();
}

ZAMError HUXSoundStream::PlayFrom(int32_t loop_start, bool loop, platform::Event* end_event,
                                  uint32_t delay_milliseconds, uint32_t start) {
  if (!IsStreaming()) {
    return EWaveSound::PlayFrom(loop_start, loop, end_event, delay_milliseconds, start);
  }
  if (!device_) return zamErrGeneral;
  StopPlaying();
  end_event_ = end_event;
  return PlaySection(0, kToTheEnd, loop, loop_start);
}

ZAMError HUXSoundStream::PlaySection(uint32_t start, int32_t end, bool loop, int32_t loop_start) {
  if (!IsStreaming()) return EWaveSound::PlaySection(start, end, loop, loop_start);
  EWaveOutDevice* device = device_;
  if (!device) return zamErrGeneral;
  // The player serves one consumer at a time, so the device must stop drawing blocks before the
  // seek.
  StopPlaying();

  // A seek may be slow, so it is done before the device is locked.
  std::optional<HUXDynamicPlayer::DecodedBlock> block = player_.GetBlockAt(start);
  if (!block) return u"音声データを取得できませんでした。";

  const std::scoped_lock device_lock(*device);
  const std::scoped_lock lock(mutex_);
  cursor_ = {loop, loop_start < 0 ? rewind_point_ : static_cast<uint32_t>(loop_start),
             ResolveEnd(end), start, start};
  // Must precede the write: WriteBuffer() asks for a second buffer at once, and GetNextBuffer()
  // gives none unless this is set. That call locks `mutex_` again on the same thread.
  playing_ = true;
  const WaveBufferHandle buffer = Lend(*device, std::move(*block));
  const ZAMError result = ConfirmStart(*device, buffer, device->WriteBuffer(*this, buffer));
  // A block that was not accepted is not handed back either, so it is freed here.
  if (result.Failed()) lent_blocks_.clear();
  return result;
}

WaveBufferHandle HUXSoundStream::GetNextBuffer(EWaveOutDevice& device) {
  if (!IsStreaming()) return EWaveSound::GetNextBuffer(device);
  const std::scoped_lock lock(mutex_);
  // Tested before WrapIfNeeded(), which may move the cursor. At the end the player has to seek;
  // otherwise its next block is the right one.
  const bool at_end = cursor_.next >= cursor_.end;
  if (!playing_ || !cursor_.WrapIfNeeded()) return {};

  // A range end that has been moved on may lie behind a block that was cut at the old one.
  auto block =
      at_end || block_was_cut_ ? player_.GetBlockAt(cursor_.next) : player_.GetNextDecodedBlock();
  return block ? Lend(device, std::move(*block)) : WaveBufferHandle{};
}

// Registers the part of the block from its offset up to the end of the range.
WaveBufferHandle HUXSoundStream::Lend(EWaveOutDevice& device,
                                      HUXDynamicPlayer::DecodedBlock block) {
  const uint32_t present =
      BytesToSamples(static_cast<uint32_t>(block.samples.size()) - block.offset);
  // With 700 samples present, the cursor at 4300 and the end at 4800, 500 are lent and the block
  // counts as cut. The inner minimum keeps the subtraction from wrapping when the cursor is past
  // the end.
  const uint32_t count = std::min(present, cursor_.end - std::min(cursor_.next, cursor_.end));
  cursor_.next += count;
  block_was_cut_ = count < present;

  block.samples.reserve(1);  // An empty block needs an address, too.
  const WaveBufferHandle buffer =
      device.PrepareBuffer(*this, block.samples.data() + block.offset, SamplesToBytes(count));
  // Moving a vector keeps its storage, so the address given to the device stays valid until the
  // entry is erased.
  if (buffer) lent_blocks_.emplace(buffer.id, std::move(block.samples));
  return buffer;
}

void HUXSoundStream::OnBufferDone(const WaveBufferHandle& buffer) {
  const std::scoped_lock lock(mutex_);
  // An id not found here belongs to a buffer of the base class.
  if (lent_blocks_.erase(buffer.id) == 0) return EWaveSound::OnBufferDone(buffer);
  // The device fetches a successor before it hands a buffer back, so an empty map means that
  // nothing follows.
  if (lent_blocks_.empty() && !cursor_.Loops()) FinishPlaying();
}

}  // namespace pimora
