// The parser's loop, and the operators that follow an operand.
#include "script/compiler/expressions/expression_compiler.h"

#include "script/compiler/compilation.h"
#include "script/compiler/expressions/operand_types.h"
#include "script/compiler/instructions.h"
#include "script/compiler/messages.h"
#include "script/compiler/names/symbol_table.h"

namespace pimora {
namespace {

// For a ":" met where an infix operator is due, and for kinds that have no case in CompileInfix.
constexpr ZAMError kMisplacedOperator = u"不正な演算子です。";

}  // namespace

RTMExecutionImage& ExpressionCompiler::Code() { return state_.Code(); }

bool ExpressionCompiler::IsStrict() { return state_.Options().IsStrict(); }

RTMClassInfo* ExpressionCompiler::ClassOf(const RTMTypeDescriptor& type) {
  // Null if no class is known for the type; callers then leave the work to run time or treat the
  // value as a plain one.
  return state_.Symbols().GetTypeClassInfo(type);
}

ZAMError ExpressionCompiler::CompileExpression(RTMTypeDescriptor& result, RTMSourceStream& line,
                                               int level, std::u16string_view terminators) {
  // Right-hand sides and bracketed parts recurse through this function, so the depth is checked
  // here before anything is read.
  const Compilation::Nesting nesting(state_);
  RETURN_IF_ERROR(nesting.Check());
  if (line.IsEndOfStream()) return u"式の解析中に行末に到達しました。";

  // Callers may pass a descriptor that still describes an earlier operand, as the comma operator
  // does, so it is cleared first.
  result = {};
  RETURN_IF_ERROR(CompilePrimary(result, line, terminators));
  while (!line.IsEndOfStream() && !IsNextOneOf(line, terminators)) {
    // An operator has to be read before its level is known. The position is kept so that one which
    // belongs to an outer call can be put back.
    const int start = line.GetPosition();
    const Token token = ReadToken(line);
    const auto infix = FindOperator(token.text, OperatorPosition::kInfix);
    if (!infix) return state_.Fail(u"「", token.text, u"」は有効な演算子ではありません。");

    // In a - b - c the right side of the first "-" is compiled at that operator's own level. The
    // second "-" binds no tighter, so it is put back, and the outer loop applies it to the result
    // of a - b.
    if (GetOperatorBindingLevel(*infix) <= level) {
      line.SetPosition(start);
      break;
    }
    // Comes after the level test, so an operator that is put back is not warned about here and
    // again by the loop that takes it.
    RETURN_IF_ERROR(WarnAboutAssignmentSign(state_, token.text));
    RETURN_IF_ERROR(CompileInfix(result, line, *infix, terminators));
  }
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::CompileText(RTMTypeDescriptor& result, std::u16string_view text) {
  RTMSourceStream line(text);
  return CompileExpression(result, line);
}

// Reads from after an opening bracket to after its `closer`.
ZAMError ExpressionCompiler::CompileEnclosed(RTMTypeDescriptor& result, RTMSourceStream& line,
                                             char16_t closer) {
  RETURN_IF_ERROR(CompileExpression(result, line, 0, {&closer, 1}));
  // The expression also stops at the end of the line, so the closer may be absent. It is consumed
  // here because the loop leaves terminators unread.
  if (line.AcceptChar({&closer, 1})) return zamErrSuccess;
  return closer == u')' ? compiler_errors::kUnclosedParenthesis : compiler_errors::kUnclosedIndex;
}

ZAMError ExpressionCompiler::CompileInfix(RTMTypeDescriptor& operand, RTMSourceStream& line,
                                          const RTMOperatorToken& infix,
                                          std::u16string_view terminators) {
  const int level = GetOperatorBindingLevel(infix);
  // One level lower lets the right side take in an operator of the same level: a = b = c becomes a
  // = (b = c). The cases that pass `level` itself group to the left.
  const int grouping_right = level - 1;
  RTMTypeDescriptor right;

  switch (infix.kind) {
    case RTMOperatorKind::kAssignment:
      RETURN_IF_ERROR(CompileExpression(right, line, grouping_right, terminators));
      // `operand` is both result and left side. It keeps the type of the left side unless an
      // overload supplies another.
      return EmitAssignment(operand, operand, right, infix.binary, AssignmentKind::kAssignment);

    case RTMOperatorKind::kBind:
      // Tested before the right side is compiled, while the left one is still the last thing
      // emitted.
      if (!IsReferenceVariable(operand)) return u"::= の左辺式が参照型変数ではありません。";
      RETURN_IF_ERROR(CompileExpression(right, line, grouping_right, terminators));
      RETURN_IF_ERROR(ConvertValue(operand, right, Conversion::kPlain));
      EmitInstruction(Code(), opExOperate, RTMSetUpOperation::kBindReference);
      return zamErrSuccess;

    case RTMOperatorKind::kMember:
      return CompileMember(operand, line);

    case RTMOperatorKind::kIndex:
      RETURN_IF_ERROR(CompileEnclosed(right, line, u']'));
      return EmitIndexAccess(operand, right);

    case RTMOperatorKind::kComparison:
      RETURN_IF_ERROR(CompileExpression(right, line, level, terminators));
      return EmitComparison(operand, right, infix.comparison);

    case RTMOperatorKind::kConditional:
      if (infix.is_colon) return kMisplacedOperator;
      return CompileConditional(operand, line, level, terminators);

    case RTMOperatorKind::kComma:
      // The left value is dropped so that only the right one remains. A void operand left nothing,
      // and freeing then would remove a value that belongs to something else.
      if (!operand.IsVoid()) Code().EmitOpcode(opFree);
      return CompileExpression(operand, line, level, terminators);

    case RTMOperatorKind::kBinary:
      if (IsTypedArrayPrototype(operand.GetTargetPrototype())) return u"配列への不正な演算子です。";
      // Decided before the right side is compiled, because the jump that may skip that side has to
      // stand between the two.
      if (IsShortCircuit(*infix.binary)) {
        return CompileShortCircuit(operand, line, infix, terminators);
      }
      RETURN_IF_ERROR(CompileExpression(right, line, level, terminators));
      return EmitBinaryOperator(operand, right, *infix.binary);

    default:
      return kMisplacedOperator;
  }
}

ZAMError ExpressionCompiler::CompileMember(RTMTypeDescriptor& operand, RTMSourceStream& line) {
  const Token name = ReadToken(line);
  if (!name.IsWord()) return u"不正なメンバ名が指定されています。";
  if (operand.IsVoid()) return compiler_errors::kBadElement;

  const RTMClassInfo* class_info = ClassOf(operand);
  // Without a class neither the member nor its type can be checked. That is allowed, but strict
  // mode gives a warning.
  const bool is_unchecked = !class_info && IsStrict();
  if (!line.AcceptChar(u"(")) {
    if (is_unchecked) {
      RETURN_IF_ERROR(state_.Warn(u"抽象 Reference のメンバ変数を参照しようとしています"));
    }
    return EmitMemberAccess(operand, name.text);
  }

  const RTMFunctionInfo* chosen = nullptr;
  if (class_info) {
    RETURN_IF_ERROR(CompileMemberFunctionCall(chosen, line, *class_info, operand, name.text,
                                              Receiver::kConsumed));
  } else {
    if (is_unchecked) {
      RETURN_IF_ERROR(state_.Warn(u"抽象 Reference のメンバ関数を呼び出そうとしています"));
    }
    ArgumentTypes arguments;
    RETURN_IF_ERROR(CompileArguments(arguments, nullptr, line));
    // The count includes the object below the arguments: a call with 2 arguments passes 3.
    EmitCallByName(Code(), RTMCallKind::kMember, arguments.size() + 1, name.text);
  }
  // A function resolved by name at run time has no known return type, so its result is dynamic.
  operand = chosen ? chosen->GetReturnType() : DynamicType();
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::CompileConditional(RTMTypeDescriptor& operand, RTMSourceStream& line,
                                                int level, std::u16string_view terminators) {
  RETURN_IF_ERROR(CheckBooleanConversion(operand, Warnings::kGiven));
  // Taken when the condition is false. The target is not known yet, so the jump is patched once
  // the first branch has been compiled.
  const uint32_t to_else = EmitConditionalJump(Code(), kJumpIfFalse);
  // The condition's type is no longer needed, and `operand` now takes that of the first branch.
  // This branch ends at ":", which binds no tighter than "?" and is therefore put back by the loop
  // for AcceptToken.
  RETURN_IF_ERROR(CompileExpression(operand, line, level, terminators));
  if (!line.AcceptToken(u":")) return u"'?' に対応する ':' が見つかりません";
  // The jump over the second branch must be emitted before `to_else` is patched; otherwise a false
  // condition would land on this jump and skip both branches.
  const uint32_t to_end = EmitJump(Code());

  PatchJumpToHere(Code(), to_else);
  RTMTypeDescriptor other;
  RETURN_IF_ERROR(CompileExpression(other, line, level, terminators));
  PatchJumpToHere(Code(), to_end);

  // The depth of the stack must not depend on the branch taken.
  if (operand.IsVoid() != other.IsVoid()) return compiler_errors::kMisusedVoid;

  // Collected from both branches before `operand` may be replaced, since either one can be the
  // value at run time.
  const uint32_t marks = (operand.flags | other.flags) & (kOperandIsLocal | kOperandMayBeReal);
  if (GetComparableFlags(operand) != GetComparableFlags(other) ||
      !IsSameType(operand.prototype.get(), other.prototype.get())) {
    operand = DynamicType();
  } else if (!IsDynamic(operand)) {  // Two nulls still make a null.
    // Both branches have the same type, but the value depends on the condition. c ? 1 : 2 is an
    // Integer whose value is not known; if the 1 were kept, a constant index check would test 1
    // even when the index is 2.
    ForgetValue(operand);
  }
  operand.flags |= marks;
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::CompileShortCircuit(RTMTypeDescriptor& operand, RTMSourceStream& line,
                                                 const RTMOperatorToken& infix,
                                                 std::u16string_view terminators) {
  RETURN_IF_ERROR(EmitSpecialOperator(operand, RTMSpecialOperation::kBoolean));
  // A true left side settles "or", a false one settles "and". Only then is the right side skipped.
  const uint8_t decided = infix.binary == BinaryOperator::kLogicalOr ? kJumpIfTrue : kJumpIfFalse;
  // The jump carries the truth value along, so the short path reaches the end with one Boolean on
  // the stack, just like the path through the right side.
  const uint32_t to_end = EmitConditionalJump(Code(), decided | kJumpKeepsTruth);

  RETURN_IF_ERROR(CompileExpression(operand, line, GetOperatorBindingLevel(infix), terminators));
  // The right side is converted as well, because after the patched jump the code cannot tell which
  // side supplied the value.
  RETURN_IF_ERROR(EmitSpecialOperator(operand, RTMSpecialOperation::kBoolean));
  PatchJumpToHere(Code(), to_end);
  // A fresh type, so no constant value of the right side survives; it would be wrong whenever the
  // left side had decided.
  operand = BooleanType();
  return zamErrSuccess;
}

}  // namespace pimora
