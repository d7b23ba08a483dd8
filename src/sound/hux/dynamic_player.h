// Turns the HUX stream of a YAV file into blocks of PCM, endlessly: after the last block comes the
// first again, so a loop never starves.
//
// Coded blocks are read ahead into a short queue, on a thread if there is one, and are decoded only
// when they are asked for. A block needs the models of those before it, so a seek decodes forward
// from the nearest key block. There is one consumer at a time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "image/yav/yav_file.h"

namespace pimora {

class SoundBlockDecoder;
class TOVAKDecodeContext;

class HUXDynamicPlayer : public ZAMObject {
  ZAM_CLASS(HUXDynamicPlayer, ZAMObject);

  // Queue lengths with a meaning of their own.
  static constexpr int32_t kDefaultLookAhead = 0;
  static constexpr int32_t kNoThread = -1;

  struct DecodedBlock {
    std::vector<uint8_t> samples;
    uint32_t offset = 0;  // In bytes, of the sample that was asked for.
  };

  HUXDynamicPlayer();
  ~HUXDynamicPlayer() override;

  // The file is borrowed until Close().
  ZAMError Open(ZAMFileObject& file, int32_t queue_length);
  void Close();

  // The block that holds `sample`; playing goes on from there.
  virtual std::optional<DecodedBlock> GetBlockAt(uint32_t sample);
  virtual std::optional<DecodedBlock> GetNextDecodedBlock();
  virtual bool IsNextBlockAtStart();

  // Its header records stay readable after Close().
  const YAVFile& GetYAVFile() const { return file_; }
  uint32_t GetChannelCount() const { return file_.GetSoundInfo().channel_count; }
  uint32_t GetSamplesPerSec() const { return file_.GetSoundInfo().sample_rate; }
  uint32_t GetBitsPerSample() const { return file_.GetSoundInfo().bits_per_sample; }
  uint32_t GetTotalSampleCount() const { return file_.GetSoundInfo().sample_count; }

  // An independent file at the place where Open() found this one, or null.
  std::unique_ptr<ZAMFileObject> DuplicateSource() const;

 protected:
  virtual std::unique_ptr<SoundBlockDecoder> CreateDecoder();

 private:
  struct EStreamBlock {
    uint64_t start = 0;
    HUXBlockHeader header;
    std::vector<uint8_t> data;

    bool Contains(uint64_t sample) const { return sample - start < header.sample_count; }
  };

  struct ESeekPoint {
    uint64_t sample = 0;
    uint64_t position = 0;  // Of the block's record within the stream section.
  };

  ZAMError OpenFile(ZAMFileObject& file);
  void LookAhead();
  bool WaitForRoom();
  void EndReading();
  bool QueueNextBlock();
  bool WaitForBlock();
  std::optional<EStreamBlock> TakeQueuedBlock();
  std::optional<EStreamBlock> ReadNextBlock();
  std::optional<EStreamBlock> ReadBlock(bool with_data);
  void MoveReader(ESeekPoint point);
  ESeekPoint FindSeekPoint(uint64_t sample) const;
  std::optional<EStreamBlock> SeekBlock(uint64_t sample);
  std::optional<EStreamBlock> SeekInQueue(uint64_t sample);
  bool IndexUpTo(uint64_t sample);
  std::optional<DecodedBlock> Decode(const EStreamBlock& block);

  // The consumer's.
  std::unique_ptr<SoundBlockDecoder> decoder_;
  std::unique_ptr<TOVAKDecodeContext> context_;
  std::thread thread_;

  // Guards the file and the place in it. Taken before `queue_mutex_`.
  mutable std::mutex reader_mutex_;
  ZAMFileObject* source_ = nullptr;
  uint64_t source_start_ = 0;
  YAVFile file_;
  uint64_t next_sample_ = 0;
  std::map<uint64_t, uint64_t> seek_points_;  // The position of each key block by its sample.

  std::mutex queue_mutex_;
  std::condition_variable queue_changed_;
  std::deque<EStreamBlock> queue_;
  size_t queue_limit_ = 0;
  bool reading_ended_ = false;
};

}  // namespace pimora
