// What both ends of the dictionary code know about the bytes so far: a tree of frequency models
// for contexts of up to four bytes, and a 64 KiB window to copy from.
//
// A stream is a range-coded sequence of steps:
//
//   literal   the byte in the deepest model, or that model's escape and the byte in the root
//   copy      the escapes down to the root's, a slot and a length. Slot n copies what followed
//             the n-th most recent occurrence of the last byte; slot 0 repeats that byte.
//   end code  the escapes down to the root's, and the slot model's escape
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/entropy/prob_model.h"

namespace pimora {

class DictionaryModel {
 public:
  static constexpr int kRepeatSlot = 0;
  static constexpr size_t kMaxCopyLength = 255;

  struct Context {
    TOVAKProbModel* model;
    int depth;  // 0 for the root.
  };

  struct Copy {
    int slot = kRepeatSlot;
    size_t length = 0;
  };

  void Reset();

  TOVAKProbModel& Root() { return root_; }
  TOVAKProbModel& SlotModel() { return slots_; }
  TOVAKProbModel& LengthModel(int slot) {
    return slot == kRepeatSlot ? run_lengths_ : match_lengths_;
  }

  // The last four bytes, the latest lowest.
  uint32_t RecentBytes() const { return recent_bytes_; }
  uint8_t LastByte() const { return static_cast<uint8_t>(recent_bytes_); }

  // The deepest model that exists for what follows these bytes.
  Context FindContext(uint32_t recent_bytes) {
    Context context{&root_, 0};
    for (; context.depth < kMaxDepth; ++context.depth) {
      const int child = context.model->sub_models[SubModelSlot(recent_bytes, context.depth)].child;
      if (child == TOVAKProbModel::kNoChild) break;
      context.model = &contexts_[child];
    }
    return context;
  }

  void Append(uint8_t byte) {
    recent_bytes_ = recent_bytes_ << 8 | byte;
    occurrences_[byte][occurrence_counters_[byte]++] = write_position_;
    window_[write_position_] = byte;
    if (write_position_ < kWindowOverhang) window_[kWindowSize + write_position_] = byte;
    ++write_position_;
  }

  // Appends a byte that was coded in `context`, and grows the tree if that context is busy enough.
  void AppendLiteral(uint8_t byte, Context context);

  uint16_t CopySource(int slot) const { return static_cast<uint16_t>(Occurrence(slot) + 1); }
  uint8_t ByteAt(uint16_t position) const { return window_[position]; }

  // The longest copy of two bytes or more that `data` starts with, else one of length 0.
  Copy FindLongestCopy(std::span<const uint8_t> data) const;

 private:
  static constexpr int kMaxDepth = 4;
  static constexpr size_t kWindowSize = 0x10000;
  // The window's start is repeated after its end, so that a search never has to wrap.
  static constexpr size_t kWindowOverhang = kMaxCopyLength + 1;
  // Longer contexts tell fewer of a byte's bits apart.
  static constexpr std::array<int, kMaxDepth> kSlotShifts = {1, 3, 4, 5};

  static size_t SubModelSlot(uint32_t recent_bytes, int depth) {
    return (recent_bytes >> (8 * depth) & 0xFF) >> kSlotShifts[depth];
  }

  uint16_t Occurrence(int slot) const {
    const uint8_t byte = LastByte();
    return occurrences_[byte][static_cast<uint8_t>(occurrence_counters_[byte] - slot)];
  }

  TOVAKProbModel root_;
  TOVAKProbModel slots_;
  TOVAKProbModel match_lengths_;
  TOVAKProbModel run_lengths_;
  std::array<TOVAKProbModel, 2048> contexts_;
  size_t context_count_;

  uint32_t recent_bytes_;
  uint16_t write_position_;
  std::array<uint8_t, kWindowSize + kWindowOverhang> window_;
  // For each byte value, a ring of the window positions where it was last written.
  std::array<std::array<uint16_t, 256>, 256> occurrences_;
  std::array<uint8_t, 256> occurrence_counters_;
};

}  // namespace pimora
