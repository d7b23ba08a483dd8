// The value stack as the fast loop sees it: one Slot for each position of the context's RTMStack.
//
//   slots    | . . . | variables of the call | temporaries |
//                    ^ locals_               ^ floor_      ^ top_
//   RTMStack | objects . . . . . . |           (none yet)
//
// The RTMStack holds the values up to some position, and the slots of the running call mirror those
// as borrowed objects. Everything above exists only in slots, until Materialize() makes the
// objects. Frames and variable names are the RTMStack's own, but for virtual frames: a block that
// has declared nothing and called nothing is only its base here, until Materialize() or something
// that needs the frame pushes it. Virtual frames always lie above every real one.
//
// An elided Reference is not told when its referent ends. That is sound because between Mirror()
// and Materialize() values end only from the top down, and only if they end quietly.
#pragma once

#include <array>
#include <vector>

#include "script/object/value_context.h"
#include "script/vm/interpreter/fast/slot.h"

namespace pimora {

class ShadowStack {
 public:
  explicit ShadowStack(RTMValueContext& context) : context_(context), stack_(context.GetStack()) {}

  // Takes up the RTMStack as it is. False if byte code has popped the frame's own variables.
  bool Mirror();
  // Leaves the RTMStack exactly as the plain interpreter would have it. The slots stay valid.
  void Materialize();

  // ---- Values.

  bool HasTemporaries(ptrdiff_t count) const { return floor_ + count <= top_; }
  bool HasRoom() const { return top_ < limit_; }
  // Depth 0 is the top.
  Slot& Top(ptrdiff_t depth = 0) const { return top_[-1 - depth]; }
  // Needs room, or a Pop before it.
  Slot& Push() { return *top_++; }

  // The value must end quietly.
  void Pop() { End(*--top_); }
  // Pops that many temporaries if all of them end quietly, and otherwise none.
  [[gnu::always_inline]] bool TryPop(ptrdiff_t count) {
    for (ptrdiff_t depth = 0; depth < count; ++depth) {
      if (!Top(depth).EndsQuietly()) return false;
    }
    for (ptrdiff_t depth = 0; depth < count; ++depth) Pop();
    return true;
  }

  // Pops everything from the position up if each of those values ends quietly, and otherwise none.
  [[gnu::always_inline]] bool TryPopFrom(size_t position) {
    Slot* const first = slots_.data() + position;
    bool holds_objects = false;
    for (const Slot* slot = first; slot < top_; ++slot) {
      if (slot->kind != Slot::Kind::kObject) continue;
      if (!slot->EndsQuietly()) return false;
      holds_objects = true;
    }
    if (holds_objects) {
      PopTo(position);
    } else {
      DropTo(position);
    }
    return true;
  }

  // Pops everything from the position up, none of which may be an object.
  void DropTo(size_t position) {
    Slot* const first = slots_.data() + position;
    if (first < top_) top_ = first;
  }

  // Pops everything from the position up. Each of those values must end quietly.
  void PopTo(size_t position) {
    Slot* const first = slots_.data() + position;
    for (Slot* slot = top_; slot > first;) {
      --slot;
      if (slot->kind == Slot::Kind::kObject) [[unlikely]] {
        top_ = slot;
        Release(*slot);
      }
    }
    top_ = first;
  }

  // Releases the topmost value that still counts, but leaves its slot to be filled again.
  void End(Slot& slot) {
    if (slot.kind == Slot::Kind::kObject) [[unlikely]]
      Release(slot);
  }
  // Pops without releasing: the caller takes over the slot's contents.
  Slot& Take() {
    Slot& slot = *--top_;
    if (slot.kind == Slot::Kind::kObject) Disown(slot);
    return slot;
  }

  // ---- Variables.

  // Null for a position that holds no variable of the running call.
  Slot* Local(uint32_t index) const { return locals_ + index < floor_ ? locals_ + index : nullptr; }
  size_t Height() const { return PositionOf(top_); }
  size_t PositionOf(const Slot* slot) const { return static_cast<size_t>(slot - slots_.data()); }
  Slot& At(size_t position) { return slots_[position]; }

  // Makes the top value a variable of the innermost frame, which must be real.
  void NameTop(InternedName name) {
    stack_.NamePosition(Height() - 1, name);
    floor_ = top_;
  }

