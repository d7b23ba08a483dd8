// The value stack as the fast loop sees it: one Slot for each position of the context's RTMStack.
//
//   slots    | . . . | variables of the call | temporaries |
//                    ^ locals_               ^ floor_      ^ top_
//   RTMStack | objects . . . . . . |           (none yet)
//
// The RTMStack holds the values up to some position, and the slots of the running call mirror those
// as borrowed objects. Everything above exists only in slots, until Materialize() makes the
// objects. Variable names are the RTMStack's own, and so are frames, but for virtual ones: the
// frames that the loop opens are records here, until Materialize() pushes them on the RTMStack and
// writes the names of their calls' parameters, so that a call or a block costs a few stores.
// Virtual frames always lie above every real one.
//
// A block that is entered with no temporaries above a virtual frame, and that declares nothing, as
// most passes through a loop do, costs less still: it is a quiet block, which that frame only
// counts. Its base is the frame's first free position, which cannot change while the block lies
// above it, so Materialize() pushes it just as the plain interpreter would have. A declaration in
// a quiet block makes it a virtual frame of its own first.
//
// A slot becomes an object only through Mirror(), SetObject(), PushObject() or Materialize()
// (never by copying a slot), so the stack knows a height above which no slot is an object, and a
// return from a call whose values all lie above it has nothing to release and need look at none of
// them.
//
// An elided Reference is not told when its referent ends. That is sound because between Mirror()
// and Materialize() values end only from the top down, and only if they end quietly, or else hand
// what they own on to a Reference that is an object, having made sure that no value ends. A slot
// may also lead to a cell of a packed Array: no handler makes an Array unpack while one does (only
// once a second thread has switched packing off, when no slot leads to a cell), so the cell stays
// until Materialize() makes its element an object.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <vector>

#include "script/object/value_context.h"
#include "script/vm/interpreter/fast/slot.h"

namespace pimora {

class ShadowStack;

// Held from the look at whether values end quietly until they have ended, in thread-safe mode and
// where another thread could make one of them an heir in between, which that thread does under the
// reference lock: the look is made again under it, and that thread sees the look and the pop whole
// or not at all. One test where nothing designates a value.
class QuietEndLock {
 public:
  explicit QuietEndLock(bool designates) : held_(designates && IsThreadSafeMode()) {
    if (held_) [[unlikely]]
      EnterReferenceLock();
  }
  // Where the values were not looked at so: whether one from `first` up designates a value.
  template <typename Position>
  QuietEndLock(const ShadowStack& stack, Position first);
  QuietEndLock(const QuietEndLock&) = delete;
  QuietEndLock& operator=(const QuietEndLock&) = delete;
  ~QuietEndLock() {
    if (held_) [[unlikely]]
      LeaveReferenceLock();
  }

  // Whether the look has to be made again.
  bool IsHeld() const { return held_; }

 private:
  const bool held_;
};

class ShadowStack {
 public:
  // `globals` are the objects of the global variables, which some operands read.
  ShadowStack(RTMValueContext& context, const ValueList& globals)
      : context_(context), stack_(context.GetStack()), globals_(globals) {}

  // Takes up the RTMStack as it is. False if byte code has popped the frame's own variables.
  bool Mirror();
  // Leaves the RTMStack exactly as the plain interpreter would have it. The slots stay valid.
  void Materialize();
  // Makes objects of the elided References among a call's parameters whose bits the mask sets, as
  // Materialize() would, and leaves the frames virtual. Where a slot below would come to refer to
  // one of their referents once made, it materialises everything instead, so that every referent
  // keeps its referrers in the plain interpreter's order.
  void MakeParametersReal(Slot* parameters, uint32_t mask);
  // The same for a declared Reference that is a place, and first for every slot below it that
  // elides a Reference to its referent.
  void MakeVariableReal(Slot& variable);
  // Whether a slot from the first that the RTMStack lacks, or from `first` where that is given,
  // up to `end` would refer to the object. A Reference linked to the object now would, once those
  // are made, follow them in its referrer list where the plain Interpreter has it ahead.
  bool ElidesReferenceTo(const RTMObject* object, const Slot* end,
                         const Slot* first = nullptr) const;

  // ---- Values.

