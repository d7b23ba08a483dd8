// Jumps, blocks, declarations, calls of script functions and returns.
#include "base/math/rounding.h"
#include "script/object/types/class_info.h"
#include "script/vm/interpreter/fast/handlers.h"
#include "script/vm/interpreter/fast/operands.h"

namespace pimora::steps {
namespace {

// Whether everything from this position up, but for the topmost `kept` values, ends quietly, and
// whether any of it is an object that popping would have to release.
[[gnu::always_inline]] inline bool EndQuietlyFrom(ShadowStack& stack, size_t position, int kept,
                                                  bool& holds_objects) {
  holds_objects = false;
  for (const Slot* slot = &stack.At(position); slot <= &stack.Top(kept); ++slot) {
    if (slot->kind != Slot::Kind::kObject) continue;
    if (!slot->EndsQuietly()) return false;
    holds_objects = true;
  }
  return true;
}

// ---- Calls.

[[gnu::always_inline]] inline bool CanBind(const SlotVariable& parameter, Slot& argument) {
  if (argument.kind == Slot::Kind::kInteger && parameter.type == TypeCode::kInteger) return true;
  if (!argument.EndsQuietly()) return false;
  switch (parameter.type) {
    case TypeCode::kReference:
      // Any other value would come to be owned by the parameter, and a packed element has no
      // object to refer to yet.
      return argument.IsReference() && argument.kind != Slot::Kind::kPacked;
    case TypeCode::kString:
      return ViewOf(argument).IsString();
    default:
      return ViewOf(argument).IsNumber();
  }
}

// The Integer that an argument is, or that it refers to as a variable loaded for the call. Null for
// any other argument.
[[gnu::always_inline]] inline const IntegerCell* IntegerOf(const Slot& argument) {
  if (argument.kind == Slot::Kind::kInteger) return &argument.integer;
  const bool is_link_to_integer =
      argument.kind == Slot::Kind::kLink && argument.link->kind == Slot::Kind::kInteger;
  return is_link_to_integer ? &argument.link->integer : nullptr;
}

[[gnu::always_inline]] inline bool AreIntegers(const Slot* arguments, ptrdiff_t count) {
  for (ptrdiff_t index = 0; index < count; ++index) {
    if (!IntegerOf(arguments[index])) return false;
  }
  return true;
}

// Returns whether the parameter must become an object at once.
[[gnu::always_inline]] inline bool Bind(RTMValueContext& context, const SlotVariable& parameter,
                                        Slot& argument, Slot& variable) {
  if (argument.kind == Slot::Kind::kInteger && parameter.type == TypeCode::kInteger) {
    variable.SetInteger(NarrowInteger(argument.integer.value, parameter.mask), parameter.mask);
    return false;
  }
  if (parameter.type == TypeCode::kReference) {
    const Target target = TargetOf(argument);
    const bool is_empty = !target.number && !target.object;
    Designate(variable, is_empty ? Target() : target);
    return !is_empty && NeedsRealReference(argument);
  }

  const ValueView value = ViewOf(argument);
  if (parameter.type == TypeCode::kInteger) {
    const int64_t number = value.IsReal() ? RoundDoubleToInt64(*value.real) : value.integer->value;
    variable.SetInteger(NarrowInteger(number, parameter.mask), parameter.mask);
  } else if (parameter.type == TypeCode::kReal) {
    variable.SetReal(value.ToReal());
  } else {
    variable.SetObject(context.NewString(static_cast<RTMString*>(value.object)->View()));
  }
  return false;
}

// Out of line, so that the common calls keep few registers.
[[gnu::noinline]] Step* EnterWithOtherValues(FastLoop& loop, Step* step);
[[gnu::noinline]] void OpenRealCallFrame(ShadowStack& stack, const Callee& callee, Slot* first) {
  RTMStack& frames = stack.Frames();
  stack.RealizeFrames();
  frames.TopFrame().flags |= RTMNamespaceFrame::kCallBoundary;
  stack.OpenFrame(callee.name, first);
  frames.NameFirstPositions(callee.parameters.size(),
                            [&callee](size_t index) { return callee.parameters[index].name; });
}

// The arguments become the parameters one slot further up, which makes room for the return address.
// `receiver_window` is for a virtual call, whose first parameter must be a Reference. kIntegers is
// for a callee whose parameters are all Integers, which the arguments mostly are already.
template <bool kIntegers = false>
[[gnu::always_inline]] inline Step* EnterCallee(FastLoop& loop, Step* step, Callee& callee,
                                                const ObjectWindow* receiver_window) {
  ShadowStack& stack = loop.Stack();
  const ptrdiff_t count = step->argument_count;
  if (!stack.HasRoom() || !stack.HasRoomForFrame() || !stack.HasSearchRange()) {
    return loop.Defer(step);
  }
  const SlotVariable* const parameters = callee.parameters.data();
  Slot* const arguments = &stack.Top(count - 1);
  bool needs_objects = false;
  if constexpr (kIntegers) {
    if (!AreIntegers(arguments, count)) [[unlikely]]
      return EnterWithOtherValues(loop, step);
    // A link leads down to a variable, so no argument leads to a slot written before it is read.
    for (ptrdiff_t index = count - 1; index >= 0; --index) {
      const uint64_t mask = parameters[index].mask;
      const int64_t value = IntegerOf(arguments[index])->value;
      arguments[index + 1].SetInteger(NarrowInteger(value, mask), mask);
    }
  } else {
    for (ptrdiff_t index = 0; index < count; ++index) {
      if (!CanBind(parameters[index], arguments[index])) return loop.Defer(step);
    }
    for (ptrdiff_t index = count - 1; index >= 0; --index) {
      needs_objects |=
          Bind(loop.Context(), parameters[index], arguments[index], arguments[index + 1]);
      stack.End(arguments[index]);
    }
  }
  stack.Push();
  arguments[0].kind = Slot::Kind::kReturnAddress;
  arguments[0].return_point = {step->target_address, step + 1};
  if (receiver_window) arguments[1].window = *receiver_window;

  const auto name_of = [parameters](size_t index) { return parameters[index].name; };
  if (!stack.OpenVirtualCall(callee.name, arguments + 1, static_cast<uint32_t>(count), name_of))
      [[unlikely]] {
    OpenRealCallFrame(stack, callee, arguments + 1);
  }
  if (!kIntegers && needs_objects) stack.Materialize();
  return loop.GoTo(callee.body_address, callee.body);
}

Step* EnterWithOtherValues(FastLoop& loop, Step* step) {
  return EnterCallee(loop, step, *step->callee, nullptr);
}

// Null unless the function is script code that takes these arguments, the first by reference.
Callee* FindOverride(FastLoop& loop, Step& step, const RTMFunctionInfo& function) {
  CallCache& cache = *step.cache;
  for (const CallCache::Override& known : cache.overrides) {
    if (known.function == &function) return known.callee;
  }

  Callee* callee = nullptr;
  if (function.entry.kind == FunctionKind::kScript && !IsDeclaredByNativeClass(function)) {
    callee =
        loop.Code().CalleeAt(static_cast<uint32_t>(function.entry.target), step.argument_count);
  }
  if (callee && callee->parameters.front().type != TypeCode::kReference) callee = nullptr;
  cache.overrides[cache.next_replaced++ % cache.overrides.size()] = {&function, callee};
  return callee;
}

// ---- Returns.

// Where a call returns to, and the position of that return address.
struct ReturnSite {
  Slot::ReturnPoint point{};
  size_t position = 0;
  bool holds_objects = false;  // Whether anything from the position up is an object.
  bool is_virtual = false;     // Whether the call's frames are.
};

// False if the return ends a run, or has values to release that the plain interpreter must see.
// kVirtual says whether the call's frames are virtual.
template <bool kVirtual>
[[gnu::always_inline]] inline bool FindReturnPoint(ShadowStack& stack, int result_count,
                                                   ReturnSite& site) {
  if constexpr (kVirtual) {
    site.position = stack.VirtualReturnPosition();
    const Slot& slot = stack.At(site.position);
    site.is_virtual = true;
    site.point = slot.return_point;
    return slot.kind == Slot::Kind::kReturnAddress &&
           EndQuietlyFrom(stack, site.position, result_count, site.holds_objects);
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
  if (!EndQuietlyFrom(stack, frame.search_base - 1, result_count, holds_objects)) return false;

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

// Returns the step to go on with, or null if the loop has to be left first.
[[gnu::always_inline]] inline Step* LeaveFunction(FastLoop& loop, const ReturnSite& site) {
  ShadowStack& stack = loop.Stack();
  RTMStack& frames = stack.Frames();
  if (site.holds_objects) {
    stack.PopTo(site.position);
  } else {
    stack.DropTo(site.position);
  }
  bool is_usable = false;
  if (site.is_virtual) [[likely]] {
    is_usable = stack.CloseVirtualCall();
  } else {
    is_usable = stack.CloseFrames(frames.SearchRange());
    frames.TopFrame().flags &= ~RTMNamespaceFrame::kCallBoundary;
  }
  return is_usable && site.point.step ? site.point.step : loop.LeaveAt(site.point.address);
}

// A Reference may lead to a local, and the two return instructions differ in what they do then.
bool CanReturnAsItIs(const Slot& result, const Step& step) {
  if (result.kind == Slot::Kind::kLink) return false;
  return !result.IsReference() || step.operation == opExReturn;
}

// Out of line, so that a declaration that names the frame's next position saves no registers.
[[gnu::noinline]] Step* NameDeclaredVariable(FastLoop& loop, Step* step) {
  loop.Stack().NameTop(step->variable.name);
  return step + 1;
}

// Each type has a handler of its own, so that a number's needs no registers for making a String.
template <TypeCode kType>
[[gnu::flatten]] Step* Declare(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  if (!stack.HasRoom() || !stack.HasSearchRange()) return loop.Defer(step);

  const SlotVariable& variable = step->variable;
  if constexpr (kType == TypeCode::kInteger) {
    stack.Push().SetInteger(0, variable.mask);
  } else if constexpr (kType == TypeCode::kReal) {
    stack.Push().SetReal(0);
  } else if constexpr (kType == TypeCode::kString) {
    ValuePtr string = loop.Context().NewString();
    stack.Push().SetObject(std::move(string));
  } else {
    stack.Push().SetPlace(nullptr);
    stack.Top().is_variable = true;
  }
  if (!stack.NameTopAsNext(variable.name)) [[unlikely]]
    return NameDeclaredVariable(loop, step);
  return step + 1;
}

// Out of line, so that opening a virtual frame needs few registers.
[[gnu::noinline]] Step* EnterRealFrame(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  stack.RealizeFrames();
  if (!stack.HasRoomForFrame()) return loop.Defer(step);
  stack.OpenFrame(step->variable.name);
  return step + 1;
}

}  // namespace

Step* Plain(FastLoop& loop, Step* step) { return loop.Defer(step); }

Step* Jump(FastLoop& loop, Step* step) { return loop.TakeJump(step); }

Step* Enter(FastLoop& loop, Step* step) {
  if (loop.Stack().OpenVirtualFrame(step->variable.name)) [[likely]]
    return step + 1;
  return EnterRealFrame(loop, step);
}

// The instance ends as the plain interpreter would end it, whenever that is.
Step* DeclareInstance(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  if (!stack.HasRoom() || !stack.HasSearchRange()) return loop.Defer(step);
  ValuePtr instance = loop.Context().CreateClassObject(*step->class_info);
  if (!instance) return loop.Defer(step);
  stack.Push().SetObject(std::move(instance));
  stack.NameTop(step->variable.name);
  return step + 1;
}

StepHandler ChooseDeclare(const Step& step) {
  switch (step.variable.type) {
    case TypeCode::kInteger:
      return &Declare<TypeCode::kInteger>;
    case TypeCode::kReal:
      return &Declare<TypeCode::kReal>;
    case TypeCode::kString:
      return &Declare<TypeCode::kString>;
    default:
      return &Declare<TypeCode::kReference>;
  }
}

[[gnu::flatten]] Step* Leave(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  if (stack.HasVirtualFrame()) [[likely]] {
    const size_t base = stack.FrameBase();
    if (!stack.IsInnermostFrameVirtualBlock() ||
        !(stack.TryPopFrom(base) || stack.TryPopVariablesFrom(base))) {
      return loop.Defer(step);
    }
    stack.CloseVirtualFrame();
    return step + 1;
  }
  const RTMNamespaceFrame& frame = stack.Frames().TopFrame();
  if (frame.search_range <= 1 ||
      !(stack.TryPopFrom(frame.base) || stack.TryPopVariablesFrom(frame.base))) {
    return loop.Defer(step);
  }
  return stack.CloseFrames(1) ? step + 1 : loop.LeaveAt(step->target_address);
}

[[gnu::flatten]] Step* Call(FastLoop& loop, Step* step) {
  if (!loop.Stack().HasTemporaries(step->argument_count)) return loop.Defer(step);
  loop.ClearPendingArguments();
  return EnterCallee(loop, step, *step->callee, nullptr);
}

[[gnu::flatten]] Step* CallWithIntegers(FastLoop& loop, Step* step) {
  if (!loop.Stack().HasTemporaries(step->argument_count)) return loop.Defer(step);
  loop.ClearPendingArguments();
  return EnterCallee<true>(loop, step, *step->callee, nullptr);
}

[[gnu::flatten]] Step* CallVirtual(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  if (!stack.HasTemporaries(step->argument_count)) return loop.Defer(step);
  loop.ClearPendingArguments();

  const Target receiver = TargetOf(stack.Top(step->argument_count - 1));
  if (!receiver.object || !IsInstance(*receiver.object)) return loop.Defer(step);
  const uint32_t index = step->right.index + static_cast<uint32_t>(receiver.window.function_offset);
  const RTMFunctionInfo* function = receiver.object->GetClassInfo()->GetFunction(index);
  Callee* callee = function ? FindOverride(loop, *step, *function) : nullptr;
  return callee ? EnterCallee(loop, step, *callee, &function->entry.window) : loop.Defer(step);
}

namespace {

template <bool kVirtual>
[[gnu::always_inline]] inline Step* ReturnValueFrom(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  ReturnSite site;
  if (!stack.HasTemporaries(1) || !CanReturnAsItIs(stack.Top(), *step) ||
      !FindReturnPoint<kVirtual>(stack, 1, site)) {
    return loop.Defer(step);
  }

  const Slot& result = stack.Take();
  Step* next = LeaveFunction(loop, site);
  // Copying the whole slot would stall on the narrower writes that have just filled it.
  if (result.kind == Slot::Kind::kInteger) {
    stack.Push().SetInteger(result.integer.value, result.integer.mask);
  } else if (result.kind == Slot::Kind::kReal) {
    stack.Push().SetReal(result.real);
  } else {
    stack.Push() = result;
  }
  return next;
}

template <bool kVirtual>
[[gnu::always_inline]] inline Step* ReturnNothingFrom(FastLoop& loop, Step* step) {
  ReturnSite site;
  if (!FindReturnPoint<kVirtual>(loop.Stack(), 0, site)) return loop.Defer(step);
  return LeaveFunction(loop, site);
}

// Out of line, so that returns from virtual frames keep few registers.
[[gnu::noinline, gnu::flatten]] Step* ReturnValueFromRealFrames(FastLoop& loop, Step* step) {
  return ReturnValueFrom<false>(loop, step);
}
[[gnu::noinline, gnu::flatten]] Step* ReturnNothingFromRealFrames(FastLoop& loop, Step* step) {
  return ReturnNothingFrom<false>(loop, step);
}

}  // namespace

[[gnu::flatten]] Step* ReturnValue(FastLoop& loop, Step* step) {
  if (loop.Stack().VirtualReturnPosition() == ShadowStack::kNoVirtualCall) {
    return ReturnValueFromRealFrames(loop, step);
  }
  return ReturnValueFrom<true>(loop, step);
}

[[gnu::flatten]] Step* ReturnNothing(FastLoop& loop, Step* step) {
  if (loop.Stack().VirtualReturnPosition() == ShadowStack::kNoVirtualCall) {
    return ReturnNothingFromRealFrames(loop, step);
  }
  return ReturnNothingFrom<true>(loop, step);
}

}  // namespace pimora::steps