  // ---- Frames.

  // The real frames only: what a handler reads or changes there needs RealizeFrames() first.
  RTMStack& Frames() const { return stack_; }
  // Whether a real frame can be pushed as it is: there is room, and no virtual frame to push first.
  bool HasRoomForFrame() const { return stack_.FrameCount() < frame_limit_; }
  // Whether the innermost frame, real or virtual, holds more than `count` values.
  bool HasFrameValues(ptrdiff_t count) const { return FrameBase() + count < Height(); }
  // A virtual frame has no variables, so its base is the floor.
  size_t FrameBase() const {
    return virtual_count_ > 0 ? PositionOf(floor_) : size_t{stack_.TopFrame().base};
  }

  // The values from `first` up are the new frame's variables, and are still to be named. There must
  // be no virtual frame.
  void OpenFrame(InternedName name, Slot* first) {
    stack_.PushFrame(name, PositionOf(first));
    locals_ = slots_.data() + stack_.SearchBase();
    floor_ = top_;
  }
  void OpenFrame(InternedName name) { OpenFrame(name, top_); }

  // Closes `count` real frames and every virtual frame above them, whose values must have been
  // popped. False if the frame that is now innermost needs Materialize() and Mirror() before it
  // can be used.
  bool CloseFrames(size_t count) {
    if (virtual_count_ > 0) [[unlikely]]
      DropVirtualFrames();
    stack_.DropFrames(count);
    return FollowTopFrame();
  }

  // Opens a frame without variables as a virtual one. False where it must be real: when there are
  // too many, or no real frame to search names in.
  bool OpenVirtualFrame(InternedName name) {
    if (virtual_count_ == kMaxVirtualFrames || stack_.SearchRange() == 0 ||
        stack_.FrameCount() + virtual_count_ >= RTMStack::kMaxFrames) {
      return false;
    }
    virtual_frames_[virtual_count_++] = {name, static_cast<uint32_t>(Height())};
    frame_limit_ = 0;
    floor_ = top_;
    return true;
  }
  bool HasVirtualFrame() const { return virtual_count_ > 0; }
  // The innermost frame must be virtual, and its values popped.
  void CloseVirtualFrame() {
    if (--virtual_count_ > 0) {
      floor_ = slots_.data() + virtual_frames_[virtual_count_ - 1].base;
    } else {
      frame_limit_ = RTMStack::kMaxFrames;
      FollowTopFrame();
    }
  }
  // Pushes the virtual frames on the RTMStack, as the plain interpreter would have them.
  void RealizeFrames() {
    if (virtual_count_ > 0) [[unlikely]]
      PushVirtualFrames();
  }

 private:
  bool FollowTopFrame() {
    const RTMNamespaceFrame& frame = stack_.TopFrame();
    locals_ = slots_.data() + frame.search_base;
    floor_ = slots_.data() + frame.base + frame.named_count;
    return floor_ <= top_ && frame.search_base >= mirrored_base_;
  }

  void Disown(Slot& slot) {
    if (PositionOf(&slot) < stack_.Elements().size()) {
      static_cast<void>(stack_.Elements().Pop().release());
    }
  }

  void Release(Slot& slot);
  ValuePtr MakeObject(const Slot& slot);
  [[gnu::noinline]] void PushVirtualFrames();
  void DropVirtualFrames() {
    virtual_count_ = 0;
    frame_limit_ = RTMStack::kMaxFrames;
  }

  struct VirtualFrame {
    InternedName name;
    uint32_t base = 0;
  };
  static constexpr uint32_t kMaxVirtualFrames = 16;

  Slot* top_ = nullptr;
  Slot* floor_ = nullptr;
  Slot* locals_ = nullptr;
  Slot* limit_ = nullptr;
  uint32_t mirrored_base_ = 0;  // The slots of calls that began below this are stale.
  uint32_t virtual_count_ = 0;
  size_t frame_limit_ = RTMStack::kMaxFrames;  // 0 while there are virtual frames.
  std::array<VirtualFrame, kMaxVirtualFrames> virtual_frames_;
  std::vector<Slot> slots_;
  RTMValueContext& context_;
  RTMStack& stack_;
};

}  // namespace pimora
