// Returns from script functions, with a value or without.
#include "script/object/runtime/locks.h"
#include "script/vm/interpreter/fast/elements.h"
#include "script/vm/interpreter/fast/handlers.h"

namespace pimora::steps {
namespace {

// Where a call returns to, and the position of that return address.
struct ReturnSite {
  Slot::ReturnPoint point{};
  size_t position = 0;
  bool holds_objects = false;  // Whether anything from the position up is an object.
  bool designates = false;     // Whether any of it designates a value (Slot::EndsQuietly()).
  bool is_virtual = false;     // Whether the call's frames are.
};

// False if the return ends a run, or has values to release that the plain interpreter must see,
// but for `spared`, which the caller releases itself. kVirtual says whether the call's frames are
// virtual; then `position` is VirtualReturnPosition(). Given `designates`, a first look only
// (ShadowStack::EndsQuietlyFrom()).
template <bool kVirtual>
[[gnu::always_inline]] inline bool FindReturnPoint(ShadowStack& stack, int result_count,
                                                   size_t position, ReturnSite& site,
                                                   const Slot* spared = nullptr,
                                                   bool* designates = nullptr) {
  if constexpr (kVirtual) {
    site.position = position;
    const Slot& slot = stack.At(site.position);
    site.is_virtual = true;
    site.point = slot.return_point;
    return slot.kind == Slot::Kind::kReturnAddress &&
           stack.EndsQuietlyFrom(site.position, result_count, site.holds_objects, spared,
                                 designates);
  }
  Slot::ReturnPoint& point = site.point;
  bool& holds_objects = site.holds_objects;
  site.position = stack.Frames().SearchBase() - 1;
  const RTMStack& frames = stack.Frames();
  const RTMNamespaceFrame& frame = frames.TopFrame();
  if (frames.FrameCount() <= frame.search_range ||
      (frame.flags & RTMNamespaceFrame::kCallBoundary) != 0) {
    return false;
  }
  const RTMNamespaceFrame& caller = *(&frame - frame.search_range);
  if (frame.search_base <= caller.base) return false;
  if (!stack.EndsQuietlyFrom(frame.search_base - 1, result_count, holds_objects, spared,
                             designates)) {
    return false;
  }

  const Slot& slot = stack.At(frame.search_base - 1);
  if (slot.kind == Slot::Kind::kReturnAddress) [[likely]] {
    point = slot.return_point;
    return true;
  }
  const auto* integer = slot.kind == Slot::Kind::kObject ? As<RTMInteger>(slot.object) : nullptr;
  if (!integer || integer->Value() < 0) return false;
  point = {static_cast<uint32_t>(integer->Value()), nullptr};
  return true;
}

// The step that the call returns to, once its frames have been closed.
[[gnu::always_inline]] inline Step* GoBack(FastLoop& loop, Slot::ReturnPoint point,
                                           bool is_usable) {
  return is_usable && point.step ? point.step : loop.LeaveAt(point.address);
}

// Returns the step to go on with, or null if the loop has to be left first.
[[gnu::always_inline]] inline Step* LeaveFunction(FastLoop& loop, const ReturnSite& site) {
  ShadowStack& stack = loop.Stack();
  RTMStack& frames = stack.Frames();
  if (site.holds_objects) {
    stack.PopTo(site.position);
  } else {
    stack.DropTo(site.position);
    stack.NoteNoObjectFrom(site.position);
  }
  bool is_usable = false;
  if (site.is_virtual) [[likely]] {
    is_usable = stack.CloseVirtualCall();
  } else {
    is_usable = stack.CloseFrames(frames.SearchRange());
    frames.TopFrame().flags &= ~RTMNamespaceFrame::kCallBoundary;
  }
  return GoBack(loop, site.point, is_usable);
}

// A Reference may lead to a local, and the two return instructions differ in what they do then.
bool CanReturnAsItIs(const Slot& result, const Step& step) {
  if (result.kind == Slot::Kind::kLink) return false;
  return !result.IsReference() || step.operation == opExReturn;
}

// The declared Reference that a returned temporary leads to, where it owns its value, nothing else
// refers to it, and it is a variable of the returning call. Null for anything else.
RTMReference* ReturnedOwner(ShadowStack& stack, const Step& step, const ReturnSite& site) {
  const Slot& result = stack.Top();
  if (result.kind != Slot::Kind::kLink || step.operation != opExReturn) return nullptr;
  const Slot& variable = *result.link;
  auto* owner = variable.kind == Slot::Kind::kObject ? As<RTMReference>(variable.object) : nullptr;
  const bool is_in_call = stack.PositionOf(&variable) > site.position;
  return owner && is_in_call && owner->IsVariable() && owner->OwnedValue() && !owner->HasReferrers()
             ? owner
             : nullptr;
}

// Held from the first look at what the call leaves until all of it has ended. Another thread that
// ends an owner hands its value to a Reference that designates it, which then no longer ends
// quietly; and that thread sees the hand-over whole or not at all. Leaves `returned` empty where
// the step must defer.
template <bool kVirtual>
Step* HandOverOwnedValue(FastLoop& loop, Step* step, size_t position, ValuePtr& returned) {
  ShadowStack& stack = loop.Stack();
  Slot& variable = *stack.Top().link;
  const ReferenceLock lock;
  ReturnSite site;
  if (!FindReturnPoint<kVirtual>(stack, 1, position, site, &variable)) return nullptr;
  RTMReference* const owner = ReturnedOwner(stack, *step, site);
  if (!owner) return nullptr;
  std::unique_ptr<RTMReference> heir = loop.Context().NewReference();
  heir->SetWindow(stack.Top().window);
  stack.Drop(1);
  {
    const HeldApart apart(heir.get());
    stack.PopTo(stack.PositionOf(&variable) + 1);
    owner->PassTo(*heir);
    stack.PopOwner();
  }
  returned = std::move(heir);
  site.holds_objects = true;
  return LeaveFunction(loop, site);
}

// `Return node` of a declared Reference that owns its value: the returned Reference, made as
// Materialize() would make it, would be the variable's only referrer and held apart, so it would
// inherit the value when the variable ends, as in the plain Interpreter, and nothing else ends that
// is not quiet. It takes the value over just before, without the search.
template <bool kVirtual>
[[gnu::noinline]] Step* ReturnOwnedValue(FastLoop& loop, Step* step, size_t position) {
  ValuePtr returned;
  Step* const next = HandOverOwnedValue<kVirtual>(loop, step, position, returned);
  if (!returned) return loop.Defer(step);
  loop.Stack().PushObject(std::move(returned));
  return loop.Proceed(next);
}

template <bool kVirtual>
[[gnu::always_inline]] inline Step* ReturnValueFrom(FastLoop& loop, Step* step,
                                                    size_t position = 0) {
  ShadowStack& stack = loop.Stack();
  if (!stack.HasTemporaries(1)) return loop.Defer(step);
  if (!CanReturnAsItIs(stack.Top(), *step)) {
    if (stack.Top().kind != Slot::Kind::kLink || step->operation != opExReturn) {
      return loop.Defer(step);
    }
    return ReturnOwnedValue<kVirtual>(loop, step, position);
  }
  Step* next = nullptr;
  const Slot* taken = nullptr;
  {
    ReturnSite site;
    if (!FindReturnPoint<kVirtual>(stack, 1, position, site, nullptr, &site.designates)) {
      return loop.Defer(step);
    }
    // Another thread may make a Reference the heir of what it lets go, between the look at what
    // ends and the end: where a value designates one, or objects lie in the frame.
    const QuietEndLock lock(site.designates || !kVirtual || !stack.HoldsNoObjectFrom(position + 1));
    if (lock.IsHeld() && !FindReturnPoint<kVirtual>(stack, 1, position, site)) {
      return loop.Defer(step);
    }
    taken = &stack.Take();
    next = LeaveFunction(loop, site);
  }
  const Slot& result = *taken;
  // Copying the whole slot would stall on the narrower writes that have just filled it.
  if (result.kind == Slot::Kind::kInteger) {
    stack.Push().SetInteger(result.integer.value, result.integer.mask);
  } else if (result.kind == Slot::Kind::kReal) {
    stack.Push().SetReal(result.real);
  } else if (result.kind == Slot::Kind::kObject) {
    stack.PushObject(ValuePtr(result.object));
  } else {
    stack.Push() = result;
  }
  return loop.Proceed(next);
}

template <bool kVirtual>
[[gnu::always_inline]] inline Step* ReturnNothingFrom(FastLoop& loop, Step* step,
                                                      size_t position = 0) {
  Step* next = nullptr;
  {
    ShadowStack& stack = loop.Stack();
    ReturnSite site;
    if (!FindReturnPoint<kVirtual>(stack, 0, position, site, nullptr, &site.designates)) {
      return loop.Defer(step);
    }
    const QuietEndLock lock(site.designates || !kVirtual ||
                            !stack.HoldsNoObjectFrom(position + 1));  // As above.
    if (lock.IsHeld() && !FindReturnPoint<kVirtual>(stack, 0, position, site)) {
      return loop.Defer(step);
    }
    next = LeaveFunction(loop, site);
  }
  return loop.Proceed(next);
}

// Out of line, so that returns from virtual frames keep few registers.
[[gnu::noinline, gnu::flatten]] Step* ReturnValueFromRealFrames(FastLoop& loop, Step* step) {
  return ReturnValueFrom<false>(loop, step);
}
[[gnu::noinline, gnu::flatten]] Step* ReturnNothingFromRealFrames(FastLoop& loop, Step* step) {
  return ReturnNothingFrom<false>(loop, step);
}
[[gnu::noinline, gnu::flatten]] Step* ReturnValueFromVirtualFrames(FastLoop& loop, Step* step,
                                                                   size_t position) {
  return ReturnValueFrom<true>(loop, step, position);
}
[[gnu::noinline, gnu::flatten]] Step* ReturnNothingFromVirtualFrames(FastLoop& loop, Step* step,
                                                                     size_t position) {
  return ReturnNothingFrom<true>(loop, step, position);
}

// Whether the position holds a return address and nothing above it is an object, but for the
// topmost `kept` values, which must not be objects. Then a return from virtual frames releases
// nothing.
[[gnu::always_inline]] inline bool ReturnsWithoutObjects(ShadowStack& stack, size_t position,
                                                         int kept) {
  if (stack.At(position).kind != Slot::Kind::kReturnAddress) return false;
  if (stack.HoldsNoObjectFrom(position + 1)) [[likely]]
    return true;
  for (const Slot* slot = &stack.At(position + 1); slot <= &stack.Top(kept); ++slot) {
    if (slot->kind == Slot::Kind::kObject) return false;
  }
  stack.NoteNoObjectFrom(position + 1);  // The topmost values must not be objects either.
  return true;
}

}  // namespace

// The common return, of a number from virtual frames that hold no object, is kept short: the
// result moves down to where the return address was, and nothing is released.
[[gnu::flatten]] Step* ReturnValue(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  const size_t position = stack.VirtualReturnPosition();
  if (position == ShadowStack::kNoVirtualReturn) return ReturnValueFromRealFrames(loop, step);
  if (!stack.HasTemporaries(1)) return loop.Defer(step);
  const Slot::Kind kind = stack.Top().kind;
  if ((kind != Slot::Kind::kInteger && kind != Slot::Kind::kReal) ||
      !ReturnsWithoutObjects(stack, position, 1)) {
    return ReturnValueFromVirtualFrames(loop, step, position);
  }

  const IntegerCell result = stack.Top().integer;  // Or the Real, which lies in its first word.
  const Slot::ReturnPoint point = stack.At(position).return_point;
  stack.DropTo(position);
  const bool is_usable = stack.CloseVirtualCall();
  Slot& slot = stack.Push();
  slot.kind = kind;
  slot.integer = result;
  return loop.Proceed(GoBack(loop, point, is_usable));
}

[[gnu::flatten]] Step* ReturnNothing(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  const size_t position = stack.VirtualReturnPosition();
  if (position == ShadowStack::kNoVirtualReturn) return ReturnNothingFromRealFrames(loop, step);
  if (!ReturnsWithoutObjects(stack, position, 0)) {
    return ReturnNothingFromVirtualFrames(loop, step, position);
  }
  const Slot::ReturnPoint point = stack.At(position).return_point;
  stack.DropTo(position);
  return loop.Proceed(GoBack(loop, point, stack.CloseVirtualCall()));
}

}  // namespace pimora::steps