  bool HasTemporaries(ptrdiff_t count) const { return floor_ + count <= top_; }
  bool HasRoom() const { return top_ < limit_; }
  // The object of a global variable, or null beyond the last.
  RTMObject* Global(size_t position) const { return globals_.At(position); }
  // Depth 0 is the top.
  Slot& Top(ptrdiff_t depth = 0) const { return top_[-1 - depth]; }
  // Needs room, or a Pop before it.
  Slot& Push() {
    assert(top_ < limit_ && "a push needs room");
    return *top_++;
  }
  // The slot comes to own the value. Slots become objects only by these two, Mirror() and
  // Materialize().
  void SetObject(Slot& slot, ValuePtr value) {
    // A call binds its last parameter one slot above the top, before it pushes.
    assert(&slot >= slots_.data() && &slot < limit_ &&
           "only a slot of the stack becomes an object");
    slot.SetObject(std::move(value));
    objects_end_ = std::max(objects_end_, &slot + 1);
  }
  void PushObject(ValuePtr value) { SetObject(Push(), std::move(value)); }
  // Whether no value from the position up is an object, by the height of objects alone, which costs
  // one comparison: false means that one may be. FindsNoObjectFrom() looks at each value instead.
  bool HoldsNoObjectFrom(size_t position) const { return objects_end_ <= slots_.data() + position; }
  // No value from the position up is an object, as a look at each has shown.
  void NoteNoObjectFrom(size_t position) {
    objects_end_ = std::min(objects_end_, slots_.data() + position);
  }

  // The value must end quietly.
  void Pop() {
    assert(Top().EndsQuietly() && "a popped value ends quietly");
    End(*--top_);
  }
  // Whether the topmost `count` values all end quietly.
  [[gnu::always_inline]] bool TopEndsQuietly(ptrdiff_t count) const {
    for (ptrdiff_t depth = 0; depth < count; ++depth) {
      if (!Top(depth).EndsQuietly()) return false;
    }
    return true;
  }
  // A first look of the same kind (Slot::LooksQuiet()).
  [[gnu::always_inline]] bool TopLooksQuiet(ptrdiff_t count, bool& designates) const {
    for (ptrdiff_t depth = 0; depth < count; ++depth) {
      if (!Top(depth).LooksQuiet(designates)) return false;
    }
    return true;
  }
  // Whether everything from the position up, but for the topmost `kept` values and `spared`,
  // ends quietly, and whether any of it is an object that popping would have to release. Given
  // `designates`, only a first look (Slot::LooksQuiet()), which tells whether one designates a
  // value.
  [[gnu::always_inline]] bool EndsQuietlyFrom(size_t position, ptrdiff_t kept, bool& holds_objects,
                                              const Slot* spared = nullptr,
                                              bool* designates = nullptr) const {
    holds_objects = false;
    for (const Slot* slot = slots_.data() + position; slot < top_ - kept; ++slot) {
      if (slot->kind != Slot::Kind::kObject) continue;
      const bool is_quiet = designates ? slot->LooksQuiet(*designates) : slot->EndsQuietly();
      if (!is_quiet && slot != spared) return false;
      holds_objects = true;
    }
    return true;
  }
  // Pops that many temporaries if all of them end quietly, and otherwise none.
  [[gnu::always_inline]] bool TryPop(ptrdiff_t count) {
    bool designates = false;
    if (!TopLooksQuiet(count, designates)) return false;
    if (designates && IsThreadSafeMode()) [[unlikely]]
      return TryPopUnderLock(count);
    for (ptrdiff_t depth = 0; depth < count; ++depth) Pop();
    return true;
  }
  [[gnu::noinline]] bool TryPopUnderLock(ptrdiff_t count);

  // Whether a value from `first` up may stop ending quietly through another thread: a Reference
  // that designates a value, which becomes its heir when that thread ends the value's owner. Only
  // worth asking in thread-safe mode, and only where the height of objects lets one be there.
  bool MayInheritFrom(const Slot* first) const {
    return IsThreadSafeMode() && objects_end_ > first && FindsDesignatingReferenceFrom(first);
  }
  bool MayInheritFrom(size_t position) const { return MayInheritFrom(slots_.data() + position); }

  // Pops that many temporaries, none of which is an object.
  void Drop(ptrdiff_t count) {
    assert(FindsNoObjectFrom(top_ - count) && "dropped values are no objects");
    top_ -= count;
  }

