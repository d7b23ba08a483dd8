// The value stack as the fast loop sees it: one Slot for each position of the context's RTMStack.
//
//   slots    | . . . | variables of the call | temporaries |
//                    ^ locals_               ^ floor_      ^ top_
//   RTMStack | objects . . . . . . |           (none yet)
//
// The RTMStack holds the values up to some position, and the slots of the running call mirror those
// as borrowed objects. Everything above exists only in slots, until Materialize() makes the
// objects. Variable names are the RTMStack's own, and so are frames, but for virtual ones: the
// frames that the loop opens are records here, until Materialize() pushes them on the RTMStack, so
// that a call or a block costs a few stores. Virtual frames always lie above every real one.
//
// An elided Reference is not told when its referent ends. That is sound because between Mirror()
// and Materialize() values end only from the top down, and only if they end quietly. A slot may
// also lead to a cell of a packed Array: no handler makes an Array unpack while one does (only
// once a second thread has switched packing off, when no slot leads to a cell), so the cell stays
// until Materialize() makes its element an object.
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

  // Pops that many temporaries, none of which is an object.
  void Drop(ptrdiff_t count) { top_ -= count; }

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

  // The same where some of the values may be instances, which it takes longer to look at.
  [[gnu::noinline]] bool TryPopVariablesFrom(size_t position);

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
  // The same as a test, for a caller that need not check a pointer.
  bool HasLocal(uint32_t index) const { return locals_ + index < floor_; }
  Slot& LocalAt(uint32_t index) const { return locals_[index]; }
  size_t Height() const { return PositionOf(top_); }
  size_t PositionOf(const Slot* slot) const { return static_cast<size_t>(slot - slots_.data()); }
  Slot& At(size_t position) { return slots_[position]; }

  // Makes the top value a variable of the innermost frame.
  void NameTop(InternedName name) {
    if (virtual_count_ > 0) {
      VirtualFrame& frame = virtual_frames_[virtual_count_ - 1];
      stack_.NamePosition(frame.base, frame.named_count, Height() - 1, name);
    } else {
      stack_.NamePosition(Height() - 1, name);
    }
    floor_ = top_;
  }
  // NameTop() where the top is the innermost frame's next position, as a declaration mostly finds
  // it. False, having changed nothing, otherwise.
  bool NameTopAsNext(InternedName name) {
    const size_t position = Height() - 1;
    bool is_named = false;
    if (virtual_count_ > 0) {
      VirtualFrame& frame = virtual_frames_[virtual_count_ - 1];
      is_named = stack_.NameNextPosition(frame.base, frame.named_count, position, name);
    } else {
      RTMNamespaceFrame& frame = stack_.TopFrame();
      is_named = stack_.NameNextPosition(frame.base, frame.named_count, position, name);
    }
    if (is_named) floor_ = top_;
    return is_named;
  }
  // Whether the running call's first variable has this name.
  bool FirstVariableIs(InternedName name) const {
    const uint32_t call = virtual_count_ > 0 ? virtual_frames_[virtual_count_ - 1].call : kRealCall;
    if (call == kRealCall) return stack_.FirstVariableName() == name;
    const VirtualFrame& first = virtual_frames_[call];
    return first.named_count > 0 && stack_.NameAt(first.base) == name;
  }

  // ---- Frames.

  // The real frames only: what a handler changes there needs RealizeFrames() first.
  RTMStack& Frames() const { return stack_; }
  bool HasRoomForFrame() const {
    return stack_.FrameCount() + virtual_count_ < RTMStack::kMaxFrames;
  }
  // Whether the innermost frame, real or virtual, holds more than `count` values.
  bool HasFrameValues(ptrdiff_t count) const { return FrameBase() + count < Height(); }
  size_t FrameBase() const {
    return virtual_count_ > 0 ? virtual_frames_[virtual_count_ - 1].base
                              : size_t{stack_.TopFrame().base};
  }
  // Whether a frame can be pushed whose names are searched.
  bool HasSearchRange() const { return virtual_count_ > 0 || stack_.SearchRange() != 0; }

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
    virtual_count_ = 0;
    stack_.DropFrames(count);
    return FollowTopFrame();
  }

  // Virtual frames are kept here instead of in the RTMStack. Each function returns false where the
  // frame must be real, because there are too many virtual ones or there is no frame to search.
  bool OpenVirtualFrame(InternedName name) {
    if (virtual_count_ == kMaxVirtualFrames || !HasSearchRange() || !HasRoomForFrame()) {
      return false;
    }
    const uint32_t call = virtual_count_ > 0 ? virtual_frames_[virtual_count_ - 1].call : kRealCall;
    virtual_frames_[virtual_count_++] = {
        .name = name, .base = static_cast<uint32_t>(Height()), .call = call};
    floor_ = top_;
    return true;
  }
  // The frame of a call, whose first `count` values, from `first` on, are its parameters.
  template <typename NameOf>
  bool OpenVirtualCall(InternedName name, Slot* first, uint32_t count, NameOf name_of) {
    if (virtual_count_ == kMaxVirtualFrames || !HasSearchRange()) return false;
    const auto base = static_cast<uint32_t>(PositionOf(first));
    stack_.NamePositions(base, count, name_of);
    virtual_frames_[virtual_count_] = {
        .name = name, .base = base, .named_count = count, .call = virtual_count_};
    ++virtual_count_;
    locals_ = first;
    floor_ = top_;
    return true;
  }
  bool HasVirtualFrame() const { return virtual_count_ > 0; }
  // The innermost frame must be a virtual one of a block, and its values popped. The variables of
  // the running call stay where they are.
  void CloseVirtualFrame() {
    if (--virtual_count_ > 0) {
      const VirtualFrame& innermost = virtual_frames_[virtual_count_ - 1];
      floor_ = slots_.data() + innermost.base + innermost.named_count;
    } else {
      const RTMNamespaceFrame& frame = stack_.TopFrame();
      floor_ = slots_.data() + frame.base + frame.named_count;
    }
  }
  static constexpr size_t kNoVirtualCall = SIZE_MAX;
  // The position of the running call's return address if the call's frames are virtual.
  size_t VirtualReturnPosition() const {
    const uint32_t call = virtual_count_ > 0 ? virtual_frames_[virtual_count_ - 1].call : kRealCall;
    return call == kRealCall ? kNoVirtualCall : virtual_frames_[call].base - 1;
  }
  // Closes the running call's frames, which must be virtual, and whose values must have been
  // popped. False as for CloseFrames().
  bool CloseVirtualCall() {
    virtual_count_ = virtual_frames_[virtual_count_ - 1].call;
    if (virtual_count_ == 0) return FollowTopFrame();
    const VirtualFrame& innermost = virtual_frames_[virtual_count_ - 1];
    floor_ = slots_.data() + innermost.base + innermost.named_count;
    locals_ = slots_.data() + (innermost.call == kRealCall ? stack_.SearchBase()
                                                           : virtual_frames_[innermost.call].base);
    return true;  // Virtual frames lie above the slots of the call that was running at Mirror().
  }
  bool IsInnermostFrameVirtualBlock() const {
    return virtual_count_ > 0 && virtual_frames_[virtual_count_ - 1].call != virtual_count_ - 1;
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
  void UnpackElements(Slot* first);
  ValuePtr MakeObject(const Slot& slot);
  [[gnu::noinline]] void PushVirtualFrames();

  static constexpr uint32_t kRealCall = UINT32_MAX;
  struct VirtualFrame {
    InternedName name;
    uint32_t base = 0;
    uint32_t named_count = 0;
    // The index of the first frame of the call that this frame belongs to, or kRealCall. A frame
    // that is its own call's first one was pushed by a call from the frame below.
    uint32_t call = kRealCall;
  };
  static constexpr uint32_t kMaxVirtualFrames = 64;

  Slot* top_ = nullptr;
  Slot* floor_ = nullptr;
  Slot* locals_ = nullptr;
  Slot* limit_ = nullptr;
  uint32_t mirrored_base_ = 0;  // The slots of calls that began below this are stale.
  uint32_t virtual_count_ = 0;
  std::array<VirtualFrame, kMaxVirtualFrames> virtual_frames_;
  std::vector<Slot> slots_;
  RTMValueContext& context_;
  RTMStack& stack_;
};

}  // namespace pimora
