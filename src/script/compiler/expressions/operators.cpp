// What arithmetic, comparisons and assignments mean for the types of their operands. Only the class
// of the left operand is asked for an overload.
#include "script/compiler/compilation.h"
#include "script/compiler/expressions/expression_compiler.h"
#include "script/compiler/expressions/operand_types.h"
#include "script/compiler/instructions.h"
#include "script/compiler/messages.h"
#include "script/object/values/real.h"

namespace pimora {
namespace {

constexpr ZAMError kBadAssignment = u"不正な代入演算子です。";
constexpr ZAMError kBadComparison = u"不正な比較演算子です。";
constexpr ZAMError kBadUnaryOperator = u"不正な単項演算子です。";
constexpr ZAMError kAmbiguousUnaryOperator =
    u"複数の適合する単項演算子オーバーロードが存在します。";

// The result of the machine's own arithmetic has the type of its left operand.
void TypeArithmeticResult(RTMTypeDescriptor& operand, const RTMTypeDescriptor& right) {
  if (As<RTMInteger>(operand.prototype.get()) && As<RTMReal>(right.prototype.get())) {
    operand = {0, std::make_unique<RTMReal>()};
    return;
  }
  ForgetValue(operand);
  operand.flags &= ~kOperandIsLocal;
  const bool right_may_be_real =
      As<RTMReal>(right.GetTargetPrototype()) || (right.flags & kOperandMayBeReal) != 0;
  if (right_may_be_real && As<RTMInteger>(operand.GetTargetPrototype())) {
    operand.flags |= kOperandMayBeReal;
  }
}

std::optional<ConversionOperator> FindOverloadable(RTMSpecialOperation operation) {
  if (operation == RTMSpecialOperation::kBoolean) return ConversionOperator::kBoolean;
  if (operation == RTMSpecialOperation::kSizeOf) return ConversionOperator::kSizeOf;
  return std::nullopt;
}

}  // namespace

// A native class's overload only describes what the machine's instruction for `token` does.
ZAMError ExpressionCompiler::EmitOverload(RTMTypeDescriptor& operand,
                                          const RTMClassInfo& class_info,
                                          const RTMFunctionInfo& function, RTMTypeList arguments,
                                          const RTMOperatorToken& token) {
  if (class_info.IsNative()) {
    EmitOperatorInstruction(token);
    DropUndeclaredResult(function);
  } else {
    RETURN_IF_ERROR(EmitMemberCallWithOperands({class_info, operand, function}, arguments));
  }
  operand = function.GetReturnType();
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::EmitBinaryOperator(RTMTypeDescriptor& operand,
                                                const RTMTypeDescriptor& right, BinaryOperator op) {
  if (operand.IsVoid() || right.IsVoid()) return u"void への不正な二項演算子です。";
  const RTMOperatorToken token = {.kind = RTMOperatorKind::kBinary, .binary = op};

  if (const RTMClassInfo* class_info = ClassOf(operand)) {
    const RTMTypeDescriptor arguments[] = {AsArgument(right)};
    RTMOverloadList found;
    if (class_info->FindBinaryOperator(found, op, arguments)) {
      return EmitOverload(operand, *class_info, *found.front(), arguments, token);
    }
    if (IsStrict()) {
      return found.empty() ? u"適合する演算子オーバーロードが見つかりませんでした。"
                           : u"複数の適合する演算子オーバーロードが存在します。";
    }
  }
  EmitOperatorInstruction(token);
  TypeArithmeticResult(operand, right);
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::EmitComparison(RTMTypeDescriptor& operand,
                                            const RTMTypeDescriptor& right, Comparison comparison) {
  if (operand.IsVoid() || right.IsVoid()) return kBadComparison;
  const RTMOperatorToken token = {.kind = RTMOperatorKind::kComparison, .comparison = comparison};

  if (comparison == Comparison::kIdentical || comparison == Comparison::kNotIdentical) {
    if (!IsReference(operand) && !IsReference(right)) {
      RETURN_IF_ERROR(state_.Warn(u"ポインタ比較演算子で不正な比較です。"));
    }
  } else if (IsTypedContainerPrototype(operand.GetTargetPrototype())) {
    return kBadComparison;
  } else if (const RTMClassInfo* class_info = ClassOf(operand)) {
    const RTMTypeDescriptor arguments[] = {AsArgument(right)};
    RTMOverloadList found;
    const bool is_settled = class_info->FindCompareOperator(found, comparison, arguments);
    if (found.empty()) return kBadComparison;
    if (!is_settled && IsStrict()) return u"複数の適合する比較演算子オーバーロードが存在します。";
    return EmitOverload(operand, *class_info, *found.front(), arguments, token);
  }
  EmitOperatorInstruction(token);
  operand = BooleanType();
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::EmitUnaryOperator(RTMTypeDescriptor& operand, UnaryOperator op) {
  if (operand.IsVoid()) return kBadUnaryOperator;
  const RTMOperatorToken token = {.kind = RTMOperatorKind::kUnary, .unary = op};

  if (const RTMClassInfo* class_info = ClassOf(operand)) {
    RTMOverloadList found;
    if (class_info->FindUnaryOperator(found, op, {})) {
      return EmitOverload(operand, *class_info, *found.front(), {}, token);
    }
    return found.empty() ? kBadUnaryOperator : kAmbiguousUnaryOperator;
  }
  EmitOperatorInstruction(token);
  if (op == UnaryOperator::kLogicalNot) operand = BooleanType();
  ForgetValue(operand);
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::EmitSpecialOperator(RTMTypeDescriptor& operand,
                                                 RTMSpecialOperation operation) {
  if (operand.IsVoid()) return u"不正な void への単項演算子です。";
  const RTMOperatorToken token = {.kind = RTMOperatorKind::kSpecial, .special = operation};

  const RTMClassInfo* class_info = ClassOf(operand);
  const std::optional<ConversionOperator> overloadable = FindOverloadable(operation);
  if (class_info && IsScriptClass(*class_info) && overloadable) {
    RTMOverloadList found;
    if (class_info->FindConversionOperator(found, *overloadable, {})) {
      return EmitOverload(operand, *class_info, *found.front(), {}, token);
    }
    if (!found.empty()) return kAmbiguousUnaryOperator;
    if (operation == RTMSpecialOperation::kBoolean) {
      const RTMTypeDescriptor instance = std::exchange(operand, BooleanType());
      return ConvertValue(operand, instance, Conversion::kPlain);
    }
  }

  EmitOperatorInstruction(token);
  switch (operation) {
    case RTMSpecialOperation::kDeselect:
      if (!IsDynamic(operand) && !IsReferenceVariable(operand) &&
          !(class_info && class_info->IsEnumerator())) {
        return u"参照型でないオブジェクトは Deselect できません。";
      }
      operand = {0, DuplicateObject(operand.GetTargetPrototype())};
      return zamErrSuccess;
    case RTMSpecialOperation::kBoolean:
      return CheckBooleanConversion(std::exchange(operand, BooleanType()), Warnings::kQuiet);
    case RTMSpecialOperation::kSizeOf:
      operand = {0, std::make_unique<RTMInteger>()};
      return zamErrSuccess;
    case RTMSpecialOperation::kTypeOf:
      operand = {0, std::make_unique<RTMString>()};
      return zamErrSuccess;
    default:
      return u"不正な特殊演算子です。";
  }
}

// ---- Assignment. In an initialisation the left side is the new variable itself rather than a
// reference to it, and must stay on the stack with nothing above it.

ZAMError ExpressionCompiler::EmitAssignment(RTMTypeDescriptor& result,
                                            const RTMTypeDescriptor& left,
                                            const RTMTypeDescriptor& right,
                                            std::optional<BinaryOperator> op, AssignmentKind kind) {
  const bool initializes = kind == AssignmentKind::kInitialization;
  if (right.IsVoid()) return compiler_errors::kVoidRightSide;
  if (!initializes && left.IsConst()) return u"不変オブジェクトへ変更を加えようとしています。";
  if (left.IsVoid()) return kBadAssignment;
  if (!initializes && !IsReference(left)) return u"不正な左辺式です。";

  const RTMFunctionInfo* function = nullptr;
  const RTMClassInfo* class_info = ClassOf(left);
  if (initializes && IsBoundReference(left)) {
    RETURN_IF_ERROR(ConvertValue(left, right, Conversion::kPlain));
  } else if (IsTypedContainerPrototype(left.GetTargetPrototype())) {
    RETURN_IF_ERROR(EmitContainerAssignment(left, right, op));
  } else {
    if (class_info) RETURN_IF_ERROR(ChooseAssignment(function, *class_info, right, op, kind));
    RETURN_IF_ERROR(WarnAboutNarrowing(left, right));
  }

  const RTMOperatorToken token = {.kind = RTMOperatorKind::kAssignment, .binary = op};
  if (!function || (initializes && class_info->IsNative())) {
    EmitOperatorInstruction(token);
    return zamErrSuccess;
  }

  const RTMTypeDescriptor arguments[] = {AsArgument(right)};
  result = left;
  if (initializes) {
    EmitLoadStackEntry(Code(), 1);
    EmitSwapWithTop(Code(), 1);
    result.flags &= ~kTypeConst;
  }
  RETURN_IF_ERROR(EmitOverload(result, *class_info, *function, arguments, token));
  if (initializes && !result.IsVoid()) Code().EmitOpcode(opFree);
  return zamErrSuccess;
}

// Everything but the store itself.
ZAMError ExpressionCompiler::EmitContainerAssignment(const RTMTypeDescriptor& left,
                                                     const RTMTypeDescriptor& right,
                                                     std::optional<BinaryOperator> op) {
  const auto* array = As<RTMArray>(left.GetTargetPrototype());
  if (!op) {
    // As a value: the left side's & would refuse to copy from a constant.
    const RTMTypeDescriptor container(0, left.GetTargetPrototype()->Duplicate());
    if (container.GetConversionLevel(right) == RTMConversionLevel::kExact) return zamErrSuccess;
    // The sentence alone would not say which of the two types is wrong.
    return state_.Fail(
        array ? u"配列への代入で型が一致しません。" : u"ハッシュ配列への代入で型が一致しません。",
        FormatPrototypeName(right.GetTargetPrototype()), u" を ",
        FormatPrototypeName(container.prototype.get()), u" に代入しています。");
  }
  if (!array) return u"ハッシュ配列への不正な演算です。";
  if (op != BinaryOperator::kAdd) return u"配列への不正な演算です。";
  return ConvertValue({0, DuplicateObject(array->ElementPrototype())}, right, Conversion::kPlain);
}

ZAMError ExpressionCompiler::ChooseAssignment(const RTMFunctionInfo*& function,
                                              const RTMClassInfo& class_info,
                                              const RTMTypeDescriptor& right,
                                              std::optional<BinaryOperator> op,
                                              AssignmentKind kind) {
  if (class_info.IsEnumerator()) {
    if (op) return u"列挙型への不正な代入演算子です。";
    WarnAboutEnumerator(class_info, right, EnumeratorUse::kAssignment);
  }

  const RTMTypeDescriptor arguments[] = {AsArgument(right)};
  RTMOverloadList found;
  // Loose typing takes the first of several candidates.
  const auto chooses = [&](bool is_settled) {
    if (is_settled || (!found.empty() && !IsStrict())) function = found.front();
    return function != nullptr;
  };
  if (kind == AssignmentKind::kInitialization &&
      chooses(class_info.FindOverloads(found, class_info.GetName(), arguments,
                                       {.own_class_only = true}))) {
    return zamErrSuccess;
  }
  if (chooses(class_info.FindAssignOperator(found, op, arguments))) return zamErrSuccess;
  if (!found.empty()) return u"複数の適合する代入演算子オーバーロードが存在します。";

  const bool is_copyable = ClassOf(right) == &class_info || (IsDynamic(right) && !IsStrict());
  return !op && class_info.IsStructure() && is_copyable ? zamErrSuccess : kBadAssignment;
}

ZAMError ExpressionCompiler::WarnAboutNarrowing(const RTMTypeDescriptor& left,
                                                const RTMTypeDescriptor& right) {
  auto* to = As<RTMInteger>(left.GetTargetPrototype());
  auto* from = As<RTMInteger>(right.GetTargetPrototype());
  if (!to || !from || to->Mask() == from->Mask()) return zamErrSuccess;

  const RTMTypeDescriptor value(right.flags & kTypeHasValue, from->Duplicate());
  const RTMTypeDescriptor variable(0, to->Duplicate());
  if (variable.GetConversionLevel(value) == RTMConversionLevel::kExact) return zamErrSuccess;
  return state_.Warn(
      JoinTexts(right.FormatTypeName(), u" を ", left.FormatTypeName(), u" に代入しています。"));
}

}  // namespace pimora