  // Pops everything from the position up if each of those values ends quietly, and otherwise none.
  [[gnu::always_inline]] bool TryPopFrom(size_t position) {
    bool holds_objects = false;
    bool designates = false;
    if (!EndsQuietlyFrom(position, 0, holds_objects, nullptr, &designates)) return false;
    if (designates && IsThreadSafeMode()) [[unlikely]]
      return TryPopFromUnderLock(position);
    if (holds_objects) {
      PopTo(position);
    } else {
      DropTo(position);
    }
    return true;
  }

  [[gnu::noinline]] bool TryPopFromUnderLock(size_t position);

  // The same where some of the values may be instances, which it takes longer to look at.
  [[gnu::noinline]] bool TryPopVariablesFrom(size_t position);

  // Pops everything from the position up, none of which may be an object.
  void DropTo(size_t position) {
    Slot* const first = slots_.data() + position;
    assert(FindsNoObjectFrom(first) && "dropped values are no objects");
    if (first < top_) top_ = first;
  }

  // Pops everything from the position up. Each of those values must end quietly.
  void PopTo(size_t position) {
    Slot* const first = slots_.data() + position;
    assert(FindsQuietEndsFrom(first) && "popped values end quietly");
    for (Slot* slot = top_; slot > first;) {
      --slot;
      if (slot->kind == Slot::Kind::kObject) [[unlikely]] {
        top_ = slot;
        Release(*slot);
      }
    }
    top_ = first;
    objects_end_ = std::min(objects_end_, top_);
  }

  // Pops the topmost value, which need not end quietly: the step has made sure that its end only
  // hands what it owns on to a Reference that no slot elides, and so ends nothing that a slot leads
  // to and runs no code.
  void PopOwner() {
    End(*--top_);
    objects_end_ = std::min(objects_end_, top_);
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

  // Whether the variable `index` of the running call lies below the floor: those below the current
  // one are variables now, and those below another floor outlive the frames above it.
  bool IsLocalBelow(uint32_t index, const Slot* floor) const { return locals_ + index < floor; }
  bool HasLocal(uint32_t index) const { return IsLocalBelow(index, floor_); }
  // Needs HasLocal(): for a caller that has asked already, and so need not check a pointer.
  Slot& LocalAt(uint32_t index) const { return locals_[index]; }
  // Null for a position that holds no variable of the running call, and only then, as the compiler
  // is told, so that a caller's test for null is the test of the position.
  Slot* Local(uint32_t index) const {
    if (!HasLocal(index)) return nullptr;
    Slot* const local = &LocalAt(index);
    if (!local) __builtin_unreachable();
    return local;
  }
  size_t Height() const { return PositionOf(top_); }
  // Where the running call's variables begin.
  size_t LocalsPosition() const { return PositionOf(locals_); }
  size_t PositionOf(const Slot* slot) const { return static_cast<size_t>(slot - slots_.data()); }
  Slot& At(size_t position) { return slots_[position]; }

  // Makes the top value a variable of the innermost frame.
  void NameTop(InternedName name) {
    if (IsInQuietBlock()) [[unlikely]]
      UnfoldQuietBlock();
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
      if (frame.quiet_above > 0) [[unlikely]]
        return false;  // NameTop() makes the block a frame.
      is_named = stack_.NameNextPosition(frame.base, frame.named_count, position, name);
    } else {
      RTMNamespaceFrame& frame = stack_.TopFrame();
      is_named = stack_.NameNextPosition(frame.base, frame.named_count, position, name);
    }
    if (is_named) floor_ = top_;
    return is_named;
  }
  // Whether the running call is a method's, whose first variable is `this`.
  bool HasThis() const { return FirstVariableIs(this_name_); }
  // Whether the running call's first variable has this name.
  bool FirstVariableIs(InternedName name) const {
    const uint32_t call = virtual_count_ > 0 ? virtual_frames_[virtual_count_ - 1].call : kRealCall;
    if (call == kRealCall) return stack_.FirstVariableName() == name;
    const VirtualFrame& first = virtual_frames_[call];
    if (virtual_calls_[call].parameter_count > 0)
      return virtual_calls_[call].parameter_names[0] == name;
    return first.named_count > 0 && stack_.NameAt(first.base) == name;
  }

  // ---- Frames.

