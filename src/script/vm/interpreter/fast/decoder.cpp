/*
 * Turns an image's bytes into traces: runs of linked steps, each with a handler that covers one
 * instruction or several. StepAt looks a trace up by address and has DecodeTrace build it on a
 * miss. DecodeTrace reads one step after another with a fresh StepReader, links them and hands
 * them to the fusing passes. StepReader tries long shapes first, on copies of itself, and settles
 * for a Plain step when none fits. Steps hold pointers to callees, call caches and switch tables
 * that the Decoder keeps, so it must outlive them.
 */
#include "script/vm/interpreter/fast/decoder.h"

#include <algorithm>

#include "script/object/types/class_info.h"
#include "script/vm/image/execution_image.h"
#include "script/vm/interpreter/fast/handlers.h"
#include "script/vm/interpreter/operand_reader.h"

namespace pimora {
namespace {

// These two bound what overlapping traces can cost.
constexpr size_t kMaxTraceLength = 64;
// A jump that is followed leaves no step in the trace; the next one is kept and ends it. The limit
// also keeps a jump to itself from being followed forever.
constexpr int kMaxJumpsFollowed = 1;
// How many parts of a condition a jump may skip.
constexpr int kMaxJumpsThreaded = 8;

// By Comparison.
constexpr uint8_t kTrueOutcomes[] = {
    kEveryOutcome & ~kOutcomeEqual, kOutcomeEqual,   kOutcomeLess,
    kOutcomeLess | kOutcomeEqual,   kOutcomeGreater, kOutcomeGreater | kOutcomeEqual,
};

// Picks the narrowest binding that fits the whole list, so the tests run from strict to loose.
// (Integer, Integer) gives kIntegers, (Reference, Real) gives kReferenceAndNumbers, and (Integer,
// Reference) gives kReferencesAndNumbers because the Reference is not in front.
Callee::Binding BindingOf(std::span<const SlotVariable> parameters) {
  const auto is_integer = [](const SlotVariable& parameter) {
    return parameter.type == TypeCode::kInteger;
  };
  const auto is_number = [](const SlotVariable& parameter) {
    return parameter.type == TypeCode::kInteger || parameter.type == TypeCode::kReal;
  };
  const auto is_reference_or_number = [&is_number](const SlotVariable& parameter) {
    return parameter.type == TypeCode::kReference || is_number(parameter);
  };
  if (std::ranges::all_of(parameters, is_integer)) return Callee::Binding::kIntegers;
  if (std::ranges::all_of(parameters, is_number)) return Callee::Binding::kNumbers;
  if (!std::ranges::all_of(parameters, is_reference_or_number)) return Callee::Binding::kOther;
  // The list cannot be empty here: all_of holds for an empty one, so the first test has already
  // returned kIntegers. front() and subspan(1) rely on that.
  if (parameters.front().type != TypeCode::kReference) {
    return Callee::Binding::kReferencesAndNumbers;
  }
  // A lone Reference leaves an empty rest, which passes this test, and so counts as
  // kReferenceAndIntegers.
  if (std::ranges::all_of(parameters.subspan(1), is_integer)) {
    return Callee::Binding::kReferenceAndIntegers;
  }
  if (std::ranges::all_of(parameters.subspan(1), is_number)) {
    return Callee::Binding::kReferenceAndNumbers;
  }
  return Callee::Binding::kReferencesAndNumbers;
}

// After these handlers, control does not simply go on to the bytes that follow, or, for Plain, the
// length of the instruction is not known. Calls are not listed, as they come back to the step
// after them.
bool EndsTrace(const Step& step) {
  return step.handler == &steps::Plain || step.handler == &steps::Jump ||
         step.handler == &steps::Switch || step.handler == &steps::ReturnValue ||
         step.handler == &steps::ReturnNothing;
}

// A block whose own steps in the trace declare a variable opens a virtual frame at once, rather
// than a quiet block that the declaration would make one.
void NoteBlocksThatDeclare(std::span<Step> trace) {
  // Runs front to back, so the blocks after the current one still have steps::Enter as their
  // handler and the scan below can recognize them. In Enter, declaration, Enter, Leave the first
  // block is changed and the second is not.
  for (size_t index = 0; index < trace.size(); ++index) {
    if (trace[index].handler != &steps::Enter) continue;
    for (const Step& later : trace.subspan(index + 1)) {
      // A nested block ends the scan, so its declarations do not count for the outer one, nor do
      // declarations that come after it.
      if (later.handler == &steps::Enter || later.handler == &steps::Leave) break;
      if (steps::IsDeclaration(later.handler)) {
        trace[index].handler = &steps::EnterDeclaring;
        break;
      }
    }
  }
}

}  // namespace

// Reads one step. A member that answers false or null may have consumed anything, so whoever wants
// to try something else keeps a copy of the reader.
class StepReader {
 public:
  StepReader(Decoder& decoder, uint32_t address) : decoder_(&decoder), counter_(address) {
    step_.address = address;
  }

