// Calls of script functions, whose arguments become the parameters of a frame.
#include <algorithm>

#include "base/math/rounding.h"
#include "script/object/runtime/locks.h"
#include "script/object/types/class_info.h"
#include "script/vm/interpreter/fast/elements.h"
#include "script/vm/interpreter/fast/handlers.h"

namespace pimora::steps {
namespace {

// Whether another thread, where one may run, may change where an argument leads: unless it is a
// link to a variable of this stack that is no Reference object, it may lead through one that the
// thread rebinds. With no other thread none can, which the caller has asked first.
[[gnu::always_inline]] inline bool MayBeShared(const Slot& argument) {
  if (argument.kind != Slot::Kind::kLink) return true;
  const Slot* variable = argument.link;
  while (variable->kind == Slot::Kind::kLink) variable = variable->link;
  const bool is_object =
      variable->kind == Slot::Kind::kObject || variable->kind == Slot::Kind::kPlace;
  return is_object && As<RTMReference>(variable->object);
}

// What a virtual call found its receiver to be, and the window that its callee sees it through.
struct FoundReceiver {
  Target target;
  const RTMClassInfo* class_info = nullptr;
  ObjectWindow window;
};

// Whether the first argument still leads to the receiver that the call found, as the general way
// binds it under a lock of its own: another thread may have rebound a Reference on the way
// meanwhile, and let the receiver go.
[[gnu::always_inline]] inline bool IsStillReceiver(Slot& argument, const FoundReceiver& found) {
  const Target target = TargetOf<false>(argument);  // Under the lock.
  return target.object == found.target.object && target.window == found.target.window &&
         target.object->GetClassInfo() == found.class_info;
}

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

// CanBind() of a receiver, whose parameter is a Reference: an elided one that is no packed element,
// as most receivers are, always binds.
[[gnu::always_inline]] inline bool CanBindReceiver(const SlotVariable& parameter, Slot& argument) {
  if (argument.kind == Slot::Kind::kLink || argument.kind == Slot::Kind::kPlace) [[likely]]
    return true;
  return CanBind(parameter, argument);
}

// The Integer that an argument is, or that it refers to as a variable loaded for the call. Null for
// any other argument.
[[gnu::always_inline]] inline const IntegerCell* IntegerOf(const Slot& argument) {
  if (argument.kind == Slot::Kind::kInteger) return &argument.integer;
  const bool is_link_to_integer =
      argument.kind == Slot::Kind::kLink && argument.link->kind == Slot::Kind::kInteger;
  return is_link_to_integer ? &argument.link->integer : nullptr;
}

// The same for a Real.
[[gnu::always_inline]] inline const double* RealOf(const Slot& argument) {
  if (argument.kind == Slot::Kind::kReal) return &argument.real;
  const bool is_link_to_real =
      argument.kind == Slot::Kind::kLink && argument.link->kind == Slot::Kind::kReal;
  return is_link_to_real ? &argument.link->real : nullptr;
}

// Whether a number argument is of its parameter's kind, as the short way needs. Only a callee bound
// with kNumbers has Real parameters there.
template <bool kReals>
[[gnu::always_inline]] inline bool FitsAsItIs(const SlotVariable& parameter, const Slot& argument) {
  if (kReals && parameter.type == TypeCode::kReal) return RealOf(argument) != nullptr;
  return IntegerOf(argument) != nullptr;
}

// Binds a number argument that FitsAsItIs().
template <bool kReals>
[[gnu::always_inline]] inline void BindNumber(const SlotVariable& parameter, const Slot& argument,
                                              Slot& variable) {
  if (kReals && parameter.type == TypeCode::kReal) {
    variable.SetReal(*RealOf(argument));
    return;
  }
  const uint64_t mask = parameter.mask;
  const int64_t value = IntegerOf(argument)->value;
  // Most parameters are full width, which narrowing would leave as they are.
  variable.SetInteger(mask == kInt64Mask ? value : NarrowInteger(value, mask), mask);
}

// Returns whether the parameter must become an object at once. A String parameter takes `copy`,
// made beforehand from the argument.
[[gnu::always_inline]] inline bool Bind(FastLoop& loop, const SlotVariable& parameter,
                                        Slot& argument, Slot& variable, ValuePtr& copy) {
  if (argument.kind == Slot::Kind::kInteger && parameter.type == TypeCode::kInteger) {
    variable.SetInteger(NarrowInteger(argument.integer.value, parameter.mask), parameter.mask);
    return false;
  }
  if (parameter.type == TypeCode::kReference) {
    // An argument that may be shared is bound under the reference lock.
    const Target target = TargetOf<false>(argument);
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
    loop.Stack().SetObject(variable, std::move(copy));
  }
  return false;
}

// The arguments become the parameters one slot further up, which makes room for the return address.
void PushReturnAddress(ShadowStack& stack, const Step* step, Slot* arguments) {
  const Slot::ReturnPoint point = {step->target_address, step->Next()};
  stack.Push();
  arguments[0].kind = Slot::Kind::kReturnAddress;
  arguments[0].return_point = point;
}

[[gnu::noinline]] void OpenRealCallFrame(ShadowStack& stack, const Callee& callee, Slot* first) {
  RTMStack& frames = stack.Frames();
  stack.RealizeFrames();
  frames.TopFrame().flags |= RTMNamespaceFrame::kCallBoundary;
  stack.OpenFrame(callee.name, first);
  frames.NameFirstPositions(callee.parameters.size(),
                            [&callee](size_t index) { return callee.parameters[index].name; });
}

static_assert(Callee::kMaxParameters <= 32, "a parameter's bit fits in a uint32_t");

// Binds every argument, from the last down, each to the parameter one slot above it. A String
// parameter takes its copy, where `copies` is given. Returns the parameters that must become
// objects at once, a bit for each by its place.
[[gnu::always_inline]] inline uint32_t BindAll(FastLoop& loop, const SlotVariable* parameters,
                                               Slot* arguments, ptrdiff_t count, ValuePtr* copies) {
  ShadowStack& stack = loop.Stack();
  uint32_t real_parameters = 0;
  for (ptrdiff_t index = count - 1; index >= 0; --index) {
    ValuePtr no_copy;  // The parameter is no String.
    ValuePtr& copy = copies ? copies[index] : no_copy;
    const bool is_real =
        Bind(loop, parameters[index], arguments[index], arguments[index + 1], copy);
    real_parameters |= uint32_t{is_real} << index;
    stack.End(arguments[index]);
  }
  return real_parameters;
}

// The same where some parameter is a String. Every copy is made before any argument ends, so that
// running out of memory leaves the arguments as they were, for Materialize() to make objects of.
// Out of line, so that a call without Strings keeps no array of copies.
[[gnu::noinline]] uint32_t BindAllWithCopies(FastLoop& loop, const SlotVariable* parameters,
                                             Slot* arguments, ptrdiff_t count) {
  std::array<ValuePtr, Callee::kMaxParameters> copies;
  for (ptrdiff_t index = 0; index < count; ++index) {
    if (parameters[index].type != TypeCode::kString) continue;
    const ValueView text = ViewOf(arguments[index]);
    copies[index] = loop.Context().NewString(static_cast<RTMString*>(text.object)->View());
  }
  return BindAll(loop, parameters, arguments, count, copies.data());
}

bool OpenAnyFrame(FastLoop& loop, Step* step, Callee& callee, const FoundReceiver* receiver,
                  bool has_strings);

// Any call, with any arguments, in a virtual frame where it can be or else in a real one.
// `receiver` is for a virtual call, whose first parameter must be a Reference.
[[gnu::noinline]] Step* EnterAnyway(FastLoop& loop, Step* step, Callee& callee,
                                    const FoundReceiver* receiver) {
  ShadowStack& stack = loop.Stack();
  const ptrdiff_t count = step->argument_count;
  if (!stack.HasRoom() || !stack.HasRoomForFrame() || !stack.HasSearchRange()) {
    return loop.Defer(step);
  }
  const SlotVariable* const parameters = callee.parameters.data();
  Slot* const arguments = &stack.Top(count - 1);
  bool has_strings = false;
  for (ptrdiff_t index = 0; index < count; ++index) {
    if (!CanBind(parameters[index], arguments[index])) return loop.Defer(step);
    has_strings |= parameters[index].type == TypeCode::kString;
  }
  if (!OpenAnyFrame(loop, step, callee, receiver, has_strings)) return loop.Defer(step);
  return loop.GoTo(callee.body_address, callee.body);
}

// Binds the arguments that CanBind() and opens the callee's frame, holding the reference lock
// while it follows them, so that no other thread ends what a parameter is to lead to first. False,
// having changed nothing, where a virtual call's receiver is no longer where its argument leads.
[[gnu::noinline]] bool OpenAnyFrame(FastLoop& loop, Step* step, Callee& callee,
                                    const FoundReceiver* receiver, bool has_strings) {
  const ReferenceLock lock;
  ShadowStack& stack = loop.Stack();
  const ptrdiff_t count = step->argument_count;
  const SlotVariable* const parameters = callee.parameters.data();
  Slot* const arguments = &stack.Top(count - 1);
  if (receiver && !IsStillReceiver(arguments[0], *receiver)) return false;
  const uint32_t real_parameters = has_strings
                                       ? BindAllWithCopies(loop, parameters, arguments, count)
                                       : BindAll(loop, parameters, arguments, count, nullptr);
  PushReturnAddress(stack, step, arguments);
  if (receiver) arguments[1].window = receiver->window;

  if (stack.HasRoomForVirtualFrame()) [[likely]] {
    stack.OpenVirtualCall(callee.name, arguments + 1, static_cast<uint32_t>(count),
                          callee.parameter_names.data());
  } else {
    OpenRealCallFrame(stack, callee, arguments + 1);
  }
  if (real_parameters) stack.MakeParametersReal(arguments + 1, real_parameters);
  return true;
}

// Where an argument leads in its commonest forms, as TargetOf() finds it, with `window` the windows
// on the way: a place, or a link to a variable that is one, of an object that is no Reference, or
// of a Reference that leads straight to one, as an element of an Array of References does. Null for
// any other argument, which the general way binds.
[[gnu::always_inline]] inline RTMObject* DirectTarget(const Slot& argument, ObjectWindow& window) {
  const Slot* place = &argument;
  if (argument.kind == Slot::Kind::kPlace) [[likely]] {
    window = argument.window;
  } else if (argument.kind == Slot::Kind::kLink && argument.link->kind == Slot::Kind::kPlace) {
    place = argument.link;
    window = argument.window.Within(place->window);
  } else {
    return nullptr;
  }
  RTMObject* object = place->object;
  if (const auto* reference = As<RTMReference>(object)) {
    object = reference->Referent();
    if (As<RTMReference>(object)) return nullptr;
    window = window.Within(reference->Window());
  }
  return object;
}

// Binds a Reference parameter, and ends its argument. An argument that leads straight to an object
// that is no Reference, as an element or a member pushed for the call does, is where the parameter
// leads too. Returns whether the parameter must become an object at once, which it never must with
// no other thread (NeedsRealReference()): kBesideThreads tells whether there may be one.
template <bool kBesideThreads>
[[gnu::always_inline]] inline bool BindReference(FastLoop& loop, const SlotVariable& parameter,
                                                 Slot& argument, Slot& variable) {
  ObjectWindow window;
  if (RTMObject* const target = DirectTarget(argument, window)) [[likely]] {
    // A place or a link, which ends without being released.
    variable.SetPlace(target, window);
    return kBesideThreads && NeedsRealReference(argument);
  }
  ValuePtr no_copy;  // The parameter is a Reference.
  const bool needs_object = Bind(loop, parameter, argument, variable, no_copy);
  loop.Stack().End(argument);
  return kBesideThreads && needs_object;
}

// Binds a receiver, which a virtual call gives where it has found where it leads already. Returns
// whether the parameter must become an object at once, as BindReference() does.
template <bool kBesideThreads>
[[gnu::always_inline]] inline bool BindReceiver(FastLoop& loop, const SlotVariable& parameter,
                                                Slot* arguments, const FoundReceiver* receiver) {
  if (!receiver) return BindReference<kBesideThreads>(loop, parameter, arguments[0], arguments[1]);
  Designate(arguments[1], receiver->target);
  const bool needs_object = kBesideThreads && NeedsRealReference(arguments[0]);
  loop.Stack().End(arguments[0]);
  return needs_object;
}

// The end of a short way, once the parameters are bound: the return address below them, and the
// call's virtual frame.
[[gnu::always_inline]] inline void OpenShortFrame(FastLoop& loop, Step* step, Callee& callee,
                                                  Slot* arguments, ptrdiff_t count,
                                                  const FoundReceiver* receiver,
                                                  uint32_t real_parameters) {
  ShadowStack& stack = loop.Stack();
  PushReturnAddress(stack, step, arguments);
  if (receiver) arguments[1].window = receiver->window;
  stack.OpenVirtualCall(callee.name, arguments + 1, static_cast<uint32_t>(count),
                        callee.parameter_names.data());
  if (real_parameters) [[unlikely]]
    stack.MakeParametersReal(arguments + 1, real_parameters);
}

constexpr int kAnyCount = -1;

// The decoder chooses a handler for one count only where the callee has as many parameters as the
// call gives arguments, so such a handler need not read the step's count.
template <int kCount>
[[gnu::always_inline]] inline ptrdiff_t ArgumentCount(const Step& step) {
  return kCount == kAnyCount ? ptrdiff_t{step.argument_count} : kCount;
}

// Whether the short way for a callee whose parameters are all Integers, or Integers and Reals where
// kReals is set, but for a first one that is a Reference where kReceiver is set, can bind these
// arguments as they are, in a virtual frame. They mostly can; where one cannot, or the frame would
// have to be real, the call is EnterAnyway's.
template <bool kReceiver, int kCount, bool kReals>
[[gnu::always_inline]] inline bool FitIntegers(const ShadowStack& stack, const Callee& callee,
                                               Slot* arguments, ptrdiff_t count) {
  if (!stack.HasRoom() || !stack.HasRoomForVirtualFrame()) [[unlikely]]
    return false;
  const SlotVariable* const parameters = callee.parameters.data();
  constexpr ptrdiff_t kFirstInteger = kReceiver ? 1 : 0;
  if constexpr (kReceiver) {
    if (!CanBindReceiver(parameters[0], arguments[0])) [[unlikely]]
      return false;
  }
  // Where the count is the handler's own, the loops unroll (16 is Callee::kMaxParameters).
#pragma GCC unroll 16
  for (ptrdiff_t index = kFirstInteger; index < count; ++index) {
    if (!FitsAsItIs<kReals>(parameters[index], arguments[index])) [[unlikely]]
      return false;
  }
  return true;
}

// Binds what FitIntegers() has let through and opens the frame. A virtual call gives the receiver
// that it has found, which must still be where the first argument leads. kBesideThreads tells
// whether another script thread may run, as IsThreadSafeMode() does, which a step asks once.
template <bool kReceiver, int kCount, bool kReals, bool kBesideThreads>
[[gnu::always_inline]] inline void BindIntegers(FastLoop& loop, Step* step, Callee& callee,
                                                Slot* arguments, ptrdiff_t count,
                                                const FoundReceiver* receiver) {
  const SlotVariable* const parameters = callee.parameters.data();
  constexpr ptrdiff_t kFirstInteger = kReceiver ? 1 : 0;
  // A link leads down to a variable, so no argument leads to a slot written before it is read.
#pragma GCC unroll 16
  for (ptrdiff_t index = count - 1; index >= kFirstInteger; --index) {
    BindNumber<kReals>(parameters[index], arguments[index], arguments[index + 1]);
  }
  uint32_t real_parameters = 0;
  if constexpr (kReceiver) {
    real_parameters = BindReceiver<kBesideThreads>(loop, parameters[0], arguments, receiver);
  }
  OpenShortFrame(loop, step, callee, arguments, count, kReceiver ? receiver : nullptr,
                 real_parameters);
}

// The same for a callee whose parameters are References, Integers and Reals in any order, as a
// function that takes the objects it works on by reference has. `may_be_shared` tells whether
// another thread may rebind where a Reference argument leads.
template <int kCount, bool kBesideThreads>
[[gnu::always_inline]] inline bool FitReferences(const ShadowStack& stack, const Callee& callee,
                                                 Slot* arguments, ptrdiff_t count,
                                                 bool& may_be_shared) {
  if (!stack.HasRoom() || !stack.HasRoomForVirtualFrame()) [[unlikely]]
    return false;
  const SlotVariable* const parameters = callee.parameters.data();
#pragma GCC unroll 16
  for (ptrdiff_t index = 0; index < count; ++index) {
    const bool is_reference = parameters[index].type == TypeCode::kReference;
    const bool fits = is_reference ? CanBind(parameters[index], arguments[index])
                                   : FitsAsItIs<true>(parameters[index], arguments[index]);
    if (!fits) [[unlikely]]
      return false;
    may_be_shared |= kBesideThreads && is_reference && MayBeShared(arguments[index]);
  }
  return true;
}

template <int kCount, bool kBesideThreads>
[[gnu::always_inline]] inline void BindReferences(FastLoop& loop, Step* step, Callee& callee,
                                                  Slot* arguments, ptrdiff_t count,
                                                  const FoundReceiver* receiver) {
  const SlotVariable* const parameters = callee.parameters.data();
  uint32_t real_parameters = 0;
  const auto bind = [&](ptrdiff_t index) {
    if (parameters[index].type == TypeCode::kReference) {
      const bool is_real = BindReference<kBesideThreads>(loop, parameters[index], arguments[index],
                                                         arguments[index + 1]);
      real_parameters |= uint32_t{is_real} << index;
    } else {
      BindNumber<true>(parameters[index], arguments[index], arguments[index + 1]);
    }
  };
  // Unrolled only where the handler knows the count: a loop of any count would be too long.
  if constexpr (kCount == kAnyCount) {
    for (ptrdiff_t index = count - 1; index > 0; --index) bind(index);
  } else {
#pragma GCC unroll 16
    for (ptrdiff_t index = count - 1; index > 0; --index) bind(index);
  }
  // The first, which a virtual call has found already.
  if (parameters[0].type == TypeCode::kReference) {
    real_parameters |=
        uint32_t{BindReceiver<kBesideThreads>(loop, parameters[0], arguments, receiver)};
  } else {
    BindNumber<true>(parameters[0], arguments[0], arguments[1]);
  }
  OpenShortFrame(loop, step, callee, arguments, count, receiver, real_parameters);
}

// The short way of a call that is not virtual, which holds the reference lock while it follows an
// argument that another thread may rebind.
template <bool kReceiver, int kCount, bool kReals, bool kBesideThreads>
[[gnu::always_inline]] inline Step* EnterWithIntegers(FastLoop& loop, Step* step, Callee& callee) {
  ShadowStack& stack = loop.Stack();
  const ptrdiff_t count = ArgumentCount<kCount>(*step);
  Slot* const arguments = &stack.Top(count - 1);
  if (!FitIntegers<kReceiver, kCount, kReals>(stack, callee, arguments, count)) [[unlikely]]
    return EnterAnyway(loop, step, callee, nullptr);
  {
    const ReferenceLock lock(kBesideThreads && kReceiver && MayBeShared(arguments[0]));
    BindIntegers<kReceiver, kCount, kReals, kBesideThreads>(loop, step, callee, arguments, count,
                                                            nullptr);
  }
  return loop.GoTo(callee.body_address, callee.body);
}

template <int kCount, bool kBesideThreads>
[[gnu::always_inline]] inline Step* EnterWithReferences(FastLoop& loop, Step* step,
                                                        Callee& callee) {
  ShadowStack& stack = loop.Stack();
  const ptrdiff_t count = ArgumentCount<kCount>(*step);
  Slot* const arguments = &stack.Top(count - 1);
  bool may_be_shared = false;
  if (!FitReferences<kCount, kBesideThreads>(stack, callee, arguments, count, may_be_shared))
      [[unlikely]]
    return EnterAnyway(loop, step, callee, nullptr);
  {
    const ReferenceLock lock(may_be_shared);
    BindReferences<kCount, kBesideThreads>(loop, step, callee, arguments, count, nullptr);
  }
  return loop.GoTo(callee.body_address, callee.body);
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

// What a virtual call on an instance of this class, seen through a window with this function
// offset, leads to. Out of line: a call site meets few classes.
[[gnu::noinline]] const CallCache::Receiver& FindReceiver(FastLoop& loop, Step& step,
                                                          const RTMClassInfo& class_info,
                                                          int32_t function_offset) {
  const uint32_t index = step.right.index + static_cast<uint32_t>(function_offset);
  const RTMFunctionInfo* function = class_info.GetFunction(index);
  CallCache& cache = *step.cache;
  CallCache::Receiver& entry = cache.receivers[cache.next_receiver++ % cache.receivers.size()];
  entry = {.class_info = &class_info, .function_offset = function_offset};
  if (function) {
    entry.callee = FindOverride(loop, step, *function);
    entry.window = function->entry.window;
  }
  return entry;
}

// The same where the call site has met more than two classes, which may include this one.
[[gnu::noinline]] const CallCache::Receiver& FindKnownReceiver(FastLoop& loop, Step& step,
                                                               const RTMClassInfo& class_info,
                                                               int32_t function_offset) {
  for (const CallCache::Receiver& entry : step.cache->receivers) {
    if (entry.class_info == &class_info && entry.function_offset == function_offset) return entry;
  }
  return FindReceiver(loop, step, class_info, function_offset);
}
}  // namespace

[[gnu::flatten]] Step* Call(FastLoop& loop, Step* step) {
  if (!loop.Stack().HasTemporaries(step->argument_count)) return loop.Defer(step);
  loop.ClearPendingArguments();
  return EnterAnyway(loop, step, *step->callee, nullptr);
}

template <bool kReceiver, int kCount>
[[gnu::flatten]] Step* CallWithIntegers(FastLoop& loop, Step* step) {
  if (!loop.Stack().HasTemporaries(ArgumentCount<kCount>(*step))) return loop.Defer(step);
  loop.ClearPendingArguments();
  if (kReceiver && IsThreadSafeMode()) [[unlikely]]
    return EnterWithIntegers<kReceiver, kCount, false, true>(loop, step, *step->callee);
  return EnterWithIntegers<kReceiver, kCount, false, false>(loop, step, *step->callee);
}

template <bool kReceiver, int kCount>
[[gnu::flatten]] Step* CallWithNumbers(FastLoop& loop, Step* step) {
  if (!loop.Stack().HasTemporaries(ArgumentCount<kCount>(*step))) return loop.Defer(step);
  loop.ClearPendingArguments();
  if (kReceiver && IsThreadSafeMode()) [[unlikely]]
    return EnterWithIntegers<kReceiver, kCount, true, true>(loop, step, *step->callee);
  return EnterWithIntegers<kReceiver, kCount, true, false>(loop, step, *step->callee);
}

template <int kCount>
[[gnu::flatten]] Step* CallWithReferences(FastLoop& loop, Step* step) {
  if (!loop.Stack().HasTemporaries(ArgumentCount<kCount>(*step))) return loop.Defer(step);
  loop.ClearPendingArguments();
  if (IsThreadSafeMode()) [[unlikely]]
    return EnterWithReferences<kCount, true>(loop, step, *step->callee);
  return EnterWithReferences<kCount, false>(loop, step, *step->callee);
}

// The receiver that a virtual call's first argument leads to, and the callee for its class. Null
// where the argument leads to no instance, or the class's function is no script code that the loop
// runs. Where another thread may rebind a Reference on the way, the caller holds the reference lock
// from here until the receiver is bound.
[[gnu::always_inline]] inline Callee* FindVirtualCallee(FastLoop& loop, Step& step, Slot& argument,
                                                        FoundReceiver& found) {
  // With another thread, under the lock wherever the argument may be shared.
  found.target = TargetOf<false>(argument);
  if (!found.target.object || !IsInstance(*found.target.object)) return nullptr;
  found.class_info = found.target.object->GetClassInfo();
  const int32_t function_offset = found.target.window.function_offset;
  const CallCache& cache = *step.cache;
  const CallCache::Receiver* known = &cache.receivers[0];
  if (known->class_info != found.class_info || known->function_offset != function_offset) {
    known = &cache.receivers[1];
    if (known->class_info != found.class_info || known->function_offset != function_offset) {
      known = &FindKnownReceiver(loop, step, *found.class_info, function_offset);
    }
  }
  found.window = known->window;
  return known->callee;
}

// Binds a virtual call's arguments to the callee found for its receiver the short way, and opens
// its frame. False, having changed nothing, where the short way does not fit.
template <int kCount, bool kBesideThreads>
[[gnu::always_inline]] inline bool TryBindVirtual(FastLoop& loop, Step* step, Callee& callee,
                                                  Slot* arguments, const FoundReceiver& receiver) {
  const ShadowStack& stack = loop.Stack();
  const ptrdiff_t count = ArgumentCount<kCount>(*step);
  if (callee.binding == Callee::Binding::kReferenceAndIntegers) [[likely]] {
    if (!FitIntegers<true, kCount, false>(stack, callee, arguments, count)) return false;
    BindIntegers<true, kCount, false, kBesideThreads>(loop, step, callee, arguments, count,
                                                      &receiver);
    return true;
  }
  if (callee.binding == Callee::Binding::kReferenceAndNumbers) {
    if (!FitIntegers<true, kCount, true>(stack, callee, arguments, count)) return false;
    BindIntegers<true, kCount, true, kBesideThreads>(loop, step, callee, arguments, count,
                                                     &receiver);
    return true;
  }
  if (callee.binding == Callee::Binding::kReferencesAndNumbers) {
    bool may_be_shared = false;  // The caller has looked at every argument already.
    if (!FitReferences<kCount, kBesideThreads>(stack, callee, arguments, count, may_be_shared)) {
      return false;
    }
    BindReferences<kCount, kBesideThreads>(loop, step, callee, arguments, count, &receiver);
    return true;
  }
  return false;
}

// The general way for a virtual call. The receiver comes by value, so that the short way can keep
// its own in registers.
[[gnu::noinline]] Step* EnterVirtualAnyway(FastLoop& loop, Step* step, Callee& callee,
                                           const FoundReceiver receiver) {
  return EnterAnyway(loop, step, callee, &receiver);
}

// Whether another thread, where one runs, may rebind where one of a call's arguments leads.
template <int kCount>
[[gnu::always_inline]] inline bool AnyMayBeShared(const Slot* arguments, ptrdiff_t count) {
  bool may_be_shared = false;
#pragma GCC unroll 16
  for (ptrdiff_t index = 0; index < count; ++index) {
    may_be_shared |= arguments[index].IsReference() && MayBeShared(arguments[index]);
  }
  return may_be_shared;
}

// A virtual call beside another script thread: from the look at where the receiver leads until
// the arguments are bound, it holds the reference lock wherever another thread may rebind what an
// argument leads through, so that it finds the receiver once. The general way looks at the
// receiver again under a lock of its own.
template <int kCount>
[[gnu::always_inline]] inline Step* CallVirtualBesideThreads(FastLoop& loop, Step* step) {
  const ptrdiff_t count = ArgumentCount<kCount>(*step);
  Slot* const arguments = &loop.Stack().Top(count - 1);
  FoundReceiver receiver;
  Callee* callee = nullptr;
  bool is_bound = false;
  {
    const ReferenceLock lock(AnyMayBeShared<kCount>(arguments, count));
    callee = FindVirtualCallee(loop, *step, arguments[0], receiver);
    if (!callee) return loop.Defer(step);
    is_bound = TryBindVirtual<kCount, true>(loop, step, *callee, arguments, receiver);
  }
  if (!is_bound) return EnterVirtualAnyway(loop, step, *callee, receiver);
  return loop.GoTo(callee->body_address, callee->body);
}

template <int kCount>
[[gnu::flatten]] Step* CallVirtualWith(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  const ptrdiff_t count = ArgumentCount<kCount>(*step);
  if (!stack.HasTemporaries(count)) return loop.Defer(step);
  loop.ClearPendingArguments();
  // With no other thread nothing rebinds what the receiver is found through before it is bound.
  if (IsThreadSafeMode()) [[unlikely]]
    return CallVirtualBesideThreads<kCount>(loop, step);

  Slot* const arguments = &stack.Top(count - 1);
  FoundReceiver receiver;
  Callee* const callee = FindVirtualCallee(loop, *step, arguments[0], receiver);
  if (!callee) return loop.Defer(step);
  if (!TryBindVirtual<kCount, false>(loop, step, *callee, arguments, receiver)) [[unlikely]]
    return EnterVirtualAnyway(loop, step, *callee, receiver);
  return loop.GoTo(callee->body_address, callee->body);
}

template Step* CallWithIntegers<false, 1>(FastLoop& loop, Step* step);
template Step* CallWithIntegers<false, 2>(FastLoop& loop, Step* step);
template Step* CallWithIntegers<true, 2>(FastLoop& loop, Step* step);
template Step* CallVirtualWith<1>(FastLoop& loop, Step* step);
template Step* CallVirtualWith<2>(FastLoop& loop, Step* step);
template Step* CallVirtualWith<3>(FastLoop& loop, Step* step);

Step* CallWithIntegers(FastLoop& loop, Step* step) {
  return CallWithIntegers<false, kAnyCount>(loop, step);
}

Step* CallVirtual(FastLoop& loop, Step* step) { return CallVirtualWith<kAnyCount>(loop, step); }

StepHandler ChooseCall(const Callee& callee) {
  const size_t count = callee.parameters.size();
  switch (callee.binding) {
    case Callee::Binding::kIntegers:
      if (count == 1) return &CallWithIntegers<false, 1>;
      if (count == 2) return &CallWithIntegers<false, 2>;
      if (count == 3) return &CallWithIntegers<false, 3>;
      return &steps::CallWithIntegers;
    case Callee::Binding::kNumbers:
      if (count == 1) return &CallWithNumbers<false, 1>;
      if (count == 2) return &CallWithNumbers<false, 2>;
      if (count == 3) return &CallWithNumbers<false, 3>;
      if (count == 4) return &CallWithNumbers<false, 4>;
      return &CallWithNumbers<false, kAnyCount>;
    case Callee::Binding::kReferenceAndNumbers:
      if (count == 2) return &CallWithNumbers<true, 2>;
      if (count == 3) return &CallWithNumbers<true, 3>;
      return &CallWithNumbers<true, kAnyCount>;
    case Callee::Binding::kReferenceAndIntegers:
      if (count == 1) return &CallWithIntegers<true, 1>;
      if (count == 2) return &CallWithIntegers<true, 2>;
      return &CallWithIntegers<true, kAnyCount>;
    case Callee::Binding::kReferencesAndNumbers:  // Never one parameter alone.
      if (count == 2) return &CallWithReferences<2>;
      if (count == 3) return &CallWithReferences<3>;
      return &CallWithReferences<kAnyCount>;
    default:
      return &Call;
  }
}

StepHandler ChooseCallVirtual(uint32_t argument_count) {
  if (argument_count == 1) return &CallVirtualWith<1>;
  if (argument_count == 2) return &CallVirtualWith<2>;
  if (argument_count == 3) return &CallVirtualWith<3>;
  return &CallVirtual;
}

bool IsCall(StepHandler handler) {
  static constexpr StepHandler kCalls[] = {
      &Call,
      &CallWithIntegers<false, 1>,
      &CallWithIntegers<false, 2>,
      &CallWithIntegers<false, 3>,
      &steps::CallWithIntegers,
      &CallWithIntegers<true, 1>,
      &CallWithIntegers<true, 2>,
      &CallWithIntegers<true, kAnyCount>,
      &CallWithNumbers<false, 1>,
      &CallWithNumbers<false, 2>,
      &CallWithNumbers<false, 3>,
      &CallWithNumbers<false, 4>,
      &CallWithNumbers<false, kAnyCount>,
      &CallWithNumbers<true, 2>,
      &CallWithNumbers<true, 3>,
      &CallWithNumbers<true, kAnyCount>,
      &CallWithReferences<2>,
      &CallWithReferences<3>,
      &CallWithReferences<kAnyCount>,
      &CallVirtualWith<1>,
      &CallVirtualWith<2>,
      &CallVirtualWith<3>,
      &CallVirtual,
  };
  return std::ranges::count(kCalls, handler) > 0;
}
}  // namespace pimora::steps
