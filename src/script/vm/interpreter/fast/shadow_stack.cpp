#include "script/vm/interpreter/fast/shadow_stack.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <typeinfo>

#include "script/object/types/class_info.h"
#include "script/object/types/structure.h"

namespace pimora {
namespace {

constexpr size_t kLeastRoom = 64;

// The name of every frame that the loop opens for a block, as the plain interpreter reads it.
InternedName BlockName() {
  static const InternedName name(u"");
  return name;
}

}  // namespace

// Materialize() has left no virtual frame.
bool ShadowStack::Mirror() {
  assert(virtual_count_ == 0 && "the stack is taken up with no virtual frame");
  const ValueList& values = stack_.Elements();
  const RTMNamespaceFrame& frame = stack_.TopFrame();
  const size_t height = values.size();
  if (size_t{frame.base} + frame.named_count > height) return false;

  if (height + kLeastRoom > slots_.size()) slots_.resize(2 * (height + kLeastRoom));
  top_ = slots_.data() + height;
  limit_ = slots_.data() + std::min(slots_.size(), RTMStack::kMaxValues);
  // A declaration then names its position without looking for room.
  stack_.ReserveNames(PositionOf(limit_));

  // The running call's return address lies just below its base.
  mirrored_base_ = frame.search_base;
  for (size_t position = std::max(mirrored_base_, 1U) - 1; position < height; ++position) {
    slots_[position].kind = Slot::Kind::kObject;
    slots_[position].object = values[position];
  }
  objects_end_ = top_;
  return FollowTopFrame();
}

void ShadowStack::Materialize() {
  ValueList& values = stack_.Elements();
  assert(values.size() <= Height() && "the RTMStack holds no value that the slots have popped");
  for (Slot* slot = slots_.data() + values.size(); slot < top_; ++slot) {
    if (slot->kind == Slot::Kind::kPacked) [[unlikely]]
      UnpackElements(slot);
    if (slot->kind != Slot::Kind::kObject) slot->SetObject(MakeObject(*slot));
    values.Push(ValuePtr(slot->object));
  }
  objects_end_ = std::max(objects_end_, top_);
  RealizeFrames();
}

// Materialize() makes objects from the bottom up, and each new Reference becomes its referent's
// newest referrer, which the search for an heir takes first. So a parameter is made here, ahead of
// the slots below it, only where none of them is to refer to its referent too.
void ShadowStack::MakeParametersReal(Slot* parameters, uint32_t mask) {
  for (uint32_t bits = mask; bits != 0; bits &= bits - 1) {
    Slot& parameter = parameters[std::countr_zero(bits)];
    assert(parameter.kind == Slot::Kind::kPlace && parameter.object &&
           "a parameter made real elides a Reference to an object");
    if (ElidesReferenceTo(parameter.object, &parameter)) {
      Materialize();
      return;
    }
    SetObject(parameter, MakeObject(parameter));
  }
}

bool ShadowStack::TryMakeVariableReal(Slot& variable) {
  assert(variable.kind == Slot::Kind::kPlace && variable.is_variable &&
         "a declared Reference made real is a place");
  if (variable.object && ElidesReferenceTo(variable.object, &variable)) return false;
  SetObject(variable, MakeObject(variable));
  return true;
}

bool ShadowStack::ElidesReferenceTo(const RTMObject* object, const Slot* end) const {
  for (const Slot* slot = slots_.data() + stack_.Elements().size(); slot < end; ++slot) {
    const bool is_place = slot->kind == Slot::Kind::kPlace && slot->object == object;
    const bool is_link = slot->kind == Slot::Kind::kLink &&
                         slot->link->kind == Slot::Kind::kObject && slot->link->object == object;
    if (is_place || is_link) return true;
  }
  return false;
}

// The frames keep their bases and names, so they stay where they were below the values above them.
// A call made from a quiet block marks that block's frame.
void ShadowStack::PushVirtualFrames() {
  for (uint32_t index = 0; index < virtual_count_; ++index) {
    const VirtualFrame& frame = virtual_frames_[index];
    if (frame.call == index) stack_.TopFrame().flags |= RTMNamespaceFrame::kCallBoundary;
    if (frame.call == index && virtual_calls_[index].parameter_count > 0) {
      const InternedName* const names = virtual_calls_[index].parameter_names;
      // Only the parameters are still unnamed: declarations named their own positions.
      stack_.NamePositions(frame.base, virtual_calls_[index].parameter_count,
                           [names](size_t index) { return names[index]; });
    }
    stack_.PushFrame(frame.name, frame.base);
    stack_.TopFrame().named_count = frame.named_count;
    const size_t quiet_base = size_t{frame.base} + frame.named_count;
    for (uint32_t block = 0; block < frame.quiet_above; ++block) {
      stack_.PushFrame(BlockName(), quiet_base);
    }
  }
  virtual_count_ = 0;
  FollowRealFrames();
}

// The innermost quiet block becomes a virtual frame, or, where there is no room for one, every
// frame becomes real. It begins at the floor still, which a declaration has not yet raised.
void ShadowStack::UnfoldQuietBlock() {
  if (virtual_count_ >= virtual_limit_) {
    PushVirtualFrames();
    return;
  }
  VirtualFrame& below = virtual_frames_[virtual_count_ - 1];
  LeaveQuietBlock(below);
  const auto base = static_cast<uint32_t>(PositionOf(floor_));
  virtual_frames_[virtual_count_] = {
      .name = BlockName(), .base = base, .call = below.call, .innermost_base = base};
  ++virtual_count_;
}

// Each packed element that a slot designates becomes an object. Making the first one unpacks its
// Array and frees the cells, so every index is found before any element is made.
void ShadowStack::UnpackElements(Slot* first) {
  std::vector<std::pair<Slot*, size_t>> elements;
  for (Slot* slot = first; slot < top_; ++slot) {
    if (slot->kind != Slot::Kind::kPacked) continue;
    elements.emplace_back(slot, slot->packed.array->IndexOfPacked(*slot->packed.cell));
    assert(slot->packed.array->PackedCell(elements.back().second) == slot->packed.cell &&
           "a packed slot's cell is one of its Array's");
  }
  for (const auto& [slot, index] : elements) {
    slot->SetPlace(slot->packed.array->GetElement(static_cast<int32_t>(index)));
  }
}

// A link leads downwards, so its variable is an object by now.
ValuePtr ShadowStack::MakeObject(const Slot& slot) {
  switch (slot.kind) {
    case Slot::Kind::kInteger:
      return context_.NewInteger(slot.integer.value, slot.integer.mask);
    case Slot::Kind::kReal:
      return context_.NewReal(slot.real);
    case Slot::Kind::kReturnAddress:
      return context_.NewInteger(slot.return_point.address);
    default:
      std::unique_ptr<RTMReference> reference = context_.NewReference(
          slot.kind == Slot::Kind::kLink ? slot.link->object : slot.object, slot.window);
      reference->SetVariable(slot.is_variable);
      return reference;
  }
}

bool ShadowStack::FindsDesignatingReferenceFrom(const Slot* first) const {
  return std::any_of(first, static_cast<const Slot*>(top_), [](const Slot& slot) {
    if (slot.kind != Slot::Kind::kObject) return false;
    const auto* reference = As<RTMReference>(slot.object);
    return reference && reference->Referent();
  });
}

bool ShadowStack::TryPopUnderLock(ptrdiff_t count) {
  const QuietEndLock lock(true);
  if (!TopEndsQuietly(count)) return false;
  for (ptrdiff_t depth = 0; depth < count; ++depth) Pop();
  return true;
}

bool ShadowStack::TryPopFromUnderLock(size_t position) {
  const QuietEndLock lock(true);
  bool holds_objects = false;
  if (!EndsQuietlyFrom(position, 0, holds_objects)) return false;
  PopTo(position);
  return true;
}

bool ShadowStack::TryPopVariablesFrom(size_t position) {
  const QuietEndLock lock(*this, position);
  if (!FindsQuietEndsFrom(slots_.data() + position)) return false;
  PopTo(position);
  return true;
}

bool EndsAsQuietInstance(const RTMObject& object) {
  if (&typeid(object) != &typeid(RTMStructure)) return false;
  const RTMClassInfo* class_info = object.GetClassInfo();
  if (!class_info || !class_info->GetDestructors().empty()) return false;
  return std::ranges::all_of(static_cast<const RTMStructure&>(object).Elements(),
                             [](const RTMObject* member) {
                               return !member || (!member->HasReferrers() && IsScalar(member));
                             });
}

// Flattened, since temporary Strings end here all the time and most go straight back to their pool.
[[gnu::flatten]] void ShadowStack::Release(Slot& slot) {
  Disown(slot);
  context_.ReleaseValue(ValuePtr(slot.object));
}

}  // namespace pimora
