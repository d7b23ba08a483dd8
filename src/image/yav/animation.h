// Serves the frames of a YAV animation in display order, one current frame at a time.
//
// Records are copied from the file into a bounded queue, by the caller's thread or by one of the
// animation's own, and sound is decoded and handed to the subclass as the reading passes it. A
// lossy stream stored as I B B P is decoded as I P B B, so the newest reference frame is always
// decoded before its turn and is shown when the next one has been decoded.
//
// One thread uses an animation at a time. A subclass that overrides the sound operations calls
// Close() in its own destructor.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "image/image_buffer.h"
#include "image/yav/yav_file.h"

namespace pimora {

class SoundBlockDecoder;
class TOVAKDecodeContext;
class TOVAKDecoder;

// A frame or a palette, copied out of the stream.
struct YAVFrameRecord {
  UXCRecordId id;
  uint32_t frame_number = 0;  // For a palette, that of the frame after it.
  std::vector<uint8_t> payload;
};

// A place in the stream, and how much has been played before it.
struct YAVSeekEntry {
  uint64_t position = 0;
  uint32_t frame_number = 0;
  uint64_t sample_position = 0;
};

class YAVAnimation : public ZAMObject {
  ZAM_CLASS(YAVAnimation, ZAMObject);

  enum class FrameKind { kNone = -1, kKey, kDifference, kBidirectional };

  YAVAnimation();
  ~YAVAnimation() override;

  // Makes frame 0 current. The file is borrowed until Close(), which is due after a failure too.
  // A positive queue length reads that many records ahead on a thread, a negative one on the
  // caller's, and 0 is the same as -30. `flags` are TOVAKDecoder's, for every frame.
  ZAMError Open(ZAMFileObject& file, int queue_length = 0, uint32_t flags = 0);
  void Close();

  // Replaces the flags in `mask` for the frames to come.
  void SetDecodeFlags(uint32_t flags, uint32_t mask) {
    decode_flags_ = (decode_flags_ & ~mask) | (flags & mask);
  }

  // Passes over `skip_count` frames and makes the next one current. Frames after a skip are decoded
  // fast and roughly until the next key frame, unless the animation was opened with kNeverFast. At
  // the end of the stream the last picture stays.
  ZAMError StepFrames(uint32_t skip_count = 0);

  // Whether the last step found no further frame. The header's frame count does not tell: in a file
  // with a sequence it counts the sequence's entries.
  bool IsAtEnd() const { return at_end_; }

  // Gives the picture that playing would, and ends sound playback when it has to jump. Fails,
  // keeping the current frame, when the stream ends before the target's key frame.
  ZAMError SeekToFrame(uint32_t index);
  ZAMError Rewind();

  // The skip count that catches up with `time` as far as is cheap: to a key frame that is already
  // queued, or over bidirectional frames.
  uint32_t GetFramesToSkip(uint32_t time);

  int32_t GetCurrentFrameIndex() const { return current_frame_; }
  // Null when closed. The pixels are overwritten by later steps.
  PIXImageBuffer* GetCurrentFrameImage() const;
  std::span<const Pixel> GetPalette() const;

  const YAVFile& GetYAVFile() const { return file_; }
  uint32_t GetKeyFrameInterval() const { return file_.GetHeader().key_frame_interval; }
  uint32_t GetFrameCount() const { return file_.GetHeader().frame_count; }
  uint32_t GetTotalTime() const { return file_.GetHeader().total_time; }
  uint32_t FrameToTime(uint32_t index) const;
  uint32_t TimeToFrame(uint32_t time) const;

  bool IsKeyFrameNumber(uint32_t number) const {
    return file_.GetHeader().KeyFrameFor(number) == number;
  }
  FrameKind GetFrameKind(const YAVFrameRecord* record) const;

  // Between these, sound goes to OutputSoundData(), starting at the current frame's time.
  virtual void BeginPlayback();
  virtual void EndPlayback();

  // Holds the record queue still. Recursive; do not step or seek while holding it.
  void Lock() { queue_mutex_.lock(); }
  void Unlock() { queue_mutex_.unlock(); }

 protected:
  using SoundBuffer = std::vector<uint8_t>;  // Interleaved PCM.