  // The real frames only: what a handler changes there needs RealizeFrames() first.
  RTMStack& Frames() const { return stack_; }
  // Quiet blocks are left out: there are none while the real frames leave little room (see
  // FollowRealFrames()).
  bool HasRoomForFrame() const {
    return stack_.FrameCount() + virtual_count_ < RTMStack::kMaxFrames;
  }
  // Whether the innermost frame, real or virtual, holds at least `count` values, its variables
  // included; HasTemporaries() counts only those above them.
  bool HasValuesInFrame(ptrdiff_t count) const { return FrameBase() + count <= Height(); }
  size_t FrameBase() const {
    return virtual_count_ > 0 ? virtual_frames_[virtual_count_ - 1].innermost_base
                              : size_t{stack_.TopFrame().base};
  }
  // Whether a frame can be pushed whose names are searched.
  bool HasSearchRange() const { return virtual_count_ > 0 || stack_.SearchRange() != 0; }

  // The values from `first` up are the new frame's variables, and are still to be named. There must
  // be no virtual frame, and so no quiet block.
  void OpenFrame(InternedName name, Slot* first) {
    assert(virtual_count_ == 0 && floor_ <= first && first <= top_ &&
           "a real frame opens on temporaries, above no virtual frame");
    stack_.PushFrame(name, PositionOf(first));
    locals_ = slots_.data() + stack_.SearchBase();
    floor_ = top_;
    FollowRealFrames();
  }
  void OpenFrame(InternedName name) { OpenFrame(name, top_); }

  // Closes `count` real frames and every virtual frame above them, whose values must have been
  // popped. False if the frame that is now innermost needs Materialize() and Mirror() before it
  // can be used.
  bool CloseFrames(size_t count) {
    assert(count <= stack_.FrameCount() &&
           Height() <= stack_.FrameAt(stack_.FrameCount() - count).base &&
           "closed frames hold no values");
    virtual_count_ = 0;
    stack_.DropFrames(count);
    return FollowTopFrame();
  }

