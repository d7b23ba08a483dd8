// Arithmetic, comparison, and the special operators on containers, References and types.
#include "script/object/runtime/nesting.h"
#include "script/object/values/hash.h"
#include "script/vm/interpreter/interpreter.h"

namespace pimora {
namespace {

constexpr ZAMError kNoDestination =
    u"演算命令にディステーネーションオペランドが指定されていません。";
constexpr ZAMError kOperandNotCopied = u"演算命令でオペランドの複製に失敗しました。";
constexpr ZAMError kNoSpecialOperand = u"特殊演算子にオペランドが指定されていません。";
constexpr ZAMError kUnknownSpecialOperator = u"定義されていない特殊演算子です。";
constexpr ZAMError kNoSetUpTarget = u"配列を生成するオブジェクトが見つかりませんでした。";

// Each dimension is one more Array inside the last.
constexpr uint32_t kMaxDimensions = NestingLevel::kLimit;

// The Reference that an operand designates: a variable, a member, an element or a parameter.
RTMReference* DesignatedReference(RTMObject* operand) {
  const auto* reference = As<RTMReference>(operand);
  return reference ? As<RTMReference>(reference->Referent()) : nullptr;
}

// A File is never copied for an operator: its duplicate would read and write at the file's start.
bool NeedsCopyAsOperand(RTMObject& operand) {
  if (!As<RTMReference>(&operand)) return false;
  RTMObject* value = FinalValue(&operand);
  return !value || value->Type() != TypeCode::kObject || !value->AsScriptFile();
}

}  // namespace

// Null when the value is nested too deeply.
ValuePtr Interpreter::CopyValue(RTMObject& value) {
  if (ValuePtr copy = CopyOfScalar(value)) return copy;
  return value.Duplicate();
}

// Null for anything but a number or a String, whose copies run no code.
ValuePtr Interpreter::CopyOfScalar(const RTMObject& value) {
  if (const auto* integer = As<RTMInteger>(&value)) {
    return context_.NewInteger(integer->Value(), integer->Mask());
  }
  if (const auto* real = As<RTMReal>(&value)) return context_.NewReal(real->Value());
  if (const auto* string = As<RTMString>(&value)) return context_.NewString(string->View());
  return nullptr;
}

// ---- Operands beside other script threads. A thread that rebinds a Reference on an operand's
// chain ends what the chain led to as soon as it lets the reference lock go. So an instruction that
// reads through a popped Reference first makes the value its own, under one hold of that lock: a
// number or a String is copied out, and anything else is held by the operand, bound straight to it
// as its last referrer (RTMReference::BindToFinalValue), which makes the operand its heir only
// where the value would otherwise end. A reader so sees the old value or the new one, never the
// Reference empty in between. Nothing runs under the lock but the copy. With one thread, nothing
// here changes what a script sees.

// True where the operand was a Reference to a number or a String and is now a copy of it.
bool Interpreter::SecureOperand(ValuePtr& operand) {
  ValuePtr copy = CopyOrHoldFinalValue(*operand);
  if (!copy) return false;
  context_.ReleaseValue(std::exchange(operand, std::move(copy)));
  return true;
}

// The copy, where the operand leads to a number or a String; null where it is held, or left.
ValuePtr Interpreter::CopyOrHoldFinalValue(RTMObject& operand) {
  auto* reference = As<RTMReference>(&operand);
  if (!reference || !IsThreadSafeMode()) return nullptr;
  const ReferenceLock lock;
  const RTMObject* value = FinalValue(reference);
  if (!value) return nullptr;
  if (ValuePtr copy = CopyOfScalar(*value)) return copy;
  reference->BindToFinalValue();
  return nullptr;
}

// Where the operand is a container, which stays where it is. True where it is now bound straight
// to it, owning nothing.
bool Interpreter::HoldFinalValue(RTMObject& operand) {
  auto* reference = As<RTMReference>(&operand);
  if (!reference || !IsThreadSafeMode()) return false;
  const ReferenceLock lock;
  return reference->BindToFinalValue();
}

// Whether the operation reads what a Reference operand leads to, beside other script threads.
bool Interpreter::ReadsThroughReference(RTMSpecialOperation operation, RTMObject& operand) {
  const bool reads = operation == RTMSpecialOperation::kBoolean ||
                     operation == RTMSpecialOperation::kSizeOf ||
                     operation == RTMSpecialOperation::kTypeOf;
  return reads && As<RTMReference>(&operand) && IsThreadSafeMode();
}

bool Interpreter::IsScalar(const RTMObject* value) {
  return value && (As<RTMInteger>(value) || As<RTMReal>(value) || As<RTMString>(value));
}

// Whether what the destination of an assignment leads to takes the source's value as a number or
// a String takes it: it only reads the source, which a copy can then stand for.
bool Interpreter::TakesScalar(RTMObject& destination) {
  if (!As<RTMReference>(&destination) || !IsThreadSafeMode()) return false;
  const ReferenceLock lock;
  return IsScalar(FinalValue(&destination));
}

// ---- opOperate and opUniOperate. Operators work in place, so a variable is copied first.

ZAMError Interpreter::Operate() {
  const auto operation = code_.ReadOperator<BinaryOperator>();
  RETURN_IF_ERROR(code_.Result());

  ValuePtr right = stack_.PopObject();
  if (!right) return u"演算命令にソースオペランドが指定されていません。";
  ValuePtr left = stack_.PopObject();
  if (!left) return kNoDestination;

  SecureOperand(right);
  bool copied = SecureOperand(left);
  if (!copied && NeedsCopyAsOperand(*left)) {
    RTMObject* value = FinalValue(left.get());
    ValuePtr copy = value ? CopyValue(*value) : nullptr;
    context_.ReleaseValue(std::exchange(left, std::move(copy)));
    if (!left) {
      context_.ReleaseValue(std::move(right));
      return kOperandNotCopied;
    }
    copied = true;
  }
  // Expressions are computed at full width, whatever the variable's.
  if (auto* integer = As<RTMInteger>(left.get()); integer && copied) {
    integer->Reset(integer->Value(), kInt64Mask);
  }
  RETURN_IF_ERROR(left->Operate(context_, operation, right));
  PushOperatorResult(std::move(left));
  return zamErrSuccess;
}

ZAMError Interpreter::UnaryOperate() {
  const auto operation = code_.ReadOperator<UnaryOperator>();
  RETURN_IF_ERROR(code_.Result());

  ValuePtr operand = stack_.PopObject();
  if (!operand) return kNoDestination;
  SecureOperand(operand);
  if (NeedsCopyAsOperand(*operand)) {
    // A Reference variable duplicates as a Reference, through which `-r` would change r's value.
    RTMObject* value = FinalValue(operand.get());
    ValuePtr copy = value ? value->Duplicate() : operand->Duplicate();
    if (!copy) return kOperandNotCopied;
    context_.ReleaseValue(std::exchange(operand, std::move(copy)));
  }
  RETURN_IF_ERROR(operand->UnaryOperate(context_, operation));
  PushOperatorResult(std::move(operand));
  return zamErrSuccess;
}

void Interpreter::PushOperatorResult(ValuePtr operand) {
  if (ValuePtr substitute = operand->TakeSubstitute()) {
    context_.ReleaseValue(std::exchange(operand, std::move(substitute)));
  }
  stack_.PushObject(std::move(operand));
}

// ---- opCompare.

ZAMError Interpreter::Compare() {
  const auto comparison = code_.ReadOperator<Comparison>();
  RETURN_IF_ERROR(code_.Result());

  ValuePtr right = stack_.PopObject();
  ValuePtr left = stack_.PopObject();
  int32_t truth = kScriptFalse;
  ZAMError error = u"比較命令にディステーネーションオペランドが指定されていません。";
  if (left) {
    // Identity is told by addresses alone, which the lock keeps from changing meanwhile.
    const bool by_identity = comparison >= Comparison::kNotIdentical;
    if (!by_identity) {
      SecureOperand(left);
      if (right) SecureOperand(right);
    }
    const ReferenceLock lock(by_identity && IsThreadSafeMode());
    error = CompareOperands(comparison, *left, FinalValue(right.get()), truth);
  }
  context_.ReleaseValue(std::move(right));
  context_.ReleaseValue(std::move(left));
  RETURN_IF_ERROR(error);
  stack_.PushObject(context_.NewInteger(truth));
  return zamErrSuccess;
}

ZAMError Interpreter::CompareOperands(Comparison comparison, RTMObject& left, RTMObject* right,
                                      int32_t& truth) {
  if (comparison > Comparison::kIdentical) return u"定義されていない比較演算子です。";
  if (comparison >= Comparison::kNotIdentical) {
    truth = ScriptTruth((FinalValue(&left) == right) == (comparison == Comparison::kIdentical));
    return zamErrSuccess;
  }
  if (!right) return u"比較命令にソースオペランドが指定されていません。";
  return left.Compare(context_, truth, comparison, *right);
}

// ---- opExOperate. Whatever a step leaves of the popped value is released.

ZAMError Interpreter::SetUp() {
  const auto operation = code_.Read<RTMSetUpOperation>();
  RETURN_IF_ERROR(code_.Result());
  ValuePtr value = stack_.PopObject();
  if (!value) return kNoSpecialOperand;

  ZAMError error;
  switch (operation) {
    case RTMSetUpOperation::kArrayDimensions:
      error = SetArrayDimensions(value);
      break;
    case RTMSetUpOperation::kHashElement:
      error = SetHashElement(value);
      break;
    case RTMSetUpOperation::kBindReference:
      BindReference(value);
      break;
    default:
      error = kUnknownSpecialOperator;
  }
  context_.ReleaseValue(std::move(value));
  return error;
}

ZAMError Interpreter::SetArrayDimensions(ValuePtr& prototype) {
  const auto count = code_.Read<uint32_t>();
  if (count > kMaxDimensions) return kBadInstruction;
  std::vector<uint32_t> bounds(count);
  for (uint32_t& bound : bounds) bound = code_.Read<uint32_t>();
  RETURN_IF_ERROR(code_.Result());

  RTMObject* target = FinalValue(stack_.TopObject());
  if (!target) return kNoSetUpTarget;
  // The stack and the global tables have an Array's type code too.
  if (!As<RTMArray>(target) || target->GetTypeName() != RTMArray::kTypeName) {
    return u"配列を生成できませんでした。";
  }
  As<RTMArray>(target)->SetDimensions(bounds, std::move(prototype));
  return zamErrSuccess;
}

ZAMError Interpreter::SetHashElement(ValuePtr& prototype) {
  RTMObject* target = FinalValue(stack_.TopObject());
  if (!target) return kNoSetUpTarget;
  auto* hash = As<RTMHash>(target);
  if (!hash) return u"Hash コンテナを設定できませんでした。";
  hash->SetElementPrototype(std::move(prototype));
  return zamErrSuccess;
}

void Interpreter::BindReference(ValuePtr& value) {
  RTMReference* variable = DesignatedReference(stack_.TopObject());
  if (!variable) return;

  const auto* source = As<RTMReference>(value.get());
  if (!source) return variable->SetOwnedTarget(std::move(value), &context_);
  variable->SetTargetThrough(*source, &context_);
}

// ---- opExOperate2. Likewise.

ZAMError Interpreter::SpecialOperate() {
  const auto operation = code_.Read<RTMSpecialOperation>();
  RETURN_IF_ERROR(code_.Result());
  ValuePtr value = stack_.PopObject();
  if (!value) return kNoSpecialOperand;

  ValuePtr result;
  ZAMError error;
  bool applied = false;
  if (ReadsThroughReference(operation, *value)) [[unlikely]] {
    // A truth value, a size or a type name of a number or a String is read through the chain,
    // windows and all, under the same hold as the look at where it leads: that runs no code.
    const ReferenceLock lock;
    if (IsScalar(FinalValue(value.get()))) {
      error = ApplySpecialOperation(operation, value, result);
      applied = true;
    }
  }
  if (!applied) error = ApplySpecialOperation(operation, value, result);
  if (error.Succeeded()) stack_.PushObject(std::move(result));
  context_.ReleaseValue(std::move(value));
  return error;
}

ZAMError Interpreter::ApplySpecialOperation(RTMSpecialOperation operation, ValuePtr& value,
                                            ValuePtr& result) {
  switch (operation) {
    case RTMSpecialOperation::kDeselect:
      if (RTMReference* variable = DesignatedReference(value.get())) result = variable->Unbind();
      if (!result) result = context_.NewReference();
      return zamErrSuccess;
    case RTMSpecialOperation::kBoolean: {
      int32_t truth = kScriptFalse;
      RETURN_IF_ERROR(value->ToBoolean(truth));
      result = context_.NewInteger(truth);
      return zamErrSuccess;
    }
    case RTMSpecialOperation::kSizeOf: {
      int64_t size = 0;
      RETURN_IF_ERROR(value->SizeOf(size));
      result = context_.NewInteger(size);
      return zamErrSuccess;
    }
    case RTMSpecialOperation::kTypeOf:
      result = context_.NewString(value->GetValueTypeName());
      return zamErrSuccess;
    case RTMSpecialOperation::kWindow:
      return NarrowWindow(value, result);
    case RTMSpecialOperation::kCast:
      return Cast(value, result);
    case RTMSpecialOperation::kCopyValue: {
      SecureOperand(value);
      RTMObject* designated = FinalValue(value.get());
      result = designated && designated != value.get() ? CopyValue(*designated) : std::move(value);
      return result ? zamErrSuccess : NestingLevel::kTooDeep;
    }
    default:
      return kUnknownSpecialOperator;
  }
}

ZAMError Interpreter::NarrowWindow(ValuePtr& value, ValuePtr& result) {
  ObjectWindow part;
  part.element_offset = code_.Read<int32_t>();
  part.element_count = code_.Read<int32_t>();
  part.function_offset = code_.Read<int32_t>();
  RETURN_IF_ERROR(code_.Result());

  std::unique_ptr<RTMReference> reference = WrapInReference(std::move(value));
  ObjectWindow window = part.Within(reference->Window());
  window.element_count = part.element_count;
  reference->SetWindow(window);
  result = std::move(reference);
  return zamErrSuccess;
}

ZAMError Interpreter::Cast(ValuePtr& value, ValuePtr& result) {
  const InternedName type_name = ReadNameOperand();
  RETURN_IF_ERROR(code_.Result());

  std::unique_ptr<RTMReference> reference = WrapInReference(std::move(value));
  if (RTMObject* referent = reference->Referent()) {
    RTMReferenceTarget target;
    if (referent->QueryReference(target, type_name.View()).Failed()) target = {};
    if (target.object == referent) {
      reference->SetWindow(target.window);
    } else {
      reference->SetTarget(target.object, &context_, target.window);
    }
  }
  result = std::move(reference);
  return zamErrSuccess;
}

std::unique_ptr<RTMReference> Interpreter::WrapInReference(ValuePtr value) {
  if (As<RTMReference>(value.get())) {
    return std::unique_ptr<RTMReference>(static_cast<RTMReference*>(value.release()));
  }
  std::unique_ptr<RTMReference> reference = context_.NewReference();
  reference->SetOwnedTarget(std::move(value));
  return reference;
}

}  // namespace pimora
