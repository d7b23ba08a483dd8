/*
 * Reads coded blocks in order, queues them and decodes them on the consumer's thread. With a
 * look-ahead thread the queue is refilled whenever a block is taken; without one, a block is read
 * when the queue is empty. Reading wraps to the start at the end of the stream. A seek first tries
 * the queue, then indexes the key blocks, moves the reader and decodes up to the wanted block. The
 * reader's lock covers the file and its position, the queue's lock covers the queue and the end
 * flag, and where both are held the reader's is taken first.
 */
#include "sound/hux/dynamic_player.h"

#include <algorithm>
#include <iterator>

#include "base/diagnostics/trace.h"
#include "base/io/binary_reader.h"
#include "base/io/memory_file.h"
#include "codec/entropy/decode_context.h"
#include "codec/hux/hux_decoder.h"
#include "image/library.h"

namespace pimora {
namespace {

constexpr size_t kLookAheadBlocks = 8;
constexpr size_t kBlocksWithoutThread = 2;

}  // namespace

HUXDynamicPlayer::HUXDynamicPlayer() = default;

HUXDynamicPlayer::~HUXDynamicPlayer() { Close(); }

std::unique_ptr<SoundBlockDecoder> HUXDynamicPlayer::CreateDecoder() {
  return std::make_unique<HUXDecoder>();
}

ZAMError HUXDynamicPlayer::Open(ZAMFileObject& file, int32_t queue_length) {
  Close();
  const ZAMError result = OpenFile(file);
  if (result.Failed()) {
    Close();
    return result;
  }

  // Close() has left this set, and no thread is running yet that could read it.
  reading_ended_ = false;
  if (queue_length < 0) {
    queue_limit_ = kBlocksWithoutThread;
    return zamErrSuccess;
  }
  queue_limit_ =
      queue_length == kDefaultLookAhead ? kLookAheadBlocks : static_cast<size_t>(queue_length);
  // Filled before the thread starts, so a file that yields no block fails here and not during
  // playback. A stream shorter than the queue repeats in it: three blocks fill eight places as 0 1
  // 2 0 1 2 0 1.
  while (queue_.size() < queue_limit_) {
    if (QueueNextBlock()) continue;
    Close();
    return zamErrGeneral;
  }
  thread_ = std::thread(&HUXDynamicPlayer::LookAhead, this);
  return zamErrSuccess;
}

ZAMError HUXDynamicPlayer::OpenFile(ZAMFileObject& file) {
  // Noted before the YAV file is opened, which moves the position; DuplicateSource() returns its
  // copy to this place.
  source_ = &file;
  source_start_ = file.GetLargePosition();
  if (file_.Open(file, YAVFile::Depth::kStream).Failed()) {
    zamDebugTrace("[HUXDynamicPlayer::Open] ファイルを開けませんでした。\n");
    return u"YAV ファイルを開けませんでした。";
  }
  if (!file_.Has(YAVFile::kFoundSoundInfo)) {
    zamDebugTrace("[HUXDynamicPlayer::Open] 音声情報がありません。\n");
    return u"ファイルに音声情報が含まれていません。";
  }
  decoder_ = CreateDecoder();
  if (!decoder_ || decoder_->Initialize(file_.GetSoundInfo()).Failed()) {
    zamDebugTrace("[HUXDynamicPlayer::Open] HUX デコーダの初期化に失敗しました。\n");
    return u"HUX デコーダの初期化に失敗しました。";
  }
  context_ = std::make_unique<TOVAKDecodeContext>(yav::kContextBufferSize);
  return zamErrSuccess;
}

void HUXDynamicPlayer::Close() {
  // Wakes the thread if it is waiting for room. It must be joined before the queue, the index and
  // the file it uses are taken down.
  EndReading();
  if (thread_.joinable()) thread_.join();
  queue_.clear();
  seek_points_.clear();
  next_sample_ = 0;
  decoder_.reset();
  context_.reset();
  file_.Close().Ignore();
  source_ = nullptr;
}

void HUXDynamicPlayer::EndReading() {
  // Setting the flag under the lock keeps a waiter from missing the signal between its test and
  // its sleep.
  const std::scoped_lock lock(queue_mutex_);
  reading_ended_ = true;
  queue_changed_.notify_all();
}

std::unique_ptr<ZAMFileObject> HUXDynamicPlayer::DuplicateSource() const {
  const std::scoped_lock lock(reader_mutex_);
  std::unique_ptr<ZAMFileObject> copy = source_ ? source_->Duplicate() : nullptr;
  if (copy) copy->LargeSeek(static_cast<int64_t>(source_start_));
  return copy;
}

void HUXDynamicPlayer::LookAhead() {
  oxnInitializeTask();
  while (WaitForRoom() && QueueNextBlock()) {
  }
  oxnCloseTask();
}

bool HUXDynamicPlayer::WaitForRoom() {
  std::unique_lock lock(queue_mutex_);
  // The queue's lock is released on return, before QueueNextBlock() takes the reader's, which
  // keeps the order of the locks. The room cannot vanish meanwhile, as nobody else adds blocks
  // while the thread runs.
  queue_changed_.wait(lock, [&] { return reading_ended_ || queue_.size() < queue_limit_; });
  return !reading_ended_;
}

// The block is queued under the reader's lock, so a seek never finds one on its way.
bool HUXDynamicPlayer::QueueNextBlock() {
  const std::scoped_lock reader_lock(reader_mutex_);
  std::optional<EStreamBlock> block = ReadNextBlock();
  if (!block) {
    EndReading();
    return false;
  }
  const std::scoped_lock lock(queue_mutex_);
  queue_.push_back(std::move(*block));
  queue_changed_.notify_all();
  return true;
}

// Only the consumer takes blocks, so one that is there stays there.
bool HUXDynamicPlayer::WaitForBlock() {
  if (!decoder_) return false;
  // Without a thread the consumer reads for itself. A thread that has ended is still joinable, so
  // what it queued is delivered before this reports the end.
  if (!thread_.joinable()) return !queue_.empty() || QueueNextBlock();
  std::unique_lock lock(queue_mutex_);
  queue_changed_.wait(lock, [&] { return reading_ended_ || !queue_.empty(); });
  return !queue_.empty();
}

std::optional<HUXDynamicPlayer::EStreamBlock> HUXDynamicPlayer::TakeQueuedBlock() {
  if (!WaitForBlock()) return std::nullopt;
  const std::scoped_lock lock(queue_mutex_);
  EStreamBlock block = std::move(queue_.front());
  queue_.pop_front();
  queue_changed_.notify_all();
  return block;
}

// True when the stream is about to repeat. The block is fetched if need be but stays in the queue.
bool HUXDynamicPlayer::IsNextBlockAtStart() {
  if (!WaitForBlock()) return false;
  const std::scoped_lock lock(queue_mutex_);
  return queue_.front().start == 0;
}

std::optional<HUXDynamicPlayer::EStreamBlock> HUXDynamicPlayer::ReadNextBlock() {
  if (std::optional<EStreamBlock> block = ReadBlock(/*with_data=*/true)) return block;
  // Failure at sample 0 means that the start itself gave nothing, so rewinding would not help.
  if (next_sample_ == 0) return std::nullopt;
  MoveReader({});
  return ReadBlock(/*with_data=*/true);
}

// Nothing at the end of the stream. Key blocks are noted as they pass.
std::optional<HUXDynamicPlayer::EStreamBlock> HUXDynamicPlayer::ReadBlock(bool with_data) {
  // Taken before descending, so that a seek to it finds the whole record again, header included.
  const uint64_t position = file_.GetLargePosition();
  if (file_.DescendRecord(yav::kSoundBlock).Failed()) return std::nullopt;

  BinaryReader in(file_);
  EStreamBlock block;
  block.start = next_sample_;
  block.header.Read(in);
  if (with_data) block.data = in.ReadBlock(in.Remaining());
  file_.AscendRecord().Ignore();

  // When the stream loops, the same blocks come by again and leave their first entries as they
  // are.
  if (block.header.IsKeyBlock()) seek_points_.try_emplace(block.start, position);
  next_sample_ += block.header.sample_count;
  return block;
}

// Position and sample number must move together, or the blocks read next would be numbered
// wrongly.
void HUXDynamicPlayer::MoveReader(ESeekPoint point) {
  file_.LargeSeek(static_cast<int64_t>(point.position));
  next_sample_ = point.sample;
}

// The last one known up to `sample`, or else the start of the stream.
HUXDynamicPlayer::ESeekPoint HUXDynamicPlayer::FindSeekPoint(uint64_t sample) const {
  // With key blocks at 0, 4000 and 8000, sample 5000 finds 8000 as the later one and steps back to
  // 4000; sample 4000 gives 4000 itself.
  const auto later = seek_points_.upper_bound(sample);
  if (later == seek_points_.begin()) return {};
  return {std::prev(later)->first, std::prev(later)->second};
}

// Gives the block that holds `sample`, with the decoder ready for it and its successors to follow.
std::optional<HUXDynamicPlayer::EStreamBlock> HUXDynamicPlayer::SeekBlock(uint64_t sample) {
  // Held for the whole seek, so the look-ahead thread cannot read from a place that is about to
  // change. Afterwards it goes on right behind the block returned.
  const std::scoped_lock reader_lock(reader_mutex_);
  if (std::optional<EStreamBlock> block = SeekInQueue(sample)) return block;

  if (IndexUpTo(sample)) {
    MoveReader(FindSeekPoint(sample));
    while (std::optional<EStreamBlock> block = ReadBlock(/*with_data=*/true)) {
      if (block->Contains(sample)) return block;
      // Only the effect on the decoder matters here; the samples are dropped.
      Decode(*block);
    }
  }
  return std::nullopt;
}

// Empties the queue when the sample is not in it.
std::optional<HUXDynamicPlayer::EStreamBlock> HUXDynamicPlayer::SeekInQueue(uint64_t sample) {
  const std::scoped_lock lock(queue_mutex_);
  queue_changed_.notify_all();
  const auto target = std::ranges::find_if(
      queue_, [&](const EStreamBlock& block) { return block.Contains(sample); });
  if (target == queue_.end()) {
    queue_.clear();
    return std::nullopt;
  }

  // Goes back to the nearest key block in the queue. If there is none, decoding starts at the
  // front, which follows the block the consumer took last.
  auto first = target;
  while (first != queue_.begin() && !first->header.IsKeyBlock()) --first;
  for (; first != target; ++first) Decode(*first);
  EStreamBlock block = std::move(*target);
  // Blocks behind the target stay, so playback goes on without reading them again.
  queue_.erase(queue_.begin(), target + 1);
  return block;
}

// Walks the headers until every key block up to `sample` is known. False when the stream is
// shorter.
bool HUXDynamicPlayer::IndexUpTo(uint64_t sample) {
  // The index grows without gaps from the start, so one key block at or after `sample` proves that
  // all earlier ones are known. Otherwise the walk resumes at the last known one.
  if (seek_points_.lower_bound(sample) != seek_points_.end()) return true;
  MoveReader(FindSeekPoint(sample));
  while (const std::optional<EStreamBlock> block = ReadBlock(/*with_data=*/false)) {
    if (block->Contains(sample)) return true;
  }
  return false;
}

std::optional<HUXDynamicPlayer::DecodedBlock> HUXDynamicPlayer::Decode(const EStreamBlock& block) {
  // Checked before the count sizes any memory.
  if (block.header.sample_count > HUXBlockHeader::kMaxSampleCount) return std::nullopt;
  DecodedBlock decoded;
  decoded.samples.resize(size_t{block.header.sample_count} * file_.GetSoundInfo().BytesPerFrame());

  EMemoryFile input;
  input.Open(block.data);
  context_->AttachInputFile(&input);
  const ZAMError result = decoder_->DecodeSound(*context_, block.header, decoded.samples.data());
  // `input` ends with this call, so it is detached before the result is looked at, on failure as
  // well.
  context_->AttachInputFile(nullptr);
  if (result.Failed()) return std::nullopt;
  return decoded;
}

std::optional<HUXDynamicPlayer::DecodedBlock> HUXDynamicPlayer::GetBlockAt(uint32_t sample) {
  const std::optional<EStreamBlock> block = decoder_ ? SeekBlock(sample) : std::nullopt;
  std::optional<DecodedBlock> decoded = block ? Decode(*block) : std::nullopt;
  if (decoded) {
    // For sample 4300 in a block that starts at 4000, with 4 bytes per frame, the offset is 1200.
    decoded->offset =
        static_cast<uint32_t>(sample - block->start) * file_.GetSoundInfo().BytesPerFrame();
  }
  return decoded;
}

std::optional<HUXDynamicPlayer::DecodedBlock> HUXDynamicPlayer::GetNextDecodedBlock() {
  const std::optional<EStreamBlock> block = TakeQueuedBlock();
  return block ? Decode(*block) : std::nullopt;
}

}  // namespace pimora
