// The operators. Operands are in evaluator_operands.cpp.
#include "script/compiler/preprocessor/evaluator.h"

#include "script/compiler/compilation.h"
#include "script/object/runtime/nesting.h"
#include "script/object/value_context.h"

namespace pimora {
namespace {

// Replaces a Reference by a copy of what it designates. An empty one stays.
ZAMError MakeIndependent(ValuePtr& value) {
  // Anything but a Reference already belongs to `value` alone and needs no copy.
  if (!As<RTMReference>(value.get())) return zamErrSuccess;
  value = value->Duplicate();
  // A null copy is reported as nesting that is too deep, and leaves `value` null.
  return value ? zamErrSuccess : NestingLevel::kTooDeep;
}

// Whether what `value` holds or designates will still be there when `value` is gone.
bool DesignatesNamedValue(const RTMObject& value) {
  const auto* reference = As<RTMReference>(&value);
  return reference && !reference->OwnedValue();
}

// Operate changes its receiver in place, so the left operand must be a copy first: with a macro
// variable x holding 1, `x + 2` would otherwise turn x itself into 3. The operation may leave its
// result in a separate object instead, and that substitute then replaces the operand.
ZAMError ApplyBinary(RTMValueContext& context, ValuePtr& value, BinaryOperator op, ValuePtr right) {
  RETURN_IF_ERROR(MakeIndependent(value));
  RETURN_IF_ERROR(value->Operate(context, op, right));
  if (ValuePtr substitute = value->TakeSubstitute()) value = std::move(substitute);
  return zamErrSuccess;
}

ZAMError ApplyComparison(RTMValueContext& context, ValuePtr& value, Comparison comparison,
                         RTMObject& right) {
  int32_t truth = kScriptFalse;
  RETURN_IF_ERROR(value->Compare(context, truth, comparison, right));
  // Replaced only after Compare has read the left operand. From here on the result designates no
  // named value.
  value = std::make_unique<RTMInteger>(truth, kBooleanMask);
  return zamErrSuccess;
}

// Works on the target itself, without the copy that ApplyBinary makes, so a change reaches the
// named value behind a Reference. `op` is empty for a plain `=` and holds the operator of a
// compound assignment.
ZAMError ApplyAssignment(RTMValueContext& context, RTMObject& target,
                         std::optional<BinaryOperator> op, ValuePtr source) {
  if (!op) return target.Move(context, source);
  RETURN_IF_ERROR(target.Operate(context, *op, source));
  // Drops the substitute that ApplyBinary would adopt, because the result of an assignment stays
  // the target.
  target.SetSubstitute(nullptr);
  return zamErrSuccess;
}

}  // namespace

ZAMError ConstantExpressionEvaluator::EvaluateConstantExpression(ValuePtr& value,
                                                                 RTMSourceStream& line, int level,
                                                                 std::u16string_view terminators,
                                                                 Dereference dereference) {
  const ZAMError error = Evaluate(value, line, {level, terminators, dereference});
  // A step that fails midway can leave the left operand behind. Clearing it here keeps the promise
  // that a failure gives null.
  if (error.Failed()) value = nullptr;
  return error;
}

ZAMError ConstantExpressionEvaluator::EvaluateText(ValuePtr& value, std::u16string_view text,
                                                   Dereference dereference) {
  RTMSourceStream line(text);
  // With no terminators, whatever follows the expression must be an infix operator. An empty text
  // fails as well.
  return EvaluateConstantExpression(value, line, 0, {}, dereference);
}

// Reads one operand, then folds in infix operators as long as they bind tighter than the requested
// level. In `10 - 3 - 2` the right side of the first minus is read at the level of minus, so it
// stops before the second one and gives 3. The loop then has 7, and applies the second minus to
// get 5.
ZAMError ConstantExpressionEvaluator::Evaluate(ValuePtr& value, RTMSourceStream& line,
                                               const Request& request) {
  // Lives until the call returns, so recursion through parentheses, right operands, arguments and
  // indexes adds up toward the limit.
  const Compilation::Nesting nesting(state_);
  RETURN_IF_ERROR(nesting.Check());
  if (line.IsEndOfStream()) return u"定数式の解析中に行末に到達しました。";
  RETURN_IF_ERROR(EvaluatePrimary(value, line, request));

  while (!line.IsEndOfStream() && !IsNextOneOf(line, request.terminators)) {
    const std::u16string_view token = PeekToken(line).text;
    std::optional<RTMOperatorToken> infix = FindOperator(token, OperatorPosition::kInfix);
    if (!infix) return u"演算子が指定されていません。";
    // The operator has only been peeked at, so it stays in the line for the caller with the lower
    // level to apply.
    if (GetOperatorBindingLevel(*infix) <= request.level) break;

    ReadToken(line);
    if (token == u"=") {  // For its warning.
      RETURN_IF_ERROR(ClassifyOperator(state_, *infix, token, OperatorPosition::kInfix));
    }
    RETURN_IF_ERROR(ApplyOperator(value, line, *infix, request));
  }
  // Copying waits until the operators are done. They can thus act on the named value itself, and
  // of `a[i]` only the element is copied, not the whole array.
  return request.dereference == Dereference::kYes ? MakeIndependent(value) : zamErrSuccess;
}

// Unlike in compiled code, both sides of "land" and "lor" are evaluated, and assignments group to
// the left.
ZAMError ConstantExpressionEvaluator::ApplyOperator(ValuePtr& value, RTMSourceStream& line,
                                                    const RTMOperatorToken& infix,
                                                    const Request& request) {
  RTMValueContext& context = state_.Context();
  ValuePtr right;
  const auto evaluate_right = [&](Dereference dereference) {
    // The operator's own level makes operators of equal level group to the left, and the
    // terminators still apply inside the right side.
    return Evaluate(right, line,
                    {GetOperatorBindingLevel(infix), request.terminators, dereference});
  };

  switch (infix.kind) {
    case RTMOperatorKind::kBinary:
      RETURN_IF_ERROR(evaluate_right(Dereference::kYes));
      return ApplyBinary(context, value, *infix.binary, std::move(right));
    case RTMOperatorKind::kComparison:
      RETURN_IF_ERROR(evaluate_right(Dereference::kYes));
      return ApplyComparison(context, value, infix.comparison, *right);
    case RTMOperatorKind::kAssignment:
      // Ends in the common error below. Right operands of binary operators ask for kYes, so `x +
      // (y = 1)` is refused.
      if (request.dereference == Dereference::kYes) break;
      RETURN_IF_ERROR(evaluate_right(Dereference::kNo));
      return ApplyAssignment(context, *value, infix.binary, std::move(right));
    case RTMOperatorKind::kMember:
      // A member call and an index read what follows them on their own, so no right operand is
      // evaluated for these two.
      return ApplyMemberCall(value, line, request);
    case RTMOperatorKind::kIndex:
      return ApplyIndex(value, line);
    default:
      break;
  }
  return u"定数式で使用できない不正な演算子です。";
}

ZAMError ConstantExpressionEvaluator::ApplyMemberCall(ValuePtr& value, RTMSourceStream& line,
                                                      const Request& request) {
  const std::u16string name(ReadToken(line).text);
  if (!line.AcceptChar(u"(")) return u"メンバ関数の引数が指定されていません。";

  RTMObject& receiver = *value;
  // Must be found out before `value` moves into the arguments. The receiver becomes the first
  // argument, and `receiver` stays usable because the list keeps the object alive.
  const bool receiver_stays = DesignatesNamedValue(receiver);
  ValueList arguments;
  arguments.Push(std::move(value));
  if (!line.AcceptChar(u")")) {
    do {
      ValuePtr argument;
      // Passes on the caller's choice: under kNo an argument may be a Reference, so the function
      // can get at a named value.
      RETURN_IF_ERROR(Evaluate(argument, line, {0, u",)", request.dereference}));
      arguments.Push(std::move(argument));
    } while (line.AcceptChar(u","));
    if (!line.AcceptChar(u")")) return u"メンバ関数の引数が ')' で閉じられていません。";
  }

  RTMValueContext& context = state_.Context();
  int32_t method = 0;
  RETURN_IF_ERROR(receiver.FindMemberFunction(context, method, name));
  RETURN_IF_ERROR(receiver.CallMemberFunction(context, method, arguments));
  value = context.PopObject();
  if (!value) return u"メンバ関数が値を返しませんでした。";
  // The result may refer to something inside the receiver. A temporary receiver dies with
  // `arguments` on return, so the result is copied while it still exists.
  return receiver_stays ? zamErrSuccess : MakeIndependent(value);
}

ZAMError ConstantExpressionEvaluator::ApplyIndex(ValuePtr& value, RTMSourceStream& line) {
  ValuePtr index;
  RETURN_IF_ERROR(Evaluate(index, line, {0, u"]", Dereference::kYes}));
  line.AcceptChar(u"]");

  int32_t element_index = 0;
  if (const auto* number = As<RTMInteger>(index.get())) {
    RETURN_IF_ERROR(value->CheckElementIndex(element_index, static_cast<int32_t>(number->Value())));
  } else if (const auto* name = As<RTMString>(index.get())) {
    RETURN_IF_ERROR(value->GetElementIndexByName(element_index, name->View()));
  } else {
    return u"整数でも文字列でもないオブジェクトが指標に指定されています。";
  }

  RTMObject* element = value->GetElement(element_index);
  if (!element) return u"配列の指標が範囲を超えています。";
  // An element of a named array is given as a Reference, so that `a[i] = 5` changes the array. An
  // array that is only a temporary goes away with this assignment, so its element is copied first.
  value =
      DesignatesNamedValue(*value) ? std::make_unique<RTMReference>(element) : element->Duplicate();
  return value ? zamErrSuccess : NestingLevel::kTooDeep;
}

void InferArrayElementType(RTMArray& array) {
  RTMObject* first = nullptr;
  for (RTMObject* element : array.Elements()) {
    if (!element) continue;
    if (element->Type() == TypeCode::kObject) break;
    // Mixed types, as in `{1, "a"}`, leave the array without an element type.
    if (first && !IsSameType(first, element)) return;
    if (!first) first = element;
  }
  // The array owns `first`, so the prototype has to be a copy. An array without elements is left
  // as it is.
  if (first) array.SetElementPrototype(DuplicateObject(first));
}

}  // namespace pimora
