// A context's value stack: variables, arguments, temporaries and return addresses in one list,
// divided into namespace frames. Every call and every block pushes a frame.
//
//   | ... caller's temporaries | return address | variables | temporaries | variables | temp...
//     caller's frame (call boundary)            ^ function's frame        ^ a block's frame
//
// A name is searched in the frames of the current call: those above the nearest call boundary.
// Frames are flat records, and a variable's name sits in a parallel list at the variable's own
// position, so entering a frame and declaring a variable allocate nothing.
//
// Scripts can reach the stack as a value, so a slot may turn out to be empty.
#pragma once

#include <cassert>

#include "script/object/name_table.h"
#include "script/object/values/array.h"
#include "script/object/values/machine_table.h"

namespace pimora {

struct RTMNamespaceFrame {
  static constexpr uint32_t kCallBoundary = 1U << 0;  // A call made from this frame is running.
  static constexpr uint32_t kCatches = 1U << 1;       // catch_address is armed.

  InternedName name;
  uint32_t flags = 0;
  uint32_t base = 0;         // The value count when the frame was pushed.
  uint32_t named_count = 0;  // Values above base + named_count are temporaries.
  uint32_t catch_address = 0;

  // The search range while this frame is innermost: its frame count, and its lowest frame's base.
  // They depend only on the flags of the frames below, which cannot change meanwhile.
  uint32_t search_range = 0;
  uint32_t search_base = 0;
};

class RTMStack final : public RTMMachineTable<RTMArray> {
  ZAM_CLASS(RTMStack, RTMArray);

  static constexpr std::u16string_view kTypeName = u"Stack";
  static constexpr int32_t kNotFound = -1;

  // The machine turns runaway recursion into an exception here, long before memory runs out.
  static constexpr size_t kMaxFrames = 400'000;
  static constexpr size_t kMaxValues = 4'000'000;

  RTMStack() : frames_(kFirstFrameRoom), top_frame_(frames_.data()) {}

  // ---- Values.

  void PushObject(ValuePtr value) { Elements().Push(std::move(value)); }

  // Both stop at the innermost frame's base, and give null there.
  ValuePtr PopObject() { return HasFrameValue() ? Elements().Pop() : nullptr; }
  RTMObject* TopObject() const { return HasFrameValue() ? Elements().back() : nullptr; }

  // How many values lie above the innermost frame's variables.
  size_t TemporaryCount() const {
    const size_t variables_end = size_t{TopFrame().base} + TopFrame().named_count;
    return Elements().size() > variables_end ? Elements().size() - variables_end : 0;
  }

  // Exchanges two temporaries, counted from the top. False when either is not one.
  bool SwapTop(uint32_t first, uint32_t second);
  // Ends the innermost frame's temporaries, from the top down.
  ZAMError ClearTemporaries(RTMValueContext& context);
  // Deletes every value and every frame.
  void RemoveAll();

  // ---- Frames.

  size_t FrameCount() const { return static_cast<size_t>(top_frame_ - frames_.data()); }
  // Outermost first.
  const RTMNamespaceFrame& FrameAt(size_t index) const { return frames_[index + 1]; }
  // Without frames this is a stand-in with base 0, whose flags mean nothing.
  RTMNamespaceFrame& TopFrame() { return *top_frame_; }
  const RTMNamespaceFrame& TopFrame() const { return *top_frame_; }

  void PushNamespace(InternedName name) { PushFrame(name, Elements().size()); }

  // Releases the innermost frame's values from the top down, and removes the frame.
  ZAMError PopNamespace(RTMValueContext& context, InternedName* name = nullptr);

  // Pushing and popping keep the search range current; this rebuilds it from the flags.
  void UpdateSearchRange();
  uint32_t SearchRange() const { return TopFrame().search_range; }
  // The position of the current call's first variable, from which byte code counts the others.
  uint32_t SearchBase() const { return TopFrame().search_base; }

  // ---- Variables.

  // Pushes a variable of the innermost frame. Temporaries below it become unnamed variables.
  ZAMError AddVariable(InternedName name, ValuePtr value) {
    if (FrameCount() == 0) return u"スタック上に名前空間が存在しません。";
    PushObject(std::move(value));
    NameTopValue(name);
    return zamErrSuccess;
  }

  // Makes the top value, which must lie in the innermost frame, a variable where it is.
  void NameTopValue(InternedName name) { NamePosition(Elements().size() - 1, name); }

  // The position of the innermost variable of this name in the current call, or kNotFound.
  int32_t FindVariable(InternedName name) const;
  // The current call's first variable if it is named "this", else null.
  RTMObject* FindThis() const;
  // No name if the current call's first frame has no variable.
  InternedName FirstVariableName() const {
    if (SearchRange() == 0) return {};
    const RTMNamespaceFrame& first = *(top_frame_ + 1 - SearchRange());
    return first.named_count > 0 ? names_[first.base] : InternedName();
  }