  // The longest step that starts here.
  Step ReadStep();
  std::optional<Callee> ReadCallee();
  // Where the next step begins. After a Plain step this is still the step's own address, since the
  // attempts that failed ran on copies.
  uint32_t Counter() const { return counter_; }

 private:
  // ---- Bytes.

  template <typename Reading>
  auto Take(Reading reading) {
    // The OperandReader moves counter_ itself, so consecutive calls read consecutive bytes.
    OperandReader code(decoder_->code_, counter_);
    const auto value = reading(code);
    // A failure sticks but does not stop the reading. Callers may read on and leave the verdict to
    // Try or ReadCallee, which check the flag at the end.
    failed_ = failed_ || code.Result().Failed();
    return value;
  }

  template <typename T>
  T Read() {
    return Take([](OperandReader& code) { return code.Read<T>(); });
  }

  uint32_t ReadTarget() {
    return Take([](OperandReader& code) { return code.ReadTarget(); });
  }

  RTMOpcode ReadOpcode() {
    ++step_.instruction_count;
    return Read<RTMOpcode>();
  }

  // Consumes an instruction only if it begins with these bytes.
  template <typename... Bytes>
  bool Accept(Bytes... bytes) {
    // Works on a local counter, so a mismatch consumes nothing. The type of each argument decides
    // how much is read for it: int32_t{-1} compares four bytes, uint8_t{0} one. A match counts as
    // one instruction, however many bytes were listed.
    uint32_t counter = counter_;
    OperandReader code(decoder_->code_, counter);
    if (!((code.Read<Bytes>() == bytes) && ...) || code.Result().Failed()) return false;
    counter_ = counter;
    ++step_.instruction_count;
    return true;
  }

  // A truth converted again stays the same truth. `a && b && c` converts each middle term twice,
  // as the right side of one && and as the left side of the next, and a step covers both. Bounded,
  // so that a step's count of instructions stays small.
  void AcceptTruthConversions() {
    constexpr int kMostConversions = 4;
    for (int count = 0; count < kMostConversions; ++count) {
      if (!Accept(opExOperate2, RTMSpecialOperation::kBoolean)) return;
    }
  }

  // Keeps what `reading` has consumed only if it succeeds.
  template <typename Reading>
  bool Try(Reading reading) {
    // The copy includes step_, so half-filled operands and instruction counts vanish with a failed
    // attempt. What lies outside the reader is not rolled back: captured variables and entries
    // added to the Decoder stay. `reading` must work through its parameter, since *this is
    // overwritten on success.
    StepReader trial = *this;
    if (!reading(trial) || trial.failed_) return false;
    *this = trial;
    return true;
  }

  RTMString* ReadConstantString();
  InternedName ReadName();
  bool ReadVariable(SlotVariable& variable);
  bool ReadInstance();
  bool ReadMadeClass();

  // ---- Operands.

  bool ReadConstant();
  bool ReadIntegerConstant(int64_t& value);
  bool ReadOperand(Operand& operand);
  void ExtendToElement(Operand& operand);

  // ---- Steps.

  bool Finish(StepHandler handler) { return (step_.handler = handler) != nullptr; }
  StepHandler ReadNewInstance();
  StepHandler ReadConversion();
  StepHandler ReadBinary();
  StepHandler ReadStore();
  StepHandler ReadCompare();
  StepHandler ReadUnary();
  StepHandler ReadWithoutOperands();
  StepHandler ReadSpecialOperation();
  StepHandler ReadCallByName();
  StepHandler ReadExtendedCall();
  StepHandler ReadVirtualCall();
  StepHandler ReadSwitch();
  bool ReadCaseTest(SwitchCases& cases);
  StepHandler CallAddress(uint32_t address);
  uint8_t ReadConditionalJump();