  // `width` covers both halves of a double-width format.
  virtual ImageRef CreateFrameBuffer(uint32_t format, int32_t width, int32_t height,
                                     int32_t bits_per_pixel);
  virtual std::unique_ptr<TOVAKDecoder> CreateImageDecoder();
  // Without one the animation is silent.
  virtual std::unique_ptr<SoundBlockDecoder> CreateSoundDecoder();

  // False, the default, leaves the animation silent.
  virtual bool OpenSoundOutput(uint32_t channel_count, uint32_t sample_rate,
                               uint32_t bits_per_sample);
  virtual void CloseSoundOutput() {}
  // Runs on whichever thread is reading the file, and must not call back into the animation.
  virtual void OutputSoundData(SoundBuffer samples);
  // An empty result skips the block.
  virtual SoundBuffer AllocateSoundBuffer(uint64_t size);

 private:
  using RecordPtr = std::unique_ptr<YAVFrameRecord>;
  using SeekTable = std::map<uint64_t, YAVSeekEntry>;

  // The two references alternate between slots 0 and 1, and each has a slot for its smoothed copy.
  static constexpr int kBidirectionalSlot = 2;
  static constexpr int kFirstSmoothedSlot = 3;
  static constexpr int kSlotCount = 5;
  static constexpr int32_t kNoFrame = -1;

  struct FrameSlot {
    ImageRef image;
    int32_t frame = kNoFrame;
  };

  enum class Quality { kExact, kCatchingUp };
  enum class Keep { kNothing, kPalettes, kFramesAndPalettes };

  bool IsLossless() const { return file_.GetImageInfo().IsLossless(); }

  // animation.cpp: decoding and showing.
  ZAMError CreateFrameSlots();
  ZAMError ShowFromKeyFrame(uint32_t index);
  ZAMError SeekToKeyFrame(uint32_t key_frame);
  ZAMError Step(uint32_t skip_count, Quality quality);
  RecordPtr GetNextFrame();
  size_t FirstFrameNeeded(const std::vector<RecordPtr>& skipped,
                          const YAVFrameRecord* target) const;
  void ShowLastReference();
  ZAMError DecodeFrame(const YAVFrameRecord& record);
  void ApplyPalette(const YAVFrameRecord& record);

  // animation_reading.cpp: the file and the queue.
  void StartReading(int queue_length);
  void StopReading();
  void DecoderThread();
  bool WantsRecord() const;
  void FillQueue();
  void ReadIntoQueue();
  void QueueRecord(RecordPtr record);
  RecordPtr GetNextRecord();
  RecordPtr ReadNextRecord();
  bool PassRecord(YAVSeekEntry& cursor, Keep keep, RecordPtr& kept,
                  std::optional<uint64_t> first_audible_sample);
  bool DropRecordsBefore(uint32_t key_frame);
  ZAMError PositionAtKeyFrame(uint32_t key_frame);

  // animation_sound.cpp
  void OpenSound();
  void CloseSound();
  void StartSoundAtFrame(uint32_t index);
  void PassSoundBlock(YAVSeekEntry& cursor, std::optional<uint64_t> first_audible_sample);

  // The caller's thread only.
  uint32_t decode_flags_ = 0;
  std::unique_ptr<TOVAKDecoder> image_decoder_;
  std::unique_ptr<TOVAKDecodeContext> image_context_;
  std::array<FrameSlot, kSlotCount> slots_;
  int reference_slot_ = 0;         // Of the newest key or difference frame.
  bool reference_unseen_ = false;  // That frame has not been current yet.
  int32_t current_frame_ = 0;
  bool at_end_ = false;
  size_t pending_bidirectional_ = 0;  // At the queue's head, with both references decoded.
  bool sound_open_ = false;

  // Guards the file's position and the following. Taken before queue_mutex_.
  std::mutex reader_mutex_;
  YAVFile file_;
  YAVSeekEntry cursor_;
  SeekTable key_frames_;    // By frame number.
  SeekTable sound_blocks_;  // Key blocks, by sample position.
  std::unique_ptr<SoundBlockDecoder> sound_decoder_;
  std::unique_ptr<TOVAKDecodeContext> sound_context_;
  bool sound_playing_ = false;

  std::recursive_mutex queue_mutex_;
  std::condition_variable_any queue_room_;
  std::deque<RecordPtr> queue_;
  size_t queue_limit_ = 0;
  bool stream_exhausted_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace pimora