  // Virtual frames are kept here instead of in the RTMStack. A frame must be real where there would
  // be too many virtual ones or there is no frame to search: then HasRoomForVirtualFrame() is
  // false, and so is what OpenVirtualFrame() returns. That is all a call needs to ask about frames.
  bool HasRoomForVirtualFrame() const { return virtual_count_ < virtual_limit_; }
  bool OpenVirtualFrame(InternedName name) {
    if (virtual_count_ >= virtual_limit_) return false;
    // Field by field: a whole record built first would be written out and read back in one piece,
    // which stalls on the narrower writes.
    VirtualFrame& frame = virtual_frames_[virtual_count_];
    frame.call = virtual_count_ > 0 ? virtual_frames_[virtual_count_ - 1].call : kRealCall;
    frame.name = name;
    frame.base = static_cast<uint32_t>(Height());
    frame.named_count = 0;
    frame.quiet_above = 0;
    frame.innermost_base = frame.base;
    ++virtual_count_;
    floor_ = top_;
    return true;
  }
  // A block on a virtual frame that has no temporaries, which is a quiet one until it declares
  // something. False, having changed nothing, otherwise.
  [[gnu::always_inline]] bool OpenQuietBlock() {
    if (virtual_count_ == 0 || top_ != floor_) return false;
    VirtualFrame& innermost = virtual_frames_[virtual_count_ - 1];
    if (innermost.quiet_above >= quiet_limit_) return false;
    ++innermost.quiet_above;
    innermost.innermost_base = innermost.base + innermost.named_count;
    return true;
  }
  // Whether the innermost block is a quiet one.
  bool IsInQuietBlock() const {
    return virtual_count_ > 0 && virtual_frames_[virtual_count_ - 1].quiet_above > 0;
  }
  // Whether it is a quiet one that holds no values, which closing leaves as it found it, and so
  // reopening too.
  bool IsInEmptyQuietBlock() const { return IsInQuietBlock() && top_ == floor_; }
  void CloseQuietBlock() {
    assert(IsInEmptyQuietBlock() && "a closed quiet block holds no values");
    LeaveQuietBlock(virtual_frames_[virtual_count_ - 1]);
  }
  // The frame of a call, whose first `count` values, from `first` on, are its parameters, named
  // `names[0]` and on. The names are written only when the frame becomes real: until then nothing
  // reads them but FirstVariableIs(). They must stay as long as the loop.
  // Needs HasRoomForVirtualFrame().
  void OpenVirtualCall(InternedName name, Slot* first, uint32_t count, const InternedName* names) {
    assert(HasRoomForVirtualFrame() && "a virtual call needs room for its frame");
    assert(first > floor_ && first[-1].kind == Slot::Kind::kReturnAddress &&
           first + count == top_ &&
           "a virtual call's parameters are the topmost values, above its return address");
    const auto base = static_cast<uint32_t>(PositionOf(first));
    // Field by field, as in OpenVirtualFrame().
    VirtualFrame& frame = virtual_frames_[virtual_count_];
    frame.name = name;
    frame.base = base;
    frame.named_count = count;
    frame.call = virtual_count_;
    frame.quiet_above = 0;
    frame.innermost_base = base;
    VirtualCall& call = virtual_calls_[virtual_count_];
    call.parameter_names = names;
    call.parameter_count = count;
    call.caller_floor = floor_;
    call.caller_locals = locals_;
    ++virtual_count_;
    locals_ = first;
    floor_ = top_;
  }
  // Whether any frame, of a call or a block, is virtual.
  bool HasVirtualFrame() const { return virtual_count_ > 0; }
  // The innermost block must be a virtual one (IsInVirtualBlock()), and its values popped. The
  // variables of the running call stay where they are.
  void CloseEmptyVirtualBlock() {
    assert(IsInVirtualBlock() && Height() <= virtual_frames_[virtual_count_ - 1].base &&
           "a closed virtual frame is a block's, and holds no values");
    if (--virtual_count_ > 0) {
      const VirtualFrame& innermost = virtual_frames_[virtual_count_ - 1];
      floor_ = slots_.data() + innermost.base + innermost.named_count;
    } else {
      const RTMNamespaceFrame& frame = stack_.TopFrame();
      floor_ = slots_.data() + frame.base + frame.named_count;
    }
  }
  // What VirtualReturnPosition() gives where the running call's frames are real, as the record of a
  // virtual frame says with kRealCall: its return address is an object of the RTMStack's.
  static constexpr size_t kNoVirtualReturn = SIZE_MAX;
  // The position of the running call's return address if the call's frames are virtual.
  size_t VirtualReturnPosition() const {
    const uint32_t call = virtual_count_ > 0 ? virtual_frames_[virtual_count_ - 1].call : kRealCall;
    return call == kRealCall ? kNoVirtualReturn : virtual_frames_[call].base - 1;
  }
  // Closes the running call's frames, which must be virtual, and whose values must have been
  // popped. False as for CloseFrames().
  bool CloseVirtualCall() {
    assert(virtual_count_ > 0 && virtual_frames_[virtual_count_ - 1].call != kRealCall &&
           Height() <= virtual_frames_[virtual_frames_[virtual_count_ - 1].call].base &&
           "a closed virtual call is virtual, and its frames hold no values");
    const uint32_t call = virtual_frames_[virtual_count_ - 1].call;
    virtual_count_ = call;
    if (virtual_count_ == 0) return FollowTopFrame();
    floor_ = virtual_calls_[call].caller_floor;
    locals_ = virtual_calls_[call].caller_locals;
    return true;  // Virtual frames lie above the slots of the call that was running at Mirror().
  }
  // Whether the innermost block is a virtual frame that a block of the running call opened, with no
  // quiet block above it, whatever it holds.
  bool IsInVirtualBlock() const {
    if (virtual_count_ == 0) return false;
    const VirtualFrame& innermost = virtual_frames_[virtual_count_ - 1];
    return innermost.quiet_above == 0 && innermost.call != virtual_count_ - 1;
  }
  // The same where that frame lies on another virtual one, whose record gives the floor that
  // closing it leaves: the loop closes and reopens only such a block by itself.
  bool IsInNestedVirtualBlock() const { return virtual_count_ >= 2 && IsInVirtualBlock(); }
  // The same where none of the block's values is an object either: then closing it and opening it
  // again as EnterDeclaring() would leave it as it was but for its values.
  bool IsInNestedBlockOfSlots() const {
    if (!IsInNestedVirtualBlock()) return false;
    const Slot* const first = slots_.data() + virtual_frames_[virtual_count_ - 1].base;
    if (objects_end_ <= first) [[likely]]
      return true;
    return FindsNoObjectFrom(first);
  }
  // The floor that closing the innermost frame leaves, below which lie the variables of the running
  // call that outlive it. The innermost frame must be as IsInNestedBlockOfSlots() finds it.
  const Slot* FloorBelowInnermostFrame() const {
    assert(IsInNestedBlockOfSlots() && "the innermost frame is a nested block of slots");
    const VirtualFrame& outer = virtual_frames_[virtual_count_ - 2];
    return slots_.data() + outer.base + outer.named_count;
  }
  // Drops the values of the innermost block, as IsInNestedBlockOfSlots() finds it, and closes it.
  void DropNestedBlock() {
    assert(IsInNestedBlockOfSlots() && "the innermost frame is a nested block of slots");
    DropTo(virtual_frames_[virtual_count_ - 1].base);
    CloseEmptyVirtualBlock();
  }
  // Closes the innermost block where that only drops its values: an empty quiet block, or a nested
  // block of slots, as a pass through a loop mostly leaves by its end. False, having changed
  // nothing, otherwise.
  [[gnu::always_inline]] bool TryDropBlock() {
    if (virtual_count_ == 0) return false;
    VirtualFrame& innermost = virtual_frames_[virtual_count_ - 1];
    if (innermost.quiet_above > 0) [[likely]] {
      if (top_ != floor_) return false;
      LeaveQuietBlock(innermost);
      return true;
    }
    if (virtual_count_ < 2 || innermost.call == virtual_count_ - 1) return false;
    Slot* const first = slots_.data() + innermost.base;
    if (!FindsNoObjectFrom(first)) return false;
    top_ = std::min(top_, first);
    --virtual_count_;
    const VirtualFrame& outer = virtual_frames_[virtual_count_ - 1];
    floor_ = slots_.data() + outer.base + outer.named_count;
    return true;
  }
  // Closes the innermost frame, as IsInNestedBlockOfSlots() finds it, and opens one under that
  // name in its place, as OpenVirtualFrame() would. The frame's values begin at its base, so the
  // new one's base is the same, and so is the call that it belongs to, the one of the frame below.
  void ReopenVirtualBlock(InternedName name) {
    assert(IsInNestedBlockOfSlots() && "the innermost frame is a nested block of slots");
    VirtualFrame& innermost = virtual_frames_[virtual_count_ - 1];
    top_ = floor_ = slots_.data() + innermost.base;
    innermost.name = name;
    innermost.named_count = 0;
  }

