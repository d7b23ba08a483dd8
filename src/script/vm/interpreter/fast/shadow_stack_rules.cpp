// The rules that shadow_stack.h states, as checks of its records.
#include <cstdio>
#include <cstdlib>

#include "script/vm/interpreter/fast/shadow_stack.h"

namespace pimora {
namespace {

// How many of the topmost slots, and of the topmost mirrored ones, are looked at between two steps:
// steps work at the top, and a bound keeps each look short however high the stack grows.
constexpr size_t kCheckedDepth = 16;

}  // namespace

const char* ShadowStack::FindBrokenRule(bool is_leaving) const {
  if (!top_) return nullptr;  // Nothing is taken up yet.
  if (const char* broken = FindBrokenHeight(is_leaving)) return broken;
  if (const char* broken = FindBrokenFrame(is_leaving)) return broken;
  return FindBrokenSlot(is_leaving);
}

void ShadowStack::CheckRules(bool is_leaving) const {
  const char* broken = FindBrokenRule(is_leaving);
  if (!broken) [[likely]]
    return;
  std::fprintf(stderr, "The fast loop's shadow stack breaks a rule: %s.\n", broken);
  std::abort();
}

const char* ShadowStack::FindBrokenHeight(bool is_leaving) const {
  const Slot* const first = slots_.data();
  const Slot* const end = first + slots_.size();
  if (top_ < first || top_ > limit_ || limit_ > end) return "the top lies within the room";
  if (objects_end_ < first || objects_end_ > end) return "the height of objects lies in the room";

  const size_t mirrored_count = stack_.Elements().size();
  if (mirrored_count > Height()) return "the RTMStack holds no value that the slots have popped";
  if (mirrored_count > FirstMirroredPosition() && objects_end_ < first + mirrored_count) {
    return "no mirrored object lies above the height of objects";
  }
  if (is_leaving) return nullptr;

  if (locals_ < first || locals_ > floor_ || floor_ > top_) {
    return "the locals lie below the floor, and the floor below the top";
  }
  if (stack_.SearchBase() < mirrored_base_) return "the running call's slots are mirrored";
  return nullptr;
}

const char* ShadowStack::FindBrokenFrame(bool is_leaving) const {
  if (virtual_count_ > virtual_limit_ || virtual_limit_ > kMaxVirtualFrames) {
    return "virtual frames stay within their room";
  }
  const RTMNamespaceFrame& real = stack_.TopFrame();
  // What the innermost frame so far gives the frame above it: where its variables end, and the
  // locals of the call that it belongs to.
  size_t floor = size_t{real.base} + real.named_count;
  size_t locals = stack_.SearchBase();
  uint32_t call = kRealCall;
  for (uint32_t index = 0; index < virtual_count_; ++index) {
    const VirtualFrame& frame = virtual_frames_[index];
    if (frame.base < floor) return "virtual frames lie above the variables of the frames below";
    if (frame.quiet_above > quiet_limit_) return "quiet blocks stay within their room";
    const size_t quiet_base =
        frame.quiet_above > 0 ? size_t{frame.base} + frame.named_count : frame.base;
    if (frame.innermost_base != quiet_base) return "a quiet block begins at its frame's floor";

    if (frame.call == index) {
      const VirtualCall& record = virtual_calls_[index];
      if (frame.base == 0 || slots_[frame.base - 1].kind != Slot::Kind::kReturnAddress) {
        return "a virtual call's return address lies just below its frame";
      }
      if (record.parameter_count > frame.named_count) return "a call's parameters are variables";
      if (record.caller_floor != slots_.data() + floor ||
          record.caller_locals != slots_.data() + locals) {
        return "a virtual call keeps its caller's floor and locals";
      }
      locals = frame.base;
      call = index;
    } else if (frame.call != call) {
      return "a block's frame belongs to the call of the frame below";
    }
    floor = size_t{frame.base} + frame.named_count;
  }
  if (is_leaving) return nullptr;

  if (floor_ != slots_.data() + floor) return "the floor is where the innermost variables end";
  if (locals_ != slots_.data() + locals) return "the locals are the running call's";
  return nullptr;
}

const char* ShadowStack::FindBrokenSlot(bool is_leaving) const {
  const ValueList& values = stack_.Elements();
  const size_t lowest = FirstMirroredPosition();
  const size_t height = Height();
  const size_t mirrored_count = std::min(values.size(), height);

  // The values that the RTMStack holds, the topmost of them.
  const size_t mirrored_from =
      std::max(lowest, mirrored_count - std::min(mirrored_count, kCheckedDepth));
  for (size_t position = mirrored_from; position < mirrored_count; ++position) {
    const Slot& slot = slots_[position];
    if (slot.kind != Slot::Kind::kObject || slot.object != values.At(position)) {
      return "a mirrored slot holds the RTMStack's object";
    }
  }

  // The slots above: the topmost ones between steps, and all that Materialize() is to make objects
  // of where the loop leaves.
  size_t from = std::max(lowest, height - std::min(height, kCheckedDepth));
  if (is_leaving) from = std::min(from, std::max(lowest, mirrored_count));
  for (const Slot* slot = slots_.data() + from; slot < top_; ++slot) {
    if (slot->kind == Slot::Kind::kObject && slot >= objects_end_) {
      return "no slot above the height of objects is an object";
    }
    if (slot->kind == Slot::Kind::kLink &&
        (slot->link < slots_.data() + lowest || slot->link >= slot ||
         slot->link->kind == Slot::Kind::kReturnAddress)) {
      return "a link leads down to a variable that is mirrored or made here";
    }
    if (slot->kind == Slot::Kind::kPacked) {
      const RTMArray& array = *slot->packed.array;
      if (IsThreadSafeMode() || array.UnpackedElements() ||
          array.PackedCell(array.IndexOfPacked(*slot->packed.cell)) != slot->packed.cell) {
        return "a packed slot leads to a cell of an Array that stays packed";
      }
    }
  }
  return nullptr;
}

}  // namespace pimora
