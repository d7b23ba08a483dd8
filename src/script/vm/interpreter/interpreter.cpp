// Dispatch, the operands that need the image, and the instructions too small for a file.
#include "script/vm/interpreter/interpreter.h"

#include "script/vm/image/execution_image.h"

namespace pimora {

ZAMError Interpreter::Step() {
  // The check comes before the read, so running off the end of the code is an error and not a
  // stray opcode.
  if (!code_.Holds(1)) return kBadInstruction;
  switch (code_.Read<RTMOpcode>()) {
    case opNew:
      return New();
    case opFree:
      return Free();
    case opLoad:
      return Load();
    case opStore:
      return Store();
    case opEnter:
      return Enter();
    case opLeave:
      return Leave();
    case opJump:
      return Jump();
    case opCJump:
      return ConditionalJump();
    case opCall:
      return Call();
    case opReturn:
      return Return();
    case opElement:
      return Element();
    case opElementIndirect:
      return ElementIndirect();
    case opOperate:
      return Operate();
    case opUniOperate:
      return UnaryOperate();
    case opCompare:
      return Compare();
    case opExOperate:
      return SetUp();
    case opExOperate2:
      return SpecialOperate();
    case opExCall:
      return ExtendedCall();
    case opExReturn:
      return ExtendedReturn();
    case opCallMember:
      return CallMember();
    case opCallNativeMember:
      return CallNativeMember();
    case opSwap:
      return Swap();
  }
  // An opcode that matches no case above ends here.
  return kBadInstruction;
}

// ---- Operands. There is code only with an image, so an instruction always has one.

InternedName Interpreter::ReadNameOperand() {
  const NameOperand operand = code_.ReadName();
  const RTMExecutionImage& image = *context_.image_;
  const RTMString* constant =
      operand.is_constant ? image.GetConstantString(operand.constant_index) : nullptr;
  // Inline operands come this way, and so does a constant index for which the image has no string.
  if (!constant) return InternedName(operand.InlineText());

  std::vector<InternedName>& names = context_.constant_names_;
  // The cache grows once, to the image's full count. The indexing below relies on that count
  // exceeding every index for which the image returns a string.
  if (operand.constant_index >= names.size()) names.resize(image.GetConstantStringCount());
  InternedName& name = names[operand.constant_index];
  // The first use of a constant fills its slot, and later reads find the name there without
  // interning the text again.
  if (!name) name = InternedName(constant->View());
  return name;
}

// Nothing is interned or cached here, and a constant index without a string gives empty text,
// where ReadNameOperand would use the inline text.
void Interpreter::ReadStringOperand(RTMString& string) {
  const NameOperand operand = code_.ReadName();
  if (!operand.is_constant) return string.SetText(operand.InlineText());
  const RTMString* constant = context_.image_->GetConstantString(operand.constant_index);
  string.SetText(constant ? constant->View() : u"");
}

// What follows the type depends on it: a name, a class index or nothing. Read failures are not
// reported here, so the caller has to check the reader's result before using the operand, as
// BindParameters does.
Interpreter::TypeOperand Interpreter::ReadTypeOperand(RTMOperandType type) {
  TypeOperand operand{.type = type};
  if (type == RTMOperandType::kNamedObject) operand.name = ReadNameOperand();
  if (type == RTMOperandType::kClassObject) operand.class_index = code_.Read<uint32_t>();
  return operand;
}

RTMClassInfo* Interpreter::ClassAt(uint32_t index) const {
  return context_.image_->GetClass(index);
}

// ---- The stack.

// The compiler expects a value from every call by name, and a void function leaves none.
ZAMError Interpreter::Free() {
  // The value is released and not just dropped, because scripts can see which destructors run.
  if (stack_.TemporaryCount() > 0) context_.ReleaseValue(stack_.PopObject());
  return zamErrSuccess;
}

ZAMError Interpreter::Swap() {
  // The byte has to be consumed although it is unused, or both counts would be read one byte
  // early.
  code_.Read<uint8_t>();  // Reserved.
  const auto first = code_.Read<uint32_t>();
  const auto second = code_.Read<uint32_t>();
  RETURN_IF_ERROR(code_.Result());
  return stack_.SwapTop(first, second) ? zamErrSuccess : u"swap 命令が失敗しました。";
}

// ---- Jumps.

ZAMError Interpreter::Jump() {
  const uint32_t target = code_.ReadTarget();
  RETURN_IF_ERROR(code_.Result());
  // The counter is set only once the target has been read successfully.
  context_.program_counter_ = target;
  return zamErrSuccess;
}

ZAMError Interpreter::ConditionalJump() {
  const auto flags = code_.Read<uint8_t>();
  const uint32_t target = code_.ReadTarget();
  RETURN_IF_ERROR(code_.Result());

  ValuePtr condition = stack_.PopObject();
  if (condition) SecureOperand(condition);
  RTMObject* value = FinalValue(condition.get());
  // A missing condition and one that leads to no value both end here.
  if (!value) return u"条件判定命令に判定フラグが指定されていません。";

  int32_t truth = kScriptFalse;
  const ZAMError error = value->ToBoolean(truth);
  // The jump is taken when the truth agrees with the flag: with kJumpIfTrue set, anything but
  // kScriptFalse jumps; with it clear, only kScriptFalse does.
  if (error.Succeeded() && (truth != kScriptFalse) == ((flags & kJumpIfTrue) != 0)) {
    context_.program_counter_ = target;
    // The truth is pushed only when the jump is taken, as a new Integer; falling through leaves
    // nothing on the stack.
    if (flags & kJumpKeepsTruth) stack_.PushObject(context_.NewInteger(truth));
  }
  // The value may belong to the condition, so the release waits until it has been evaluated. It
  // also happens when ToBoolean fails.
  context_.ReleaseValue(std::move(condition));
  return error;
}

}  // namespace pimora