  Decoder* decoder_;
  uint32_t counter_;
  bool failed_ = false;
  Step step_;
};

// ---- Names and types.

RTMString* StepReader::ReadConstantString() {
  // A name held inline yields null, which ReadConstant turns into a refusal.
  const NameOperand name = Take([](OperandReader& code) { return code.ReadName(); });
  return name.is_constant ? decoder_->image_.GetConstantString(name.constant_index) : nullptr;
}

InternedName StepReader::ReadName() {
  const NameOperand name = Take([](OperandReader& code) { return code.ReadName(); });
  const RTMString* constant =
      name.is_constant ? decoder_->image_.GetConstantString(name.constant_index) : nullptr;
  // An index for which the image has no string falls back to the inline text as well.
  return constant ? InternedName(constant->View()) : InternedName(name.InlineText());
}

bool StepReader::ReadVariable(SlotVariable& variable) {
  const auto type = Read<TypeCode>();
  // The mask carries the width of the narrower integer types, whose type field is left at its
  // default. A type that is neither named here nor has a mask narrower than kInt64Mask is refused.
  variable.mask = RTMInteger::MaskOfTypeCode(type);
  if (type == TypeCode::kReal || type == TypeCode::kString || type == TypeCode::kReference) {
    variable.type = type;
  } else if (type != TypeCode::kInteger && type != TypeCode::kInteger64 &&
             variable.mask == kInt64Mask) {
    return false;
  }
  variable.name = ReadName();
  return true;
}

// An instance of a script class that is made without running code, and that ends quietly until
// something refers to it or to a member.
bool StepReader::ReadInstance() {
  if (Read<RTMOperandType>() != RTMOperandType::kClassObject) return false;
  RTMClassInfo* class_info = decoder_->image_.GetClass(Read<uint32_t>());
  // Read ahead of the checks because it comes next in the bytes. On a refusal the caller's Try
  // drops it, and ReadVariable starts again from the same place.
  step_.variable.name = ReadName();
  if (!class_info || class_info->IsEnumerator() || class_info->IsNative() ||
      class_info->IsAbstract() || !class_info->GetDestructors().empty()) {
    return false;
  }
  const bool has_scalar_members = std::ranges::all_of(
      class_info->GetMembers(),
      [](const RTMTypeDescriptor& member) { return IsScalar(member.prototype.get()); });
  step_.class_info = class_info;
  return has_scalar_members;
}

// A class whose instances are made without running code: its constructor, if any, is a call of
// its own after the instance is made.
bool StepReader::ReadMadeClass() {
  RTMClassInfo* class_info = decoder_->image_.GetClass(Read<uint32_t>());
  step_.class_info = class_info;
  // Unlike ReadInstance, this accepts classes with destructors or members that are not scalar.
  return class_info && !class_info->IsEnumerator() && !class_info->IsNative() &&
         !class_info->IsAbstract();
}

// Reads the header at a function's entry: opEnter, the name, the count and then the parameters. No
// trace is decoded here, so a function that calls itself causes no recursion. One parameter that
// cannot be held in a slot rules out the whole callee.
std::optional<Callee> StepReader::ReadCallee() {
  if (ReadOpcode() != opEnter) return std::nullopt;
  Callee callee{.name = ReadName()};
  const auto count = Read<uint32_t>();
  // Checked before the resize, so a damaged count cannot ask for a huge allocation.
  if (count > Callee::kMaxParameters) return std::nullopt;

  callee.parameters.resize(count);
  for (SlotVariable& parameter : callee.parameters) {
    if (!ReadVariable(parameter)) return std::nullopt;
  }
  callee.binding = BindingOf(callee.parameters);
  for (const SlotVariable& parameter : callee.parameters) {
    callee.parameter_names.push_back(parameter.name);
  }
  callee.body_address = counter_;
  return failed_ ? std::nullopt : std::optional(std::move(callee));
}

// ---- Operands.

// A String is held as a place: the image's own constant, which handlers only ever read.
bool StepReader::ReadConstant() {
  Slot& constant = step_.constant;
  const auto integer = [&constant](int64_t value) {
    constant.SetInteger(value);
    return true;
  };
  // Values are widened by the type they were read as: the byte 0xFF becomes -1 as kInt8 and 255 as
  // kUint8, and four such bytes as kUint32 become 4294967295.
  switch (Read<RTMOperandType>()) {
    case RTMOperandType::kBoolean:
    case RTMOperandType::kInt8:
      return integer(Read<int8_t>());
    case RTMOperandType::kUint8:
      return integer(Read<uint8_t>());
    case RTMOperandType::kInt16:
      return integer(Read<int16_t>());
    case RTMOperandType::kUint16:
      return integer(Read<uint16_t>());
    case RTMOperandType::kInteger:
    case RTMOperandType::kInt32:
      return integer(Read<int32_t>());
    case RTMOperandType::kUint32:
      return integer(Read<uint32_t>());
    case RTMOperandType::kInteger64:
      return integer(Read<int64_t>());
    case RTMOperandType::kReal:
      constant.SetReal(Read<double>());
      return true;
    case RTMOperandType::kReference:
      // A null place is a valid constant here, whereas a String without a constant in the image is
      // refused below.
      constant.SetPlace(nullptr);
      return true;
    case RTMOperandType::kString:
      constant.SetPlace(ReadConstantString());
      return constant.object != nullptr;
    default:
      return false;
  }
}

// A load of an Integer constant, which stays out of the step's own constant.
bool StepReader::ReadIntegerConstant(int64_t& value) {
  if (!Accept(opLoad, RTMStorage::kImmediate)) return false;
  const Slot kept = step_.constant;
  const bool is_integer = ReadConstant() && step_.constant.kind == Slot::Kind::kInteger;
  value = step_.constant.integer.value;
  step_.constant = kept;
  return is_integer;
}

bool StepReader::ReadOperand(Operand& operand) {
  if (ReadOpcode() != opLoad) return false;
  const auto storage = Read<RTMStorage>();
  if (storage == RTMStorage::kImmediate) {
    operand.source = OperandSource::kConstant;
    // A step has room for one constant, which belongs to its right operand. The addresses are
    // compared, so `operand` has to be a member of this reader's own step_, not of the reader it
    // was copied from.
    return &operand == &step_.right && ReadConstant();
  }

  if (Read<RTMSelector>() != RTMSelector::kIndex) return false;
  const auto index = Read<int32_t>();
  operand = {.source = OperandSource::kStored, .element = index};
  switch (storage) {
    case RTMStorage::kStack:
      operand = {.source = OperandSource::kLocal, .index = static_cast<uint32_t>(index)};
      ExtendToElement(operand);
      // A negative index is no local, so the operand is refused and the caller's Try undoes the
      // rest.
      return index >= 0;
    case RTMStorage::kThis:
      operand.path = Operand::Path::kMemberOfThis;
      return true;
    case RTMStorage::kGlobal:
      operand.path = Operand::Path::kGlobal;
      operand.index = static_cast<uint32_t>(index);  // The container, should an element follow.
      // Without a plain index there is no container to extend, but the global itself is still a
      // valid operand.
      if (index >= 0) ExtendToElement(operand);
      return true;
    case RTMStorage::kData:
      operand.path = Operand::Path::kData;
      return true;
    default:
      return false;
  }
}

// Takes `local.member`, `local[local]`, `local[local + constant]` and `local[local].member` as one
// operand, and the same elements of a global.
void StepReader::ExtendToElement(Operand& operand) {
  const bool is_local = operand.source == OperandSource::kLocal;
  int32_t element = 0;
  int32_t offset = 0;
  bool adds_to_key = false;
  // Both lambdas put their results in captured variables, not in `operand`: that reference points
  // into this reader's step_, while they run on a copy. The operand is filled in once, at the end.
  const auto read_key = [&element](StepReader& reader) {
    if (!reader.Accept(opLoad, RTMStorage::kStack, RTMSelector::kIndex)) return false;
    element = reader.Read<int32_t>();
    return element >= 0 && reader.Accept(opElementIndirect);
  };
  // The sum is computed at full width and then cut to the index's 32 bits, so only the low half of
  // the constant counts.
  const auto read_key_and_offset = [&element, &offset, &adds_to_key](StepReader& reader) {
    if (!reader.Accept(opLoad, RTMStorage::kStack, RTMSelector::kIndex)) return false;
    element = reader.Read<int32_t>();
    int64_t constant = 0;
    if (element < 0 || !reader.ReadIntegerConstant(constant)) return false;
    const bool adds = reader.Accept(opOperate, static_cast<uint8_t>(BinaryOperator::kAdd));
    if (!adds && !reader.Accept(opOperate, static_cast<uint8_t>(BinaryOperator::kSubtract)))
      return false;
    // For `a[i - 1]` the constant 1 becomes 0U - 1, which is -1 as an int32_t. Unsigned arithmetic
    // wraps, so negating the lowest 32-bit value does not overflow.
    const auto low = static_cast<uint32_t>(constant);
    offset = static_cast<int32_t>(adds ? low : 0U - low);
    // This copy of the sum may be present or not; the result is ignored because both forms mean
    // the same key.
    reader.Accept(opExOperate2, RTMSpecialOperation::kCopyValue);
    adds_to_key = reader.Accept(opElementIndirect);
    return adds_to_key;
  };
  if (is_local && Accept(opElement, RTMSelector::kIndex)) {
    operand.path = Operand::Path::kMemberOfLocal;
    element = Read<int32_t>();
  } else if (Try(read_key)) {
    operand.path = is_local ? Operand::Path::kElementOfLocal : Operand::Path::kElementOfGlobal;
    if (Accept(opElement, RTMSelector::kIndex)) {
      operand.path = is_local ? Operand::Path::kMemberOfElementOfLocal
                              : Operand::Path::kMemberOfElementOfGlobal;
      // With a member behind the element, the fields change roles: `offset` now holds the local
      // that is the key and `element` the member. For key local 3 and member 2 that is offset 3,
      // element 2, and `path` tells handlers which reading applies.
      offset = element;
      element = Read<int32_t>();
    }
  } else if (Try(read_key_and_offset)) {
    operand.path = is_local ? Operand::Path::kElementOfLocal : Operand::Path::kElementOfGlobal;
  } else {
    // Nothing fits, so the operand stays the plain local or global the caller set up.
    return;
  }
  operand.source = OperandSource::kStored;
  operand.element = element;
  operand.offset = offset;
  operand.adds_to_key = adds_to_key;
}

// ---- Steps.

Step StepReader::ReadStep() {
  const auto two_operands = [](StepReader& reader) {
    return reader.ReadOperand(reader.step_.left) && reader.ReadOperand(reader.step_.right) &&
           reader.Finish(reader.ReadBinary());
  };
  // Serves operands already on the stack as well as one just read into `right`. Each attempt has
  // its own Try, so ReadUnary starts where ReadBinary did.
  const auto consumer = [](StepReader& reader) {
    return reader.Try([](StepReader& next) { return next.Finish(next.ReadBinary()); }) ||
           reader.Try([](StepReader& next) { return next.Finish(next.ReadUnary()); });
  };
  // If nothing that follows can use the operand, the step just pushes it and the next step begins
  // after the load.
  const auto one_operand = [&consumer](StepReader& reader) {
    return reader.ReadOperand(reader.step_.right) &&
           (consumer(reader) || reader.Finish(steps::ChoosePush(reader.step_)));
  };
  const auto other = [](StepReader& reader) { return reader.Finish(reader.ReadWithoutOperands()); };
  const auto switch_tests = [](StepReader& reader) { return reader.Finish(reader.ReadSwitch()); };

  const auto new_instance = [](StepReader& reader) {
    return reader.Finish(reader.ReadNewInstance());
  };
  const auto conversion = [](StepReader& reader) { return reader.Finish(reader.ReadConversion()); };

  // The longer shapes come first: if one_operand preceded two_operands, `a + b` would become a
  // push of `a` and a second step. The switch tests, `new` and conversions begin with loads too,
  // so they must come before the general operands. Each attempt undoes itself, which leaves step_
  // untouched for the Plain step.
  if (!Try(switch_tests) && !Try(new_instance) && !Try(conversion) && !Try(two_operands) &&
      !Try(one_operand) && !consumer(*this) && !Try(other)) {
    step_.handler = &steps::Plain;
    step_.instruction_count = 1;
  }
  return step_;
}

// `new Class`, and `Class& name := new Class` where the store keeps the declared variable.
StepHandler StepReader::ReadNewInstance() {
  if (!Accept(opLoad, RTMStorage::kImmediate, RTMOperandType::kClassObject) || !ReadMadeClass()) {
    return nullptr;
  }
  // If the store's result is freed, the instance is only pushed and the store becomes a step of
  // its own.
  const bool binds = Try([](StepReader& reader) {
    return reader.Accept(opStore, kPlainAssignment) && !reader.Accept(opFree);
  });
  return binds ? &steps::BindNewInstance : &steps::PushNewInstance;
}

// The compiler converts a value to a number of another kind by pushing a number of that kind,
// swapping it below the value and storing the value into it, which stays as the result. Only the
// constant's kind counts, as the store replaces its value whole.
StepHandler StepReader::ReadConversion() {
  // The comparison relies on the order of Slot::Kind: kinds after kReal are not numbers and are
  // turned down.
  if (!ReadOperand(step_.right) || step_.right.source != OperandSource::kConstant ||
      step_.constant.kind > Slot::Kind::kReal) {
    return nullptr;
  }
  constexpr int32_t kTop = 0;
  constexpr int32_t kBelowTop = 1;
  if (!Accept(opSwap, uint8_t{0}, kTop, kBelowTop) || !Accept(opStore, kPlainAssignment)) {
    return nullptr;
  }
  // A following free means the stored value is not kept, so this is no conversion.
  return Accept(opFree) ? nullptr : &steps::ConvertNumber;
}

StepHandler StepReader::ReadBinary() {
  switch (ReadOpcode()) {
    case opOperate:
      step_.operation = Read<uint8_t>();
      Accept(opExOperate2, RTMSpecialOperation::kCopyValue);  // A handler's result is a copy.
      return steps::ChooseOperate(step_);
    case opStore:
      return ReadStore();
    case opCompare:
      return ReadCompare();
    case opElementIndirect:
      return steps::ChooseElement(step_);
    default:
      return nullptr;
  }
}

StepHandler StepReader::ReadStore() {
  step_.operation = Read<uint8_t>();
  // A store leaves its result on the stack unless a free follows, and that free becomes part of
  // the step.
  step_.keeps_result = !Accept(opFree);
  // Refusing here makes ReadStep fall back to shorter shapes: the left side is pushed by its own
  // step, and the next step reads the right side and stores with a temporary on the left.
  if (step_.keeps_result && step_.left.source != OperandSource::kTemporary) return nullptr;
  const StepHandler store = steps::ChooseStore(step_);
  const bool may_bind = step_.keeps_result && step_.operation == kPlainAssignment &&
                        step_.right.source == OperandSource::kStored;
  if (!may_bind || !store) return store;
  // The ordinary store stays at hand, so BindElement has a handler to turn to when binding does
  // not apply.
  step_.fallback = store;
  return &steps::BindElement;
}

StepHandler StepReader::ReadCompare() {
  const auto comparison = Read<uint8_t>();
  if (comparison >= std::size(kTrueOutcomes)) return nullptr;
  // From here on the operation is the set of outcomes that count as true, not the Comparison. `a <
  // b` becomes kOutcomeLess.
  step_.operation = kTrueOutcomes[comparison];
  AcceptTruthConversions();  // The result is a truth value already.

  const bool jumps = Try([](StepReader& reader) {
    if (!reader.Accept(opCJump)) return false;
    const uint8_t flags = reader.ReadConditionalJump();
    // The xor turns a jump on false into a jump on the opposite set: kOutcomeLess becomes each
    // outcome except kOutcomeLess, so the handler needs one kind of test. If the Try fails, this
    // change is dropped and the step yields a truth value instead.
    if ((flags & kJumpIfTrue) == 0) reader.step_.operation ^= kEveryOutcome;
    return (flags & kJumpKeepsTruth) == 0;
  });
  return jumps ? steps::ChooseCompareAndJump(step_) : steps::ChooseCompare(step_);
}

// && and || jump with their truth value to another test of it, whose outcome is therefore known.
uint8_t StepReader::ReadConditionalJump() {
  // counter_ ends up behind this first jump, which is where control goes if it is not taken. The
  // jumps looked at below are read by separate readers and do not add to this step's count of
  // instructions.
  auto flags = Read<uint8_t>();
  step_.target_address = ReadTarget();
  for (int count = 0; count < kMaxJumpsThreaded && (flags & kJumpKeepsTruth) != 0; ++count) {
    StepReader next(*decoder_, step_.target_address);
    next.AcceptTruthConversions();
    if (!next.Accept(opCJump)) break;
    const auto next_flags = next.Read<uint8_t>();
    const uint32_t next_target = next.ReadTarget();
    if (next.failed_) break;

    // The truth carried along equals the condition of the jump. In `a && b || c` a false `a`
    // arrives at a jump on true, so it goes on behind that jump, which has used up the truth;
    // hence only kJumpIfTrue is kept. In `a && b && c` it meets another jump on false and takes
    // over that jump's target and flags.
    const bool jumps_again = (next_flags & kJumpIfTrue) == (flags & kJumpIfTrue);
    step_.target_address = jumps_again ? next_target : next.counter_;
    flags = jumps_again ? next_flags : flags & kJumpIfTrue;
  }
  return flags;
}

StepHandler StepReader::ReadUnary() {
  if (Accept(opExOperate2, RTMSpecialOperation::kCopyValue)) return steps::ChooseCopy(step_);
  // Conversions without a jump behind them make this return null. The operand is then pushed, and
  // ToBoolean follows as its own step.
  AcceptTruthConversions();
  if (!Accept(opCJump)) return nullptr;
  step_.operation = ReadConditionalJump();
  return steps::ChooseTest(step_);
}

StepHandler StepReader::ReadWithoutOperands() {
  const RTMOpcode opcode = ReadOpcode();
  switch (opcode) {
    case opNew:
      if (Read<RTMStorage>() != RTMStorage::kStack) return nullptr;
      if (Try([](StepReader& reader) { return reader.ReadInstance(); })) {
        return &steps::DeclareInstance;
      }
      return ReadVariable(step_.variable) ? steps::ChooseDeclare(step_) : nullptr;
    case opFree:
      return &steps::Free;
    case opEnter:
      step_.variable.name = ReadName();
      // Only a nameless opEnter with a count of zero opens a block here; others, such as function
      // headers with parameters, are left to Plain.
      return Read<int32_t>() == 0 && step_.variable.name.View().empty() ? &steps::Enter : nullptr;
    case opLeave:
      step_.target_address = counter_;
      return &steps::Leave;
    case opJump:
      step_.target_address = ReadTarget();
      return &steps::Jump;
    case opElement:
      if (Read<RTMSelector>() != RTMSelector::kIndex) return nullptr;
      // The index in the instruction is presented as a constant right operand, so ChooseElement
      // serves this opcode and opElementIndirect alike.
      step_.right.source = OperandSource::kConstant;
      step_.constant.SetInteger(Read<int32_t>());
      return steps::ChooseElement(step_);
    case opUniOperate:
      step_.operation = Read<uint8_t>();
      return &steps::Unary;
    case opCompare:
      step_.operation = Read<uint8_t>();
      // Reached when ReadBinary has turned the comparison down.
      return step_.operation <= static_cast<int>(Comparison::kIdentical) ? &steps::CompareIdentity
                                                                         : nullptr;
    case opExOperate:
      return Read<RTMSetUpOperation>() == RTMSetUpOperation::kBindReference ? &steps::BindReference
                                                                            : nullptr;
    case opExOperate2:
      return ReadSpecialOperation();
    case opCall:
      return ReadCallByName();
    case opExCall:
      return ReadExtendedCall();
    case opCallMember:
      return ReadVirtualCall();
    case opReturn:
      step_.operation = opcode;
      return Read<RTMReturnMode>() == RTMReturnMode::kNoValue ? &steps::ReturnNothing
                                                              : &steps::ReturnValue;
    case opExReturn:
      step_.operation = opcode;
      return Read<uint8_t>() == 0 ? &steps::ReturnNothing : &steps::ReturnValue;
    default:
      return nullptr;
  }
}

StepHandler StepReader::ReadSpecialOperation() {
  const auto operation = Read<RTMSpecialOperation>();
  if (operation == RTMSpecialOperation::kBoolean) return &steps::ToBoolean;
  if (operation == RTMSpecialOperation::kSizeOf) return &steps::SizeOf;
  if (operation != RTMSpecialOperation::kWindow) return nullptr;
  // Braced initializers are evaluated from left to right, which keeps the three reads in the order
  // of the bytes.
  step_.constant.window = {Read<int32_t>(), Read<int32_t>(), Read<int32_t>()};
  return &steps::NarrowWindow;
}

// ---- Calls.

// The image's functions come first among all names, so a module added later changes nothing.
StepHandler StepReader::ReadCallByName() {
  const auto kind = Read<RTMCallKind>();
  step_.argument_count = Read<uint32_t>();
  step_.variable.name = ReadName();
  // The address behind the call, where the return mode is found. It is peeked at rather than
  // consumed, so the next step begins there.
  step_.target_address = counter_;
  const RTMReturnMode mode = Take([](OperandReader& code) { return code.PeekReturnMode(); });
  if (mode == RTMReturnMode::kTailCall || mode == RTMReturnMode::kThrow) return nullptr;

  if (kind == RTMCallKind::kMember) {
    if (step_.argument_count == 0 || step_.argument_count > Callee::kMaxParameters) return nullptr;
    // The step keeps the address of this entry, so entries must not move when more are added. An
    // entry made in an attempt that Try later drops stays behind unused.
    step_.cache = &decoder_->caches_.emplace_back();
    return &steps::CallQuery;
  }
  const RTMImageFunction* function = decoder_->image_.FindFunction(step_.variable.name.View());
  return function && kind == RTMCallKind::kGlobal ? CallAddress(function->start_address) : nullptr;
}

StepHandler StepReader::ReadExtendedCall() {
  step_.argument_count = Read<uint32_t>();
  if (Read<uint8_t>() != 0 || Read<RTMCallTarget>() != RTMCallTarget::kAddress) return nullptr;
  return CallAddress(Read<uint32_t>());
}

StepHandler StepReader::CallAddress(uint32_t address) {
  step_.target_address = counter_;
  // Null both for a header that cannot be read and for a wrong number of arguments; either way the
  // call is left to Plain.
  step_.callee = decoder_->CalleeAt(address, step_.argument_count);
  if (!step_.callee) return nullptr;
  return steps::ChooseCall(*step_.callee);
}

StepHandler StepReader::ReadVirtualCall() {
  step_.argument_count = Read<uint32_t>();
  // Read just to get past it, as the step does not use it.
  Read<uint32_t>();  // The class.
  step_.right.index = Read<uint32_t>();
  step_.target_address = counter_;
  if (step_.argument_count == 0 || step_.argument_count > Callee::kMaxParameters) return nullptr;
  step_.cache = &decoder_->caches_.emplace_back();
  return steps::ChooseCallVirtual(step_.argument_count);
}

// ---- Switch.

// The tests that end a Switch, which the plain interpreter runs one after the other.
StepHandler StepReader::ReadSwitch() {
  SwitchCases cases;
  // Each success moves the reader past one test, and the first bytes that are not a test end the
  // loop.
  while (Try([&cases](StepReader& reader) { return reader.ReadCaseTest(cases); })) {
  }
  if (cases.cases.empty() || !Accept(opFree)) return nullptr;
  // Where control goes when no case matches: the target of the jump behind the tests, or the next
  // instruction if there is none.
  step_.target_address = Accept(opJump) ? ReadTarget() : counter_;
  steps::IndexCases(cases);
  // Taken after the move, so the step points at the table the Decoder keeps and not at the local
  // one.
  step_.switch_cases = &decoder_->switches_.emplace_back(std::move(cases));
  step_.instruction_count = 1;  // What Switch() leaves to the plain interpreter: see there.
  return &steps::Switch;
}

bool StepReader::ReadCaseTest(SwitchCases& cases) {
  // One test loads the switched value again from the top of the stack, compares it with a constant
  // and, if equal, frees the value and jumps to the case.
  if (!Accept(opLoad, RTMStorage::kStack, RTMSelector::kIndex, int32_t{-1})) return false;
  if (!Accept(opLoad, RTMStorage::kImmediate) || !ReadConstant()) return false;
  if (!Accept(opCompare, static_cast<uint8_t>(Comparison::kEqual))) return false;
  if (!Accept(opCJump, kJumpIfFalse)) return false;
  const uint32_t next_test = ReadTarget();
  if (!Accept(opFree, opJump)) return false;
  const uint32_t address = ReadTarget();
  // A mismatch has to lead straight to the bytes that follow, or the tests do not form one chain.
  if (next_test != counter_) return false;
  // Try does not undo changes to `cases`, so the case is added after the checks above.
  cases.cases.push_back({.constant = step_.constant, .address = address});
  return true;
}

// ---- Traces.

Step* Decoder::StepAt(uint32_t address) {
  auto found = traces_.find(address);
  if (found == traces_.end()) found = traces_.emplace(address, DecodeTrace(address)).first;
  // Points into the vector's heap storage, which stays where it is even if the vector object is
  // moved.
  return found->second.data();
}

// Steps are read until one ends the trace. `next` and `resume` then link neighbours within the
// vector's storage; returning the vector moves it without moving its elements, so the links hold.
std::vector<Step> Decoder::DecodeTrace(uint32_t address) {
  std::vector<Step> trace;
  int jumps_followed = 0;
  while (trace.empty() || !EndsTrace(trace.back())) {
    StepReader reader(*this, address);
    // At the limit a Jump to the address not yet decoded closes the trace, and decoding goes on
    // from there in a trace of its own.
    Step step = trace.size() < kMaxTraceLength
                    ? reader.ReadStep()
                    : Step{.handler = &steps::Jump, .address = address, .target_address = address};
    // The counter grows only for jumps, as && skips the increment otherwise. The first jump sees 0
    // < 1 and is followed; the second sees 1 < 1 and is pushed, which ends the loop.
    const bool follows = step.handler == &steps::Jump && jumps_followed++ < kMaxJumpsFollowed;
    address = follows ? step.target_address : reader.Counter();
    step.resume_address = address;
    if (!follows) trace.push_back(step);
  }

  // Has to come before the linking, since it may reallocate and would leave the pointers dangling.
  trace.shrink_to_fit();
  for (size_t index = 1; index < trace.size(); ++index) {
    trace[index - 1].next = &trace[index];
    trace[index - 1].resume = &trace[index];
  }
  // Compares handlers with steps::Enter and steps::Leave, so it runs while they are still the ones
  // ReadStep chose, ahead of the fusing passes.
  NoteBlocksThatDeclare(trace);
  steps::FuseWindows(trace);
  steps::FuseSwitches(trace);
  steps::FuseAssignments(trace);
  steps::FuseSteps(trace);
  steps::FuseEndsOfPasses(trace);
  steps::FuseDeclarations(trace);
  steps::FuseDeclaredComputations(trace);
  return trace;
}

Callee* Decoder::CalleeAt(uint32_t address, uint32_t argument_count) {
  auto found = callees_.find(address);
  if (found == callees_.end()) {
    // A header that cannot be read is stored as an empty optional, so it is not tried again at the
    // next call.
    found = callees_.emplace(address, StepReader(*this, address).ReadCallee()).first;
  }
  std::optional<Callee>& callee = found->second;
  // The count is checked per call: a call with the wrong number of arguments gets null, while
  // others to the same function still get the callee.
  return callee && callee->parameters.size() == argument_count ? &*callee : nullptr;
}

}  // namespace pimora
