#include "script/object/values/stack.h"

#include <algorithm>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "script/object/dump_text.h"
#include "script/object/messages.h"
#include "script/object/method_table.h"
#include "script/object/runtime/save_scope.h"

namespace pimora {
namespace {

constexpr ZAMError kStackLoadFailed = u"スタックの読み込みに失敗しました。";

}  // namespace

// ---- Values and frames.

bool RTMStack::SwapTop(uint32_t first, uint32_t second) {
  if (FrameCount() == 0 || std::max(first, second) >= TemporaryCount()) return false;
  const size_t top = Elements().size() - 1;
  Elements().Swap(top - first, top - second);
  return true;
}

ZAMError RTMStack::ClearTemporaries(RTMValueContext& context) {
  if (FrameCount() == 0) return u"名前空間が存在しません。";
  while (TemporaryCount() > 0) context.ReleaseValue(Elements().Pop());
  return zamErrSuccess;
}

// The values are dropped by Clear(), not handed one by one to ReleaseValue(), so no context is
// needed.
void RTMStack::RemoveAll() {
  RemoveFrames();
  Elements().Clear();
}

ZAMError RTMStack::PopNamespace(RTMValueContext& context, InternedName* name) {
  if (FrameCount() == 0) return u"解放する名前空間が存在しません。";
  // Both are read before the frame is dropped, because TopFrame() means the frame below from then
  // on.
  const size_t base = TopFrame().base;
  if (name) *name = TopFrame().name;
  --top_frame_;
  while (Elements().size() > base) context.ReleaseValue(Elements().Pop());
  return zamErrSuccess;
}

void RTMStack::MakeRoomForFrames() {
  // resize() may move the records, so the top is kept as a count and turned back into a pointer
  // afterwards.
  const size_t count = FrameCount();
  frames_.resize(2 * frames_.size());
  top_frame_ = frames_.data() + count;
}

void RTMStack::RemoveFrames() {
  frames_.assign(kFirstFrameRoom, {});
  top_frame_ = frames_.data();
}

// Goes from the outermost frame inwards, since each range builds on the one below. With three
// frames and kCallBoundary on the first, the ranges become 1, 1 and 2.
void RTMStack::UpdateSearchRange() {
  for (size_t index = 1; index <= FrameCount(); ++index) {
    SetSearchRange(frames_[index], frames_[index - 1]);
  }
}

// ---- Variables.

template <typename Matches>
int32_t RTMStack::FindVariableWhere(Matches matches) const {
  // Innermost frame first, and within it the latest variable first, so a newer variable hides an
  // older one of the same name. A frame with base 5 and two variables is searched at 6, then 5.
  for (size_t depth = 0; depth < SearchRange(); ++depth) {
    const RTMNamespaceFrame& frame = frames_[FrameCount() - depth];
    for (size_t end = size_t{frame.base} + frame.named_count; end > frame.base; --end) {
      if (matches(names_[end - 1])) return static_cast<int32_t>(end - 1);
    }
  }
  return kNotFound;
}

int32_t RTMStack::FindVariable(InternedName name) const {
  return FindVariableWhere([name](InternedName candidate) { return candidate == name; });
}

RTMObject* RTMStack::FindThis() const {
  static const InternedName kThis(u"this");
  return FirstVariableName() == kThis ? Elements().At(SearchBase()) : nullptr;
}

ZAMError RTMStack::GetElementIndexByName(int32_t& element_index, std::u16string_view name) {
  if (FrameCount() == 0) return u"スタックに名前空間が存在しません。";
  element_index = FindVariableWhere(
      [name](InternedName candidate) { return candidate && candidate.View() == name; });
  return element_index != kNotFound ? zamErrSuccess : u"スタック上に変数が見つかりませんでした。";
}

// With a length of 10, index -1 gives 9; with a search base of 4, index 2 gives 6.
ZAMError RTMStack::CheckElementIndex(int32_t& element_index, int32_t index) {
  const int64_t origin = index < 0 ? int64_t{GetLength()} : int64_t{SearchBase()};
  element_index = static_cast<int32_t>(origin + index);
  return zamErrSuccess;
}

// ---- A stack has no size and no methods.

ZAMError RTMStack::SizeOf(int64_t& /*size*/) { return u"stack への不正な sizeof 演算子です。"; }

const MethodTable* RTMStack::GetMethodTable() const {
  static const MethodTable table(
      {}, {.unknown_name = kTableHasNoSuchFunction, .bad_index = kTableHasNoSuchFunction});
  return &table;
}

// ---- Persistence: the Array's payload, u32 frame count, and for each frame its flags, counted
// name, base, named count, catch address and table of variable names.

ZAMError RTMStack::Save(ZAMFileObject& file, RTMValueContext& context) {
  // The values go first because loading checks the frames against their number.
  RETURN_IF_ERROR(RTMArray::Save(file, context));

  BinaryWriter out(file);
  out.WriteU32(static_cast<uint32_t>(FrameCount()));
  for (const RTMNamespaceFrame& frame : std::span(frames_).subspan(1, FrameCount())) {
    out.WriteU32(frame.flags);
    out.WriteCountedWideText(frame.name.View());
    out.WriteU32(frame.base);
    out.WriteU32(frame.named_count);
    out.WriteU32(frame.catch_address);

    RTMStrTagArray variable_names;
    for (size_t offset = 0; offset < frame.named_count; ++offset) {
      variable_names.Add(names_[frame.base + offset]);
    }
    RETURN_IF_ERROR(variable_names.Write(file));
  }
  return out.Result(kObjectSaveFailed);
}

ZAMError RTMStack::Load(ZAMFileObject& file, RTMValueContext& context) {
  RETURN_IF_ERROR(RTMArray::Load(file, context));
  RemoveFrames();
  // One slot for each value, so that the names LoadFrame() copies in always have room.
  names_.assign(Elements().size(), InternedName());

  BinaryReader in(file);
  const uint32_t frame_count = in.ReadU32();
  if (in.Failed()) return kStackLoadFailed;
  for (uint32_t index = 0; index < frame_count; ++index) RETURN_IF_ERROR(LoadFrame(file));
  return zamErrSuccess;
}

ZAMError RTMStack::LoadFrame(ZAMFileObject& file) {
  BinaryReader in(file);
  RTMNamespaceFrame frame;
  frame.flags = in.ReadU32();
  const std::u16string name = in.ReadCountedWideText();
  frame.base = in.ReadU32();
  frame.named_count = in.ReadU32();
  frame.catch_address = in.ReadU32();

  const auto value_count = static_cast<uint32_t>(Elements().size());
  RTMStrTagArray variable_names;
  // Bases may not descend from frame to frame nor pass the last value, which also keeps the
  // subtraction below from wrapping.
  if (in.Failed() || frame.base < TopFrame().base || frame.base > value_count ||
      variable_names.Read(file).Failed() || variable_names.size() != frame.named_count) {
    return kStackLoadFailed;
  }

  // Byte code may have popped some of the frame's variables before the save.
  frame.named_count = std::min(frame.named_count, value_count - frame.base);
  // With 8 values, base 6 and three saved names, the count was cut to 2 and the third name is left
  // out.
  std::copy_n(variable_names.begin(), frame.named_count, names_.begin() + frame.base);
  frame.name = InternedName(name);
  SetSearchRange(frame, TopFrame());
  if (top_frame_ == &frames_.back()) MakeRoomForFrames();
  *++top_frame_ = frame;
  return zamErrSuccess;
}

ZAMError RTMStack::DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) {
  const SaveScope scope;
  DumpElementCount(out, Elements().size());

  size_t current = 0;
  for (size_t index = 0; index < Elements().size(); ++index) {
    // A loop, because empty frames share a base: with bases 0, 2 and 2, index 2 prints two
    // headings.
    while (current < FrameCount() && frames_[current + 1].base <= index) {
      ++current;
      DumpText(out, EWideString(u"名前空間 : ") + frames_[current].name.View() + u"\r\n");
    }
    const RTMNamespaceFrame& frame = frames_[current];
    const InternedName name =
        index - frame.base < frame.named_count ? names_[index] : InternedName();
    DumpVariable(out, level, index, name.View(), Elements()[index], context);
  }
  return zamErrSuccess;
}

}  // namespace pimora
