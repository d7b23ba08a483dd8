// Writes YAV files (see yav_format.h): still images, animations and sound. The calls come in the
// order of the file, and a call out of its place fails without writing anything:
//
//   Open, BeginFileHeader, Write...Info and the other header records, EndFileHeader,
//   BeginStream, WritePalette / WriteSoundData / WriteFrame ..., EndStream, Close
//
// Frames are coded both on their own and as a difference, and the shorter form is kept. In a lossy
// animation the frames between two references are held back until the later one is known. Frames of
// fewer than 24 bits are always key frames.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codec/container/container_file.h"
#include "codec/hux/hux_info.h"
#include "image/codec/encoder_parameters.h"
#include "image/codec/image_info.h"
#include "image/yav/animation_output.h"
#include "image/yav/yav_format.h"

namespace pimora {

class SoundBlockEncoder;
class TOVAKEncodeContext;
class TOVAKEncoder;

class YAVAnimationWriter : public ZAMAnimationOutputInterface {
  ZAM_CLASS(YAVAnimationWriter, ZAMAnimationOutputInterface);

  // Only the container's description; readers do not look at it.
  enum class Title { kImage, kSound, kMovie };

  YAVAnimationWriter();
  ~YAVAnimationWriter() override;

  // The file was opened with kFileCreate and is borrowed until Close().
  ZAMError Open(ZAMFileObject& file, Title title = Title::kImage);
  // Does not end an unfinished stream, whose header then counts no frames.
  ZAMError Close();

  // An interval of 0 guarantees only the first key frame or key block. In a lossy animation every
  // `reference_spacing`-th frame is a reference and those in between are bidirectional.
  ZAMError BeginFileHeader(uint32_t key_frame_interval, uint32_t sound_key_interval,
                           uint32_t reference_spacing);
  ZAMError WritePreviewInfo(const YAVImageInfoHeader& info);
  ZAMError WriteImageInfo(const YAVImageInfoHeader& info);
  ZAMError WriteSoundInfo(const HUXSoundInfoHeader& info);
  // Stored as given: UTF-16 after a byte-order mark, or narrow text.
  ZAMError WriteRightsText(const void* bytes, size_t count);
  ZAMError WriteDescription(const void* bytes, size_t count);
  ZAMError WriteSequence(std::span<const YAVSequenceEntry> entries);
  ZAMError EndFileHeader();

  ZAMError BeginStream() override;
  ZAMError WritePalette(std::span<const Pixel> palette) override;
  ZAMError WriteSoundData(const void* samples, uint32_t sample_count) override;
  ZAMError WriteFrame(const PIXImageBuffer& image) override { return WriteFrame(image, 0); }
  // `flags` are TOVAKEncoder's.
  ZAMError WriteFrame(const PIXImageBuffer& image, uint32_t flags);
  virtual ZAMError WritePreview(const PIXImageBuffer& image, uint32_t flags);
  ZAMError EndStream(uint32_t total_time) override;

  const WaveFormat* GetWaveFormat() const override;
  uint32_t GetFramesWritten() const { return progress_.frames_written; }

  void SetEncodingParameters(const TOVAKEncodeParameters& parameters) { parameters_ = parameters; }
  void SetSoundParameters(const HUXEncodeParameters& parameters);
  // Codes a frame's two forms on two threads. The file is the same either way.
  void SetWorkerEnabled(bool enabled) { worker_enabled_ = enabled; }

 protected:
  virtual std::unique_ptr<TOVAKEncoder> CreateImageEncoder();
  virtual std::unique_ptr<SoundBlockEncoder> CreateSoundEncoder();

 private:
  using Bytes = std::vector<uint8_t>;

  enum class State { kClosed, kOpen, kInHeader, kInStream };

  struct HeldFrame {
    ImageRef image;
    uint32_t flags;
  };

  struct CodedFrame {
    bool is_key = true;
    Bytes payload;
  };

  // What BeginFileHeader() starts afresh.
  struct Progress {
    bool has_sequence = false;
    uint32_t frames_written = 0;  // Including those held back.
    uint32_t frames_since_key = 0;
    uint32_t sound_blocks_written = 0;
    uint32_t samples_written = 0;
    bool key_frame_since_sound = true;
    Bytes pending_sound;
    uint32_t pending_samples = 0;
  };

  bool HasImages() const { return header_.contents & YAVFileHeader::kHasImage; }
  bool HasSound() const { return header_.contents & YAVFileHeader::kHasSound; }
  bool CanPredictFrames() const {
    return image_info_.bits_per_pixel >= 24 && header_.key_frame_interval != 1;
  }

  // animation_writer.cpp: the sections, the header records and the sound.
  ZAMError WriteRecord(State section, UXCRecordId id, const void* bytes, size_t count);
  template <class Info>
  ZAMError WriteInfoRecord(UXCRecordId id, const Info& info);
  uint64_t NextHeaderPayloadPosition();
  ZAMError PrepareSoundEncoder();
  ZAMError WriteSoundBlock(const void* samples, uint32_t sample_count, bool is_key);
  ZAMError FlushSound();
  ZAMError CompleteFileHeader(uint32_t total_time);
  void ReleaseCoders();

  // animation_writer_frames.cpp
  ZAMError PrepareImageEncoders();
  ImageRef AllocateFrameImage() const;
  ZAMError HoldBack(const PIXImageBuffer& image, uint32_t flags);
  ZAMError WriteLastHeldFrame();
  ZAMError WriteReferenceFrame(const PIXImageBuffer& image, uint32_t flags, bool force_key);
  ZAMError CodeReferenceFrame(const PIXImageBuffer& image, uint32_t flags, bool force_key,
                              CodedFrame& frame);
  ZAMError MakeResidual(const PIXImageBuffer& frame, uint32_t flags, const PIXImageBuffer* later,
                        int32_t& change);
  ZAMError Reconstruct(const CodedFrame& frame, const PIXImageBuffer& image);
  ZAMError WriteBidirectionalFrames();

  State state_ = State::kClosed;
  UXCFile container_;
  YAVFileHeader header_;
  YAVImageInfoHeader preview_info_;
  YAVImageInfoHeader image_info_;
  HUXSoundInfoHeader sound_info_;
  WaveFormat wave_format_;

  // At the container's top level, for the records that EndStream() completes.
  uint64_t header_section_position_ = 0;
  uint64_t file_header_position_ = 0;
  uint64_t sound_info_position_ = 0;

  uint32_t sound_key_interval_ = 0;
  uint32_t reference_spacing_ = 1;
  TOVAKEncodeParameters parameters_;
  HUXEncodeParameters sound_parameters_;
  bool worker_enabled_ = false;
  Progress progress_;

  std::unique_ptr<TOVAKEncoder> key_encoder_;
  std::unique_ptr<TOVAKEncoder> difference_encoder_;
  std::unique_ptr<TOVAKEncodeContext> sound_context_;
  std::unique_ptr<SoundBlockEncoder> sound_encoder_;

  ImageRef previous_reference_;
  ImageRef reconstruction_;
  ImageRef residual_;
  std::vector<HeldFrame> held_frames_;
};

}  // namespace pimora
