// If, Begin and Switch.
#include <algorithm>

#include "script/compiler/compilation.h"
#include "script/compiler/expressions/expression_compiler.h"
#include "script/compiler/instructions.h"
#include "script/compiler/preprocessor/evaluator.h"
#include "script/compiler/statements/clause.h"
#include "script/compiler/statements/statement_compiler.h"

namespace pimora {
namespace {

// If condition [Then expression] [Else expression]. The branches of a block If are empty.
struct IfLine {
  // All three are views of the line, so they have to be used before its text is replaced.
  std::u16string_view condition;
  std::u16string_view then_text;
  std::u16string_view else_text;
};

IfLine ReadIfLine(RTMSourceStream& line, const CompilerOptions& options) {
  // Then and Else are accepted in any case, even where the options ask for exact keywords.
  const auto is_else = [](std::u16string_view word) { return MatchIgnoringCase(u"Else", word); };
  const auto is_then = [](std::u16string_view word) { return MatchIgnoringCase(u"Then", word); };

  IfLine parts;
  line.SkipWhiteSpace();
  const Clause condition = ReadClause(
      line, options, [&](std::u16string_view word) { return is_then(word) || is_else(word); });
  parts.condition = condition.text;

  line.SkipWhiteSpace();
  // An Else right after the condition leaves this empty and makes the rest the other branch: "If a
  // Else b" gives "a", "" and "b".
  if (is_then(condition.next_word)) parts.then_text = ReadClause(line, options, is_else).text;

  line.SkipWhiteSpace();
  parts.else_text = line.GetRest();
  line.Advance(parts.else_text.size());
  return parts;
}

bool AcceptsElse(RTMBlockState state) {
  return state == RTMBlockState::kIf || state == RTMBlockState::kElseIf;
}

void BeginBranch(EBlock& block, RTMBlockState state) {
  // Gathers whether all the finished branches ended their path, and so has to come before the two
  // fields it reads are overwritten. The first branch, still kIf, counts alone; later ones are
  // combined with it. If that one ended and an ElseIf after it did not, this is true at the ElseIf
  // and false at the Else.
  block.all_ended = block.path_ended && (block.state == RTMBlockState::kIf || block.all_ended);
  block.path_ended = false;
  block.state = state;
}

bool IsSameCase(RTMValueContext& context, const SwitchCase& earlier, RTMObject& value) {
  // Default has no value and equals nothing. Values of different types are not taken for
  // duplicates, and neither are values whose comparison fails.
  if (!earlier.value || earlier.value->Type() != value.Type()) return false;
  int32_t truth = kScriptFalse;
  return value.Compare(context, truth, Comparison::kEqual, *earlier.value).Succeeded() &&
         truth != kScriptFalse;
}

// A label without a value is the Default, and CompileDefault admits only one. The pointer is into
// the block's list, so it is not to be kept while labels are added.
const SwitchCase* FindDefault(const EBlock& block) {
  const auto found =
      std::ranges::find_if(block.cases, [](const SwitchCase& label) { return !label.value; });
  return found == block.cases.end() ? nullptr : &*found;
}

}  // namespace

// ---- If. The block's position is the jump that skips the current branch.

ZAMError StatementCompiler::CompileIf(RTMSourceStream& line) {
  RETURN_IF_ERROR(RefuseInDeclaration(u"If"));
  const auto [condition, then_text, else_text] = ReadIfLine(line, state_.Options());
  if (condition.empty()) return u"If 文の書式が不正です。";

  // The jump is there even if the condition is wrong, since the closing statement patches it.
  EBlock& block = OpenBlock(RTMBlockState::kIf);
  const ZAMError condition_error = CompileCondition(condition);
  block.position = EmitConditionalJump(Code(), kJumpIfFalse);
  // This is the block form, which stays open until EndIf. It does so after a faulty condition too,
  // so the Else and EndIf that follow still find their If.
  if (then_text.empty() && else_text.empty()) return condition_error;

  const ZAMError error =
      condition_error.Failed() ? condition_error : CompileOneLineBranches(then_text, else_text);
  // The one-line form closes its block even after an error, or the statements on the next lines
  // would become part of it.
  RETURN_IF_ERROR(CompileEndIf());
  return error;
}

ZAMError StatementCompiler::CompileOneLineBranches(std::u16string_view then_text,
                                                   std::u16string_view else_text) {
  RETURN_IF_ERROR(CompileForEffect(then_text));
  if (else_text.empty()) return zamErrSuccess;
  RETURN_IF_ERROR(CompileElse());
  return CompileForEffect(else_text);
}

ZAMError StatementCompiler::CompileElseIf(RTMSourceStream& line) {
  if (!AcceptsElse(state_.Blocks().State())) return u"ElseIf 文が If 文と対応していません。";
  EBlock& block = *state_.Blocks().Top();
  // Has to come before the condition is compiled: the previous condition, if false, jumps to the
  // code that tests this one.
  EndBranch(block);
  RETURN_IF_ERROR(CompileCondition(line));
  BeginBranch(block, RTMBlockState::kElseIf);
  block.position = EmitConditionalJump(Code(), kJumpIfFalse);
  return zamErrSuccess;
}

ZAMError StatementCompiler::CompileElse() {
  if (!AcceptsElse(state_.Blocks().State())) return u"Else 文が If 文と対応していません。";
  EBlock& block = *state_.Blocks().Top();
  EndBranch(block);
  // From kElse on, AcceptsElse refuses a further Else or ElseIf. There is no condition here and so
  // no new jump to patch.
  BeginBranch(block, RTMBlockState::kElse);
  return zamErrSuccess;
}

// The branch's locals end here, so the next condition does not see them.
void StatementCompiler::EndBranch(EBlock& block) {
  EmitLeave(block);
  block.RemoveLocals();
  // The finished branch jumps over the rest of the If. The patch follows this jump, so that a
  // false condition lands behind it; in the other order it would land on the jump and miss the
  // remaining branches.
  block.exit_jumps.push_back(EmitJump(Code()));
  PatchJumpToHere(Code(), block.position);
}

ZAMError StatementCompiler::CompileEndIf() {
  const bool has_else = state_.Blocks().State() == RTMBlockState::kElse;
  if (!has_else && !AcceptsElse(state_.Blocks().State())) {
    return u"EndIf 文が If 文と対応していません。";
  }
  const EBlock& block = *state_.Blocks().Top();
  EmitLeave(block);
  // Comes after the leave code, which belongs to the branch that a false condition skips. With an
  // Else, EndBranch has patched this jump already.
  if (!has_else) PatchJumpToHere(Code(), block.position);
  // The path ends here only if there is an Else and every branch ended its own. Without an Else, a
  // false condition goes on after the EndIf.
  CloseBlock(has_else && block.path_ended && block.all_ended);
  return zamErrSuccess;
}

// ---- Begin

ZAMError StatementCompiler::CompileBegin(RTMSourceStream& line) {
  RETURN_IF_ERROR(RefuseInDeclaration(u"Begin"));
  ValuePtr value;
  // The name may be left out. The value then stays null, which is why the check below asks for a
  // value before it calls a missing string an error.
  if (!line.IsEndOfStream()) {
    RETURN_IF_ERROR(state_.Evaluator().EvaluateConstantExpression(value, line));
  }
  const auto* name = As<RTMString>(value.get());
  if (value && !name) return u"Begin 名前空間名が文字列ではありません。";

  // Opened only after the name has been accepted, so a faulty Begin leaves no open block.
  OpenBlock(RTMBlockState::kBegin);
  EmitEnter(Code(), name ? name->View() : u"");
  return zamErrSuccess;
}

ZAMError StatementCompiler::CompileEnd() {
  const EBlock* block = TopBlock(RTMBlockState::kBegin);
  if (!block) return u"End 文が Begin 文と対応していません。";
  EmitLeave(*block);
  // The statements of a Begin are not conditional, so a path that ended inside has ended for the
  // code around it as well.
  CloseBlock(block->path_ended);
  return zamErrSuccess;
}

// ---- Switch. The cases are known only at the end, so the code that tests them comes after their
// statements, and the value jumps there first.

ZAMError StatementCompiler::CompileSwitch(RTMSourceStream& line) {
  RETURN_IF_ERROR(RefuseInDeclaration(u"Switch"));
  // Opened before the value is compiled, so that after an error Case and EndSwitch still find
  // their Switch.
  EBlock& block = OpenBlock(RTMBlockState::kSwitch);
  const ZAMError error = state_.Expressions().CompileExpression(block.type, line);
  block.position = EmitJump(Code());

  if (error.Succeeded() && !block.type.IsVoid()) return zamErrSuccess;
  // Tells CompileEndSwitch to leave out the tests, which would only fail again for want of a type.
  block.type = {};
  return error.Failed() ? error : u"Switch の評価値が void です";
}

ZAMError StatementCompiler::CompileCase(RTMSourceStream& line) {
  EBlock* block = TopBlock(RTMBlockState::kSwitch);
  if (!block) return u"Case 文に対応する Switch 文がありません。";
  ValuePtr value;
  RETURN_IF_ERROR(state_.Evaluator().EvaluateConstantExpression(value, line));

  for (const SwitchCase& earlier : block->cases) {
    if (IsSameCase(state_.Context(), earlier, *value)) {
      return u"Case に同じ値が重複して記述されています";
    }
  }
  // A label emits no code, it only notes where its statements begin. Without a Break the
  // statements of one case therefore run on into those of the next.
  block->cases.push_back({std::move(value), Code().GetCodeLength()});
  return zamErrSuccess;
}

ZAMError StatementCompiler::CompileDefault() {
  EBlock* block = TopBlock(RTMBlockState::kSwitch);
  if (!block) return u"Default 文に対応する Switch 文がありません。";
  if (FindDefault(*block)) return u"Default が重複して記述されています";
  // Default may stand between other cases, as it is jumped to only after all the tests.
  block->cases.push_back({nullptr, Code().GetCodeLength()});
  return zamErrSuccess;
}

ZAMError StatementCompiler::CompileEndSwitch() {
  EBlock* block = TopBlock(RTMBlockState::kSwitch);
  if (!block) return u"EndSwitch 文に対応する Switch 文がありません。";
  // Keeps the statements of the last case from running into the tests. The jump that CompileSwitch
  // emitted arrives just behind this one.
  block->exit_jumps.push_back(EmitJump(Code()));
  PatchJumpToHere(Code(), block->position);

  // A Switch without a type has had its error already. The error of one case is reported on its
  // own, and the other cases are still tested, so that one compile shows every faulty case.
  ZAMError error;
  for (const SwitchCase& label : block->cases) {
    if (!label.value || block->type.IsVoid()) continue;
    if (const ZAMError failure = EmitCaseTest(block->type, label); failure.Failed()) {
      error = state_.ReportError(failure.Text());
      // The loop goes on unless reporting the error itself gives a failure.
      if (error.Failed()) break;
    }
  }
  // Reached when no case fits. A case that fits frees the value itself before its jump, so it is
  // freed once either way.
  Code().EmitOpcode(opFree);
  // Without a Default, control runs on to what follows the block.
  if (const SwitchCase* label = FindDefault(*block)) EmitJumpTo(Code(), label->address);

  // A jump to a later case would pass over a variable's declaration, and no leave code is emitted
  // here for the block's locals.
  if (error.Succeeded() && block->HasLocals()) error = u"Switch ブロックに変数が定義されています";
  CloseBlock();
  return error;
}

ZAMError StatementCompiler::EmitCaseTest(const RTMTypeDescriptor& switch_type,
                                         const SwitchCase& label) {
  ExpressionCompiler& expressions = state_.Expressions();
  // The test uses up a copy, so the Switch value is still there for the next case.
  EmitLoadStackEntry(Code(), 0);
  RTMTypeDescriptor case_type;
  RETURN_IF_ERROR(expressions.EmitConstantLoad(case_type, *label.value));
  // The comparison gets a type of its own to work on, so each case is tested against the same
  // Switch type.
  RTMTypeDescriptor compared = switch_type;
  RETURN_IF_ERROR(expressions.EmitComparison(compared, case_type, Comparison::kEqual));

  const uint32_t to_next_test = EmitConditionalJump(Code(), kJumpIfFalse);
  Code().EmitOpcode(opFree);
  EmitJumpTo(Code(), label.address);
  // A value that does not fit goes on here, to the next test or, after the last one, to the code
  // for no match.
  PatchJumpToHere(Code(), to_next_test);
  return zamErrSuccess;
}

}  // namespace pimora
