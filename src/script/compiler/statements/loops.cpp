// For, While and Repeat, and the statements that leave or restart them.
#include "script/compiler/compilation.h"
#include "script/compiler/expressions/expression_compiler.h"
#include "script/compiler/expressions/operand_types.h"
#include "script/compiler/instructions.h"
#include "script/compiler/statements/for_clauses.h"
#include "script/compiler/statements/statement_compiler.h"

namespace pimora {
namespace {

// What a For does between two passes, as expressions of the script's own. Either may be empty.
struct LoopPlan {
  std::u16string step;
  std::u16string test;
  RTMJumpFlags goes_on = kJumpIfFalse;
  // An explicit step may go either way, so its loop ends once the counter has *been* the limit.
  bool tests_before_step = false;
};

LoopPlan PlanLoop(const ForClauses& clauses) {
  const bool counts = !clauses.variable.empty();
  LoopPlan plan;
  plan.step = counts && !clauses.step.empty() ? JoinTexts(clauses.variable, u" += ", clauses.step)
                                              : JoinTexts(clauses.by);
  plan.tests_before_step = !plan.step.empty() && !clauses.to.empty();
  if (counts && plan.step.empty()) plan.step = JoinTexts(clauses.variable, u" += 1");

  if (counts && !clauses.to.empty()) {
    plan.test =
        JoinTexts(clauses.variable, plan.tests_before_step ? u" == (" : u" > (", clauses.to, u")");
  } else if (!clauses.until.empty()) {
    plan.test = clauses.until;
  } else if (!clauses.while_true.empty()) {
    plan.test = clauses.while_true;
    plan.goes_on = kJumpIfTrue;
  } else if (!clauses.element.empty()) {
    plan.test = JoinTexts(clauses.variable, u" >= sizeof(", clauses.array, u")");
  }
  return plan;
}

// The innermost loop or Switch. One around the open function is out of reach, in another image.
EBlock* FindJumpTarget(const BlockStack& blocks, size_t& depth) {
  EBlock* target = blocks.FindBlock(RTMBlockState::kFor, RTMBlockState::kSwitch, &depth);
  size_t function_depth = 0;
  const bool in_function = blocks.FindBlock(RTMBlockState::kFunction, &function_depth) != nullptr;
  return in_function && function_depth < depth ? nullptr : target;
}

}  // namespace

// ---- For. It holds two frames: one for the counter, and one that each pass opens anew.

ZAMError StatementCompiler::CompileFor(RTMSourceStream& line) {
  RETURN_IF_ERROR(RefuseInDeclaration(u"For"));
  ForClauses clauses;
  RETURN_IF_ERROR(ParseForClauses(clauses, state_, line));

  EBlock& loop = OpenBlock(RTMBlockState::kFor);
  EmitEnter(Code());
  if (!clauses.variable.empty()) RETURN_IF_ERROR(DeclareLoopVariable(loop, clauses));
  RETURN_IF_ERROR(EmitStepAndTest(loop, clauses));
  EmitEnter(Code());
  return clauses.element.empty() ? zamErrSuccess : DeclareElementVariable(loop, clauses);
}

ZAMError StatementCompiler::DeclareLoopVariable(EBlock& loop, const ForClauses& clauses) {
  ExpressionCompiler& expressions = state_.Expressions();
  RTMTypeDescriptor type(0, std::make_unique<RTMInteger>());
  RETURN_IF_ERROR(
      expressions.EmitNewVariable(RTMStorage::kStack, clauses.variable, *type.prototype));
  loop.AddLocal(clauses.variable, std::move(type));
  if (clauses.from.empty()) return zamErrSuccess;

  RTMTypeDescriptor start;
  RETURN_IF_ERROR(expressions.CompileText(start, clauses.from));
  if (start.IsVoid()) return u"反復変数の初期値に void が指定されています。";
  EmitInstruction(Code(), opStore, kPlainAssignment);
  return zamErrSuccess;
}

// The first pass jumps over the step, and also over a test that comes before it.
ZAMError StatementCompiler::EmitStepAndTest(EBlock& loop, const ForClauses& clauses) {
  const LoopPlan plan = PlanLoop(clauses);
  std::optional<uint32_t> entry;
  if (!plan.step.empty()) entry = EmitJump(Code());
  loop.position = Code().GetCodeLength();

  if (entry && !plan.tests_before_step) {
    RETURN_IF_ERROR(CompileForEffect(plan.step));
    PatchJumpToHere(Code(), *entry);
  }
  if (!plan.test.empty()) {
    RETURN_IF_ERROR(CompileCondition(plan.test));
    const uint32_t over_exit = EmitConditionalJump(Code(), plan.goes_on);
    Code().EmitOpcode(opLeave);
    loop.exit_jumps.push_back(EmitJump(Code()));
    PatchJumpToHere(Code(), over_exit);
  }
  if (entry && plan.tests_before_step) {
    if (!plan.test.empty()) RETURN_IF_ERROR(CompileForEffect(plan.step));
    PatchJumpToHere(Code(), *entry);
  }
  return zamErrSuccess;
}

ZAMError StatementCompiler::DeclareElementVariable(EBlock& loop, const ForClauses& clauses) {
  ExpressionCompiler& expressions = state_.Expressions();
  RTMTypeDescriptor type = DynamicType();
  RETURN_IF_ERROR(
      expressions.EmitNewVariable(RTMStorage::kStack, clauses.element, *type.prototype));
  loop.AddLocal(clauses.element, std::move(type));

  RTMTypeDescriptor element;
  RETURN_IF_ERROR(
      expressions.CompileText(element, JoinTexts(clauses.array, u"[", clauses.variable, u"]")));
  if (element.IsVoid()) return u"void な要素参照です。";
  if (!IsDynamic(element)) {
    loop.local_types.back() =
        VariableType(DuplicateObject(element.GetTargetPrototype()), element.flags & kTypeConst);
  }
  EmitInstruction(Code(), opStore, kPlainAssignment);
  return zamErrSuccess;
}

ZAMError StatementCompiler::CompileNext() {
  return CloseLoop(RTMBlockState::kFor, u"Next 文に対応する For 文がありません。");
}

// Jumps back to the top of the innermost block, which must be a loop of `kind`, and closes it.
ZAMError StatementCompiler::CloseLoop(RTMBlockState kind, ZAMError unmatched) {
  const EBlock* loop = TopBlock(kind);
  if (!loop) return unmatched;
  EmitLeave(*loop);
  EmitJumpTo(Code(), loop->position);
  CloseBlock();
  return zamErrSuccess;
}

// ---- While and Repeat

ZAMError StatementCompiler::CompileWhile(RTMSourceStream& line) {
  RETURN_IF_ERROR(RefuseInDeclaration(u"While"));
  EBlock& loop = OpenBlock(RTMBlockState::kWhile);
  RETURN_IF_ERROR(CompileCondition(line));
  loop.exit_jumps.push_back(EmitConditionalJump(Code(), kJumpIfFalse));
  return zamErrSuccess;
}

ZAMError StatementCompiler::CompileEndWhile() {
  return CloseLoop(RTMBlockState::kWhile, u"EndWhile 文に対応する While 文がありません。");
}

ZAMError StatementCompiler::CompileRepeat() {
  RETURN_IF_ERROR(RefuseInDeclaration(u"Repeat"));
  OpenBlock(RTMBlockState::kRepeat);
  return zamErrSuccess;
}

// The condition lies outside the block, and does not see the body's locals.
ZAMError StatementCompiler::CompileUntil(RTMSourceStream& line) {
  if (!TopBlock(RTMBlockState::kRepeat)) return u"Until 文に対応する Repeat 文がありません。";
  const std::unique_ptr<EBlock> loop = state_.Blocks().PopBlock();
  EmitLeave(*loop);

  RETURN_IF_ERROR(CompileCondition(line));
  PatchJump(Code(), EmitConditionalJump(Code(), kJumpIfFalse), loop->position);
  for (const uint32_t jump : loop->exit_jumps) PatchJumpToHere(Code(), jump);
  return zamErrSuccess;
}

// ---- Break and Continue

ZAMError StatementCompiler::CompileBreak(RTMSourceStream& line) {
  size_t depth = 0;
  EBlock* target = FindJumpTarget(state_.Blocks(), depth);
  if (!target) return u"Break 文に対応する反復文が見つかりません。";

  std::optional<uint32_t> skip;
  RETURN_IF_ERROR(CompileJumpCondition(skip, line, u"Break"));
  LeaveBlocks(depth + 1);
  target->exit_jumps.push_back(EmitJump(Code()));
  if (skip) PatchJumpToHere(Code(), *skip);
  return zamErrSuccess;
}

ZAMError StatementCompiler::CompileContinue(RTMSourceStream& line) {
  size_t depth = 0;
  const EBlock* target = FindJumpTarget(state_.Blocks(), depth);
  if (!target) return u"Continue 文に対応する反復文が見つかりません。";
  if (target->state == RTMBlockState::kSwitch) {
    return u"Switch ブロック内で Continue 文が記述されています。";
  }

  std::optional<uint32_t> skip;
  RETURN_IF_ERROR(CompileJumpCondition(skip, line, u"Continue"));
  LeaveBlocks(depth);
  EmitLeave(*target);
  EmitJumpTo(Code(), target->position);
  if (skip) PatchJumpToHere(Code(), *skip);
  return zamErrSuccess;
}

// Reads an optional "If condition". `skip` is then the jump that is taken when it is false.
ZAMError StatementCompiler::CompileJumpCondition(std::optional<uint32_t>& skip,
                                                 RTMSourceStream& line,
                                                 std::u16string_view keyword) {
  if (line.IsEndOfStream()) return zamErrSuccess;
  if (!MatchIgnoringCase(u"If", ReadToken(line).text)) {
    return state_.Fail(keyword, u" 文に不正な構文が指定されています。");
  }
  RETURN_IF_ERROR(CompileCondition(line));
  skip = EmitConditionalJump(Code(), kJumpIfFalse);
  return zamErrSuccess;
}

}  // namespace pimora