  // Pushes the virtual frames on the RTMStack, as the plain interpreter would have them.
  void RealizeFrames() {
    if (virtual_count_ > 0) [[unlikely]]
      PushVirtualFrames();
  }

  // ---- Rules.

  // The first rule of this file that the stack breaks, or null. Between two steps every rule holds;
  // a step that leaves the loop may have left the innermost frame for Mirror() to find again, and
  // then only those rules hold that Materialize() and the plain interpreter rely on. Reads nothing
  // but the records and, of the slots, the topmost few, or those that Materialize() would make
  // objects of where the loop leaves, so it may run after every step; it changes nothing.
  const char* FindBrokenRule(bool is_leaving) const;
  // Ends the process, telling the rule, where one is broken. Called by the loop in debug and
  // sanitizer builds only.
  void CheckRules(bool is_leaving) const;

 private:
  // Whether no slot from `first` to the top is an object, as a look at each shows: a loop, where
  // HoldsNoObjectFrom() is one comparison that may answer no.
  bool FindsNoObjectFrom(const Slot* first) const {
    for (const Slot* slot = first; slot < top_; ++slot) {
      if (slot->kind == Slot::Kind::kObject) return false;
    }
    return true;
  }
  [[gnu::noinline]] bool FindsDesignatingReferenceFrom(const Slot* first) const;
  // Whether the slot would be a Reference to the object once made.
  static bool ElidesReferenceTo(const Slot& slot, const RTMObject* object);
  // Whether each slot from `first` to the top ends quietly as a variable does, which lets
  // instances through where EndsQuietlyFrom(), for temporaries, does not.
  bool FindsQuietEndsFrom(const Slot* first) const {
    for (const Slot* slot = first; slot < top_; ++slot) {
      if (!slot->EndsQuietlyAsVariable()) return false;
    }
    return true;
  }
  const char* FindBrokenHeight(bool is_leaving) const;
  const char* FindBrokenFrame(bool is_leaving) const;
  const char* FindBrokenSlot(bool is_leaving) const;
  size_t FirstMirroredPosition() const { return std::max(mirrored_base_, 1U) - 1; }

