// The engine's own format for pictures, animations and sound: a container with two sections.
//
//   "Header  "  "FileHdr " first, then in any order "PrevwInf", "ImageInf", "SoundInf",
//               "cpyright", "descript" and "Sequence"
//   "Stream  "  in playing order "Palette ", "Preview ", "ImageFrm", "DiffeFrm" and "SoundStm"
//
// Frames are stored in display order, so a bidirectional difference frame comes before the later
// frame that it needs. A palette holds for the frames after it, and the sound that goes with a
// frame is stored just before it.
#pragma once

#include <cstdint>

#include "codec/container/container_file.h"

namespace pimora {

class BinaryReader;
class BinaryWriter;

namespace yav {

inline constexpr UXCRecordId kHeaderSection = "Header  ";
inline constexpr UXCRecordId kFileHeader = "FileHdr ";
inline constexpr UXCRecordId kPreviewInfo = "PrevwInf";
inline constexpr UXCRecordId kImageInfo = "ImageInf";
inline constexpr UXCRecordId kSoundInfo = "SoundInf";
inline constexpr UXCRecordId kRightsText = "cpyright";
inline constexpr UXCRecordId kDescription = "descript";
inline constexpr UXCRecordId kSequence = "Sequence";

inline constexpr UXCRecordId kStreamSection = "Stream  ";
inline constexpr UXCRecordId kPalette = "Palette ";
inline constexpr UXCRecordId kPreview = "Preview ";
inline constexpr UXCRecordId kKeyFrame = "ImageFrm";
inline constexpr UXCRecordId kDifferenceFrame = "DiffeFrm";
inline constexpr UXCRecordId kSoundBlock = "SoundStm";

inline constexpr size_t kContextBufferSize = 0x10000;

}  // namespace yav

struct YAVFileHeader {
  static constexpr uint32_t kVersion = 0x20100;

  // contents
  static constexpr uint32_t kHasImage = 0x001;
  static constexpr uint32_t kHasPalette = 0x010;
  static constexpr uint32_t kHasSound = 0x100;

  uint32_t version = 0;
  uint32_t contents = 0;
  uint32_t key_frame_interval = 0;  // 0: only the first frame is sure to be one.
  uint32_t frame_count = 0;         // With a sequence, the number of its entries instead.
  uint32_t total_time = 0;          // Milliseconds.

  void Read(BinaryReader& in);
  void Write(BinaryWriter& out) const;

  // The last frame up to `frame` that is sure to be a key frame.
  uint32_t KeyFrameFor(uint32_t frame) const {
    return key_frame_interval == 0 ? 0 : frame - frame % key_frame_interval;
  }
};

// One run of an animation's steps.
struct YAVSequenceEntry {
  static constexpr uint32_t kStoredSize = 8;

  uint32_t frame = 0;
  uint32_t repeat_count = 0;

  friend bool operator==(const YAVSequenceEntry&, const YAVSequenceEntry&) = default;
};

}  // namespace pimora
