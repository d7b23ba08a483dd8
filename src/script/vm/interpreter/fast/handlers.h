// The handlers that the decoder chooses from. Each comment gives the instructions that one covers.
#pragma once

#include <span>

#include "script/vm/interpreter/fast/step.h"

namespace pimora::steps {

// ---- value_steps.cpp and arithmetic_steps.cpp. These choose by the step's operands and operation.

StepHandler ChoosePush(const Step& step);            // opLoad
StepHandler ChooseElement(const Step& step);         // opElement, opElementIndirect
StepHandler ChooseCopy(const Step& step);            // opExOperate2 kCopyValue
StepHandler ChooseTest(const Step& step);            // opCJump
StepHandler ChooseOperate(const Step& step);         // opOperate
StepHandler ChooseStore(const Step& step);           // opStore [opFree]
StepHandler ChooseCompare(const Step& step);         // opCompare
StepHandler ChooseCompareAndJump(const Step& step);  // opCompare opCJump

// opLoad of a number, opSwap and opStore: the value below converted to that number's kind.
Step* ConvertNumber(FastLoop& loop, Step* step);

Step* Free(FastLoop& loop, Step* step);             // opFree
Step* Unary(FastLoop& loop, Step* step);            // opUniOperate
Step* ToBoolean(FastLoop& loop, Step* step);        // opExOperate2 kBoolean
Step* SizeOf(FastLoop& loop, Step* step);           // opExOperate2 kSizeOf
Step* NarrowWindow(FastLoop& loop, Step* step);     // opExOperate2 kWindow
Step* CompareIdentity(FastLoop& loop, Step* step);  // opCompare kIdentical, kNotIdentical
// opStore kPlainAssignment of a stored value (an element, a member, a global) that keeps its
// result, as `Type& name := element` does.
Step* BindElement(FastLoop& loop, Step* step);
// Whether the step is an opStore kPlainAssignment that keeps its result, of a value that is no
// temporary, with the handler that ChooseStore() gives it, or BindElement() before that.
bool IsKeptAssignmentOfOperand(const Step& step);
// The same of a temporary, as the general handler runs it.
bool IsKeptAssignmentOfTemporary(const Step& step);
// Has the push of a local that a window narrows at once, to a base class, push it so narrowed.
void FuseWindows(std::span<Step> trace);

// ---- object_steps.cpp. The first three take over where the operands are not both numbers.

Step* OperateOnObjects(FastLoop& loop, Step* step, ValueView left, ValueView right);
Step* StoreToObject(FastLoop& loop, Step* step, ValueView destination, ValueView source);
// 0 unless both are Strings.
uint8_t CompareStrings(ValueView left, ValueView right);
// How two numbers of one kind compare; only Reals can be unordered.
template <typename Number>
[[gnu::always_inline]] inline uint8_t OutcomeOfNumbers(Number first, Number second) {
  if (first < second) return kOutcomeLess;
  if (first > second) return kOutcomeGreater;
  return first == second ? kOutcomeEqual : kOutcomeUnordered;
}
// The outcomes of an ordered comparison that a step's operation admits. A quickened step that
// compares Integers has them as a constant, so that it tests the relation itself rather
// than finding the outcome and then the bit; kAnyRelation reads them from the step.
inline constexpr uint8_t kOrderedOutcomes = kOutcomeLess | kOutcomeEqual | kOutcomeGreater;
inline constexpr uint8_t kAnyRelation = 0;

template <uint8_t kRelation>
[[gnu::always_inline]] inline bool HoldsBetween(const Step& step, int64_t first, int64_t second) {
  if constexpr (kRelation == kAnyRelation) {
    return (OutcomeOfNumbers(first, second) & step.operation) != 0;
  } else {
    assert((step.operation & kOrderedOutcomes) == kRelation && "the relation is the step's");
    if constexpr (kRelation == kOutcomeLess) return first < second;
    if constexpr (kRelation == (kOutcomeLess | kOutcomeEqual)) return first <= second;
    if constexpr (kRelation == kOutcomeEqual) return first == second;
    if constexpr (kRelation == (kOutcomeLess | kOutcomeGreater)) return first != second;
    if constexpr (kRelation == (kOutcomeEqual | kOutcomeGreater)) return first >= second;
    if constexpr (kRelation == kOutcomeGreater) return first > second;
  }
}

// How two values compare: 0 for operands that are left to the plain interpreter.
[[gnu::always_inline]] inline uint8_t OutcomeOf(ValueView left, ValueView right) {
  if (left.IsInteger() && right.IsInteger()) {
    const int64_t first = left.integer->value;
    const int64_t second = right.integer->value;
    return first < second ? kOutcomeLess : first == second ? kOutcomeEqual : kOutcomeGreater;
  }
  if (!left.IsNumber() || !right.IsNumber()) return CompareStrings(left, right);
  return OutcomeOfNumbers(left.ToReal(), right.ToReal());
}
// Of a step whose operation is a BinaryOperator, as opOperate's and opStore's are: what it does,
// whatever the handler.
inline bool Adds(const Step& step) {
  return static_cast<BinaryOperator>(step.operation) == BinaryOperator::kAdd;
}
inline bool AddsOrSubtracts(const Step& step) {
  return Adds(step) || static_cast<BinaryOperator>(step.operation) == BinaryOperator::kSubtract;
}
// Whether the step's handler is the general sum of two temporaries, as for `a + b`, neither fused
// nor quickened.
bool IsGeneralSumOfTemporaries(const Step& step);
// The String that the step compares a temporary with, where it is a comparison of a temporary with
// a constant or a local that is a String, and otherwise null. A step that would push a String only
// for that comparison may compare the text itself, and then have EndComparison() do the rest of the
// step, whose temporary it has not pushed.
const RTMString* ComparedText(FastLoop& loop, Step& step);
Step* EndComparison(FastLoop& loop, Step* step, uint8_t outcome);
Step* CallQuery(FastLoop& loop, Step* step);  // opCall kMember

// ---- frame_steps.cpp

StepHandler ChooseDeclare(const Step& step);  // opNew, by the variable's type
// Has the declaration of a number that the next step gives a constant, a local, a member or an
// element as its first value do that store too, where it can.
void FuseDeclarations(std::span<Step> trace);
Step* DeclareInstance(FastLoop& loop, Step* step);  // opNew of an instance of a script class
// The end of a declaration whose variable is not at the frame's next position: names it there.
Step* NameDeclaredVariable(FastLoop& loop, Step* step);
// Whether the handler is one of those that ChooseDeclare() gives, or DeclareInstance.
bool IsDeclaration(StepHandler handler);

Step* Plain(FastLoop& loop, Step* step);           // Anything else.
Step* Jump(FastLoop& loop, Step* step);            // opJump
Step* Enter(FastLoop& loop, Step* step);           // opEnter of a block
Step* EnterDeclaring(FastLoop& loop, Step* step);  // The same, where the block declares at once
Step* Leave(FastLoop& loop, Step* step);           // opLeave

// ---- call_steps.cpp

// Call and CallVirtual, or one of their shorter forms, by how the arguments become parameters.
StepHandler ChooseCall(const Callee& callee);
StepHandler ChooseCallVirtual(uint32_t argument_count);

Step* Call(FastLoop& loop, Step* step);              // opExCall or opCall, and the callee's opEnter
Step* CallWithIntegers(FastLoop& loop, Step* step);  // The same, where it has only Integers
Step* CallVirtual(FastLoop& loop, Step* step);       // opCallMember, and the callee's opEnter
// Some of the shorter forms, which a step before a call may run directly.
template <bool kReceiver, int kCount>
Step* CallWithIntegers(FastLoop& loop, Step* step);
template <int kCount>
Step* CallVirtualWith(FastLoop& loop, Step* step);
// Whether the handler is one of those that ChooseCall() and ChooseCallVirtual() give.
bool IsCall(StepHandler handler);

// ---- return_steps.cpp

Step* ReturnValue(FastLoop& loop, Step* step);  // opExReturn, opReturn
Step* ReturnNothing(FastLoop& loop, Step* step);

// ---- reference_steps.cpp

Step* PushNewInstance(FastLoop& loop, Step* step);  // opLoad of a class object
// opLoad of a class object, opStore kPlainAssignment to the declared Reference on top.
Step* BindNewInstance(FastLoop& loop, Step* step);
Step* BindReference(FastLoop& loop, Step* step);  // opExOperate kBindReference
// `Type& name := temporary` of a temporary Reference that owns its value, as a call returns one, to
// the variable just declared below it.
Step* AdoptOwnedTemporary(FastLoop& loop, Step* step, Slot& variable);

// ---- switch_steps.cpp

// Each Case of a Switch: opLoad of the stack's top, opLoad of a constant, opCompare kEqual,
// opCJump, opFree, opJump. Then opFree, and an opJump to the Default where there is one.
Step* Switch(FastLoop& loop, Step* step);
// Gives the cases that are all Integers, and close together, a table.
void IndexCases(SwitchCases& cases);
// Has a step that pushes a local only for the Switch after it test the local itself.
void FuseSwitches(std::span<Step> trace);

// ---- assignment_steps.cpp

// Has the push of a variable that a computation of Integers is stored to do that computation and
// the store itself, where it can.
void FuseAssignments(std::span<Step> trace);
// Whether the handler is that of a push that stores an element of an element to its variable.
bool IsElementAssignment(StepHandler handler);

// ---- fused_steps.cpp

// Has steps before a call or a return run the step after them themselves, where they can.
void FuseSteps(std::span<Step> trace);
// Has the declaration of an Integer compute and store its first value too, where it can.
void FuseDeclaredComputations(std::span<Step> trace);

// ---- pass_steps.cpp

// Has the opLeave that ends a pass through a counted loop do the counter's step, the test and the
// next pass's opEnter as well, where it can, and links it to those steps.
void FuseEndsOfPasses(std::span<Step> trace);

}  // namespace pimora::steps
