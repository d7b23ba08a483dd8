// The animation's way through the file. The decoder thread, when there is one, only keeps the queue
// topped up: a caller that finds the queue short reads on by itself, and seeks under the same lock,
// so both modes share every step.

#include <cstdlib>

#include "base/io/binary_reader.h"
#include "image/library.h"
#include "image/yav/animation.h"

namespace pimora {
namespace {

constexpr size_t kDefaultQueueLimit = 30;

// So many records in a row without a frame or a palette count as the end of the stream.
constexpr int kMaxRecordsBetweenFrames = 1024;

}  // namespace

void YAVAnimation::StartReading(int queue_length) {
  queue_limit_ = queue_length == 0 ? kDefaultQueueLimit : std::abs(int64_t{queue_length});
  cursor_ = {.position = file_.GetLargePosition()};
  key_frames_[0] = cursor_;
  FillQueue();
  if (queue_length > 0) thread_ = std::thread(&YAVAnimation::DecoderThread, this);
}

void YAVAnimation::StopReading() {
  if (thread_.joinable()) {
    {
      const std::scoped_lock lock(queue_mutex_);
      stopping_ = true;
    }
    queue_room_.notify_one();
    thread_.join();
  }
  stopping_ = false;
  stream_exhausted_ = false;
  pending_bidirectional_ = 0;
  queue_.clear();
  key_frames_.clear();
  sound_blocks_.clear();
}

void YAVAnimation::DecoderThread() {
  InitializeImageLibraryTask();
  std::unique_lock lock(queue_mutex_);
  while (true) {
    queue_room_.wait(lock, [this] { return stopping_ || WantsRecord(); });
    if (stopping_) return;
    lock.unlock();
    ReadIntoQueue();
    lock.lock();
  }
}

bool YAVAnimation::WantsRecord() const {
  return !stream_exhausted_ && queue_.size() < queue_limit_;
}

void YAVAnimation::FillQueue() {
  if (thread_.joinable()) {
    queue_room_.notify_one();
    return;
  }
  while (WantsRecord()) ReadIntoQueue();
}

void YAVAnimation::ReadIntoQueue() {
  const std::scoped_lock lock(reader_mutex_);
  QueueRecord(ReadNextRecord());
}

// Null marks the end of the stream.
void YAVAnimation::QueueRecord(RecordPtr record) {
  const std::scoped_lock lock(queue_mutex_);
  stream_exhausted_ = !record;
  if (record) queue_.push_back(std::move(record));
}

// In decoding order: a run of bidirectional frames follows the record that comes after it.
YAVAnimation::RecordPtr YAVAnimation::GetNextRecord() {
  std::unique_lock lock(queue_mutex_);
  size_t index = 0;
  while (true) {
    if (index < queue_.size()) {
      if (pending_bidirectional_ > 0) break;
      if (GetFrameKind(queue_[index].get()) != FrameKind::kBidirectional) break;
      ++index;
    } else if (stream_exhausted_) {
      return nullptr;
    } else {
      lock.unlock();
      ReadIntoQueue();
      lock.lock();
    }
  }
  RecordPtr record = std::move(queue_[index]);
  queue_.erase(queue_.begin() + static_cast<ptrdiff_t>(index));
  pending_bidirectional_ = pending_bidirectional_ > 0 ? pending_bidirectional_ - 1 : index;
  lock.unlock();

  FillQueue();
  return record;
}

YAVAnimation::RecordPtr YAVAnimation::ReadNextRecord() {
  std::optional<uint64_t> first_audible_sample;
  if (sound_playing_) first_audible_sample = 0;

  RecordPtr record;
  for (int count = 0; count < kMaxRecordsBetweenFrames && !record; ++count) {
    if (!PassRecord(cursor_, Keep::kFramesAndPalettes, record, first_audible_sample)) break;
  }
  return record;
}

// Moves the file and the cursor over one record and notes the seek points that it reveals. False at
// the end of the stream.
bool YAVAnimation::PassRecord(YAVSeekEntry& cursor, Keep keep, RecordPtr& kept,
                              std::optional<uint64_t> first_audible_sample) {
  if (file_.DescendRecord().Failed()) return false;

  const UXCRecordId id = file_.GetRecordId();
  const bool is_frame = id == yav::kKeyFrame || id == yav::kDifferenceFrame;
  if (id == yav::kSoundBlock) {
    PassSoundBlock(cursor, first_audible_sample);
  } else if (is_frame ? keep == Keep::kFramesAndPalettes
                      : id == yav::kPalette && keep != Keep::kNothing) {
    kept = std::make_unique<YAVFrameRecord>(YAVFrameRecord{
        id, cursor.frame_number, BinaryReader(file_).ReadBlock(file_.GetRecordLength())});
  }
  if (file_.AscendRecord().Failed()) return false;

  cursor.position = file_.GetLargePosition();
  if (is_frame && IsKeyFrameNumber(++cursor.frame_number)) {
    key_frames_.try_emplace(cursor.frame_number, cursor);
  }
  return true;
}

// True when the key frame was in the queue and is now its head.
bool YAVAnimation::DropRecordsBefore(uint32_t key_frame) {
  const std::scoped_lock lock(queue_mutex_);
  pending_bidirectional_ = 0;
  for (; !queue_.empty(); queue_.pop_front()) {
    const YAVFrameRecord& head = *queue_.front();
    if (head.id == yav::kKeyFrame && head.frame_number == key_frame) return true;
    if (head.id == yav::kPalette && head.frame_number <= key_frame) ApplyPalette(head);
  }
  stream_exhausted_ = false;
  return false;
}

ZAMError YAVAnimation::PositionAtKeyFrame(uint32_t key_frame) {
  const std::scoped_lock lock(reader_mutex_);
  if (DropRecordsBefore(key_frame)) return zamErrSuccess;

  if (const auto known = key_frames_.find(key_frame); known != key_frames_.end()) {
    cursor_ = known->second;
    file_.LargeSeek(static_cast<int64_t>(cursor_.position));
    return zamErrSuccess;
  }
  // The table holds every key frame passed so far, so this one can only lie ahead.
  while (cursor_.frame_number < key_frame) {
    RecordPtr palette;
    if (!PassRecord(cursor_, Keep::kPalettes, palette, std::nullopt)) return zamErrGeneral;
    if (palette) ApplyPalette(*palette);
  }
  return zamErrSuccess;
}

}  // namespace pimora