  bool FollowTopFrame() {
    const RTMNamespaceFrame& frame = stack_.TopFrame();
    locals_ = slots_.data() + frame.search_base;
    floor_ = slots_.data() + frame.base + frame.named_count;
    FollowRealFrames();
    return floor_ <= top_ && frame.search_base >= mirrored_base_;
  }

  // The real frames change only while there is no virtual one, so the room that they leave for
  // virtual frames is known from then on. None without a frame to search. Quiet blocks are had
  // only where the real frames leave room for as many as there could be, so that they need not
  // be counted against that room.
  void FollowRealFrames() {
    const size_t real_room =
        RTMStack::kMaxFrames - std::min(stack_.FrameCount(), RTMStack::kMaxFrames);
    virtual_limit_ = stack_.SearchRange() == 0
                         ? 0
                         : static_cast<uint32_t>(std::min<size_t>(kMaxVirtualFrames, real_room));
    constexpr size_t kMostFrames = kMaxVirtualFrames * (kMaxQuietBlocks + 1);
    quiet_limit_ = virtual_limit_ > 0 && real_room > kMostFrames ? kMaxQuietBlocks : 0;
  }

  // A mirrored slot is popped only as the RTMStack's topmost value, which it holds.
  void Disown(Slot& slot) {
    assert((PositionOf(&slot) >= stack_.Elements().size() ||
            (PositionOf(&slot) + 1 == stack_.Elements().size() &&
             stack_.Elements().back() == slot.object)) &&
           "a popped mirrored slot is the RTMStack's top");
    if (PositionOf(&slot) < stack_.Elements().size()) {
      static_cast<void>(stack_.Elements().Pop().release());
    }
  }

  void Release(Slot& slot);
  void UnpackElements(Slot* first);
  ValuePtr MakeObject(const Slot& slot);
  [[gnu::noinline]] void PushVirtualFrames();
  [[gnu::noinline]] void UnfoldQuietBlock();

  static constexpr uint32_t kRealCall = UINT32_MAX;
  struct VirtualFrame {
    InternedName name;
    uint32_t base = 0;
    uint32_t named_count = 0;
    // The index of the first frame of the call that this frame belongs to, or kRealCall. A frame
    // that is its own call's first one was pushed by a call from the frame below.
    uint32_t call = kRealCall;
    // How many quiet blocks lie on this frame, each beginning where its variables end.
    uint32_t quiet_above = 0;
    // Where the values of the innermost of them begin while there are any, and else `base`.
    uint32_t innermost_base = 0;
  };
  static void LeaveQuietBlock(VirtualFrame& frame) {
    if (--frame.quiet_above == 0) frame.innermost_base = frame.base;
  }
  // What only the first frame of a call has, kept apart so that blocks' frames stay small.
  struct VirtualCall {
    // Of the parameters, which are still to be written.
    const InternedName* parameter_names = nullptr;
    uint32_t parameter_count = 0;
    // What the caller had, which its frames have kept since.
    Slot* caller_floor = nullptr;
    Slot* caller_locals = nullptr;
  };
  static constexpr uint32_t kMaxVirtualFrames = 64;
  static constexpr uint32_t kMaxQuietBlocks = 64;  // On each virtual frame.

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
  const ValueList& globals_;
  const InternedName this_name_{u"this"};
  // No slot from here up is an object. Only Mirror(), PopTo() and NoteNoObjectFrom() bring it
  // down.
  Slot* objects_end_ = nullptr;
  uint32_t virtual_limit_ = 0;                                // See FollowRealFrames().
  uint32_t quiet_limit_ = 0;                                  // The same.
  std::array<VirtualCall, kMaxVirtualFrames> virtual_calls_;  // By the index of the call's frame.
};

template <typename Position>
QuietEndLock::QuietEndLock(const ShadowStack& stack, Position first)
    : held_(stack.MayInheritFrom(first)) {
  if (held_) [[unlikely]]
    EnterReferenceLock();
}

}  // namespace pimora