  // ---- Frames alone, for an interpreter that holds the topmost values back and ends them itself.

  void PushFrame(InternedName name, size_t base) {
    if (top_frame_ == &frames_.back()) [[unlikely]]
      MakeRoomForFrames();
    RTMNamespaceFrame& frame = top_frame_[1];
    frame = {.name = name, .base = static_cast<uint32_t>(base)};
    SetSearchRange(frame, *top_frame_);
    top_frame_ = &frame;
  }

  void DropFrames(size_t count) { top_frame_ -= count; }

  // Makes this the position of the innermost frame's last variable.
  void NamePosition(size_t position, InternedName name) {
    RTMNamespaceFrame& frame = TopFrame();
    NamePosition(frame.base, frame.named_count, position, name);
  }

  // Gives each position below `count` room for a name, so that NameNextPosition() need not look.
  void ReserveNames(size_t count) {
    if (count > names_.size()) [[unlikely]]
      names_.resize(count);
  }

  // NamePosition() where the position is the frame's next one, which ReserveNames() has given room
  // for its name. False, having changed nothing, where it is not the next one.
  bool NameNextPosition(uint32_t base, uint32_t& named_count, size_t position, InternedName name) {
    assert(position < names_.size() && "the names have room for every position that is named");
    if (position != size_t{base} + named_count) return false;
    names_[position] = name;
    ++named_count;
    return true;
  }

  // The same for a frame that is still to be pushed, whose base and named count are given.
  void NamePosition(uint32_t base, uint32_t& named_count, size_t position, InternedName name) {
    if (position >= names_.size()) [[unlikely]]
      MakeRoomForNames(position);
    for (size_t unnamed = size_t{base} + named_count; unnamed < position; ++unnamed) {
      names_[unnamed] = InternedName();
    }
    names_[position] = name;
    named_count = static_cast<uint32_t>(position + 1 - base);
  }

  // Makes the innermost frame's first `count` values its variables, named name_of(0) and on. The
  // frame must have none yet.
  template <typename NameOf>
  void NameFirstPositions(size_t count, NameOf name_of) {
    RTMNamespaceFrame& frame = TopFrame();
    NamePositions(frame.base, count, name_of);
    frame.named_count = static_cast<uint32_t>(count);
  }

  // Names `count` positions from `first` on, for a frame that is still to be pushed.
  template <typename NameOf>
  void NamePositions(size_t first, size_t count, NameOf name_of) {
    const size_t end = first + count;
    if (end > names_.size()) [[unlikely]]
      MakeRoomForNames(end - 1);
    InternedName* const names = names_.data() + first;
    for (size_t index = 0; index < count; ++index) names[index] = name_of(index);
  }

  // The name last given to the position, which is meaningful only for a variable.
  InternedName NameAt(size_t position) const {
    return position < names_.size() ? names_[position] : InternedName();
  }

  std::u16string_view GetTypeName() const override { return kTypeName; }

  ZAMError SizeOf(int64_t& size) override;

  ZAMError GetElementIndexByName(int32_t& element_index, std::u16string_view name) override;
  // A negative index counts from the top, any other from SearchBase().
  ZAMError CheckElementIndex(int32_t& element_index, int32_t index) override;

  const MethodTable* GetMethodTable() const override;

  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

 private:
  bool HasFrameValue() const { return Elements().size() > TopFrame().base; }

  static void SetSearchRange(RTMNamespaceFrame& frame, const RTMNamespaceFrame& below) {
    const bool starts_call =
        below.search_range == 0 || (below.flags & RTMNamespaceFrame::kCallBoundary) != 0;
    frame.search_range = starts_call ? 1 : below.search_range + 1;
    frame.search_base = starts_call ? frame.base : below.search_base;
  }

  template <typename Matches>
  int32_t FindVariableWhere(Matches matches) const;
  ZAMError LoadFrame(ZAMFileObject& file);
  // Out of line, so that pushing a frame stays small where handlers inline it.
  [[gnu::noinline]] void MakeRoomForFrames();
  [[gnu::noinline]] void MakeRoomForNames(size_t position) { names_.resize(2 * position + 1); }
  void RemoveFrames();

  static constexpr size_t kFirstFrameRoom = 64;

  // The stand-in, then the frames up to top_frame_. The rest is room for more.
  std::vector<RTMNamespaceFrame> frames_;
  RTMNamespaceFrame* top_frame_;
  std::vector<InternedName> names_;  // By position; meaningful for the frames' variables only.
};

}  // namespace pimora
