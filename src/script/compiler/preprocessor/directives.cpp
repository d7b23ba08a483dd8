// The part of Preprocessor that runs the directives, except those that define macros.
#include <algorithm>

#include "script/compiler/compilation.h"
#include "script/compiler/preprocessor/evaluator.h"
#include "script/compiler/preprocessor/preprocessor.h"

namespace pimora {
namespace {

constexpr ZAMError kBadConditionType = u"条件式の型が不正です。";

constexpr std::u16string_view kIfUsage = u" (%x) [(&!then&) (%x)] [(&!else&) (%x)]\\";
enum IfPart { kIfCondition, kThenWord, kThenExpression, kElseWord, kElseExpression };

constexpr std::u16string_view kForUsage =
    u" [(%t) | (%x)] [&!as& (%t) [:= (%x)]] [{&!to& (%x)|&!while& (%x)}]"
    u" [{&!step& (%x)|&!by& (%x)}]\\";
enum ForPart { kReferenceName, kArray, kVariableName, kInitial, kLimit, kWhile, kStep, kBy };

bool MatchParts(RTMSourceStream& line, std::u16string_view usage, UsageParts& parts) {
  EWideString details;
  return line.IsMatchUsage(usage, details, &parts).Succeeded();
}

// Fills in what the line leaves out.
MacroLoopHeader MakeLoopHeader(const UsageParts& parts) {
  MacroLoopHeader loop;
  loop.reference_name = parts[kReferenceName].view();
  loop.array = parts[kArray].view();
  loop.variable_name = parts[kVariableName].view();
  if (loop.variable_name.empty() && !std::ranges::all_of(parts, &EWideString::empty)) {
    loop.variable_name = u"@I";
  }
  loop.initial_value = parts[kInitial].empty() ? u"0" : parts[kInitial].view();
  loop.limit = parts[kLimit].view();
  loop.condition = parts[kWhile].view();
  if (loop.limit.empty() && loop.condition.empty() && !loop.array.empty()) {
    loop.condition = JoinTexts(loop.variable_name, u" < (", loop.array, u").GetLength()");
  }

  if (!parts[kStep].empty()) {
    loop.step = JoinTexts(loop.variable_name, u" += ", parts[kStep]);
  } else if (!parts[kBy].empty()) {
    loop.step = parts[kBy].view();
  } else if (!loop.variable_name.empty()) {
    loop.step = JoinTexts(loop.variable_name, u" += 1");
  }
  return loop;
}

}  // namespace

ZAMError Preprocessor::CompileDirective(Directive directive, RTMSourceStream& line) {
  switch (directive) {
    case Directive::kError:
    case Directive::kWarning:
      return CompileMessage(directive, line);
    case Directive::kCompile:
      return CompileGenerated(line);
    case Directive::kIf:
      return CompileIf(line);
    case Directive::kElseIf:
      return CompileElseIf(line);
    case Directive::kElse:
      return CompileElse();
    case Directive::kEndIf:
      return CompileEndIf();
    case Directive::kLet:
      return EvaluateForEffect(ReadRest(line));
    case Directive::kLocal:
      return CompileLocal(line);
    case Directive::kFor:
      return CompileFor(line);
    case Directive::kNext:
      return CompileNext();
    case Directive::kLiteral:
      return CompileLiteral(line);
    case Directive::kMacro:
      return CompileMacro(line);
    case Directive::kEndMacro:
      return CompileEndMacro();
    case Directive::kExitMacro:
      return CompileExitMacro(line);
    case Directive::kUndefMacro:
      return CompileUndefMacro(line);
  }
  return zamErrInvalidParam;
}

ZAMError Preprocessor::EvaluateCondition(std::optional<bool>& truth, std::u16string_view text) {
  ValuePtr value;
  RETURN_IF_ERROR(state_.Evaluator().EvaluateText(value, text));
  int32_t script_truth = kScriptFalse;
  truth.reset();
  if (value->ToBoolean(script_truth).Succeeded()) truth = script_truth != kScriptFalse;
  return zamErrSuccess;
}

ZAMError Preprocessor::EvaluateForEffect(std::u16string_view text) {
  ValuePtr unused;
  return state_.Evaluator().EvaluateText(unused, text, Dereference::kNo);
}

// ---- @Error, @Warning, @Compile and @Local ----

ZAMError Preprocessor::CompileMessage(Directive directive, RTMSourceStream& line) {
  const bool is_error = directive == Directive::kError;
  ValuePtr value;
  RETURN_IF_ERROR(state_.Evaluator().EvaluateConstantExpression(value, line));
  if (!value) {
    return is_error ? u"エラーメッセージが指定されていません。"
                    : u"警告メッセージが指定されていません。";
  }
  const auto* text = As<RTMString>(value.get());
  if (!text) {
    return is_error ? u"エラーメッセージに文字列が指定されていません。"
                    : u"警告メッセージに文字列が指定されていません。";
  }
  if (!is_error) return state_.Warn(text->View());
  const SourcePosition& position = state_.Position();
  return state_.Driver().ReportError(text->View(), position.file_name, position.line_number);
}

ZAMError Preprocessor::CompileGenerated(RTMSourceStream& line) {
  ValuePtr value;
  RETURN_IF_ERROR(state_.Evaluator().EvaluateConstantExpression(value, line));
  const auto* text = As<RTMString>(value.get());
  if (!text) return u"@Compile 文に文字列が指定されていません。";
  return CompileGeneratedLine(text->View());
}

ZAMError Preprocessor::CompileLocal(RTMSourceStream& line) {
  EMacroBlock* block = stack_.Top();
  if (!block) return u"@Local 文はマクロブロック内で有効です";

  while (!line.IsEndOfStream()) {
    const Token name = ReadToken(line);
    if (!name.IsWord()) return u"マクロ変数名が不正です。";
    if (block->variables.contains(name.text)) {
      return state_.Fail(u"マクロ変数 '", name.text, u"' はすでに定義されています。");
    }

    ValuePtr value = std::make_unique<RTMInteger>(0);
    if (line.AcceptToken(u":=")) {
      RETURN_IF_ERROR(state_.Evaluator().EvaluateConstantExpression(value, line, 0, u","));
    }
    block->variables.emplace(name.text, std::move(value));
    if (!line.AcceptChar(u",")) break;
  }
  return zamErrSuccess;
}

// ---- @If ----

ZAMError Preprocessor::CompileIf(RTMSourceStream& line) {
  UsageParts parts;
  if (!MatchParts(line, kIfUsage, parts)) return u"@If 文の書式が不正です。";
  const bool is_block = parts[kThenWord].empty() && parts[kElseWord].empty();

  if (stack_.IsSkipping()) {
    if (is_block) stack_.Push(RTMMacroBlockKind::kIf).skip_state = SkipState::kFinished;
    return zamErrSuccess;
  }

  std::optional<bool> truth;
  RETURN_IF_ERROR(EvaluateCondition(truth, parts[kIfCondition]));
  if (!truth) return kBadConditionType;
  if (is_block) {
    stack_.Push(RTMMacroBlockKind::kIf).skip_state =
        *truth ? SkipState::kCompiling : SkipState::kSeeking;
    return zamErrSuccess;
  }
  const EWideString& branch = parts[*truth ? kThenExpression : kElseExpression];
  return branch.empty() ? zamErrSuccess : EvaluateForEffect(branch);
}

ZAMError Preprocessor::CompileElseIf(RTMSourceStream& line) {
  EMacroBlock* block = stack_.TopOfKind(RTMMacroBlockKind::kIf);
  if (!block) return u"@ElseIf に対応する @If がありません。";

  const std::u16string_view condition = ReadRest(line);
  if (block->skip_state != SkipState::kSeeking) {
    block->skip_state = SkipState::kFinished;
    return zamErrSuccess;
  }
  std::optional<bool> truth;
  RETURN_IF_ERROR(EvaluateCondition(truth, condition));
  if (!truth) return kBadConditionType;
  if (*truth) block->skip_state = SkipState::kCompiling;
  return zamErrSuccess;
}

ZAMError Preprocessor::CompileElse() {
  EMacroBlock* block = stack_.TopOfKind(RTMMacroBlockKind::kIf);
  if (!block) return u"@Else に対応する @If がありません。";
  block->kind = RTMMacroBlockKind::kElse;
  block->skip_state =
      block->skip_state == SkipState::kSeeking ? SkipState::kCompiling : SkipState::kFinished;
  return zamErrSuccess;
}

ZAMError Preprocessor::CompileEndIf() {
  if (!stack_.TopOfKind(RTMMacroBlockKind::kIf) && !stack_.TopOfKind(RTMMacroBlockKind::kElse)) {
    return u"@EndIf に対応する @If がありません。";
  }
  stack_.Pop();
  return zamErrSuccess;
}

// ---- @For ----

ZAMError Preprocessor::CompileFor(RTMSourceStream& line) {
  UsageParts parts;
  if (!MatchParts(line, kForUsage, parts)) return u"@For 構文が不正です。";
  if (parts[kReferenceName].empty() != parts[kArray].empty()) {
    return parts[kArray].empty() ? u"配列式が指定されていません。"
                                 : u"配列参照変数名が指定されていません。";
  }
  stack_.Push(RTMMacroBlockKind::kRecordingLoop).loop = MakeLoopHeader(parts);
  return zamErrSuccess;
}

ZAMError Preprocessor::CompileNext() {
  EMacroBlock* block = stack_.TopOfKind(RTMMacroBlockKind::kRecordingLoop);
  if (!block) return u"@Next に対応する @For 文がありません。";
  block->kind = RTMMacroBlockKind::kRunningLoop;
  const ZAMError error = RunLoop(*block);
  stack_.Pop();
  return error;
}

// The limit is tested after the body, and for equality, so the body also runs for the limit.
ZAMError Preprocessor::RunLoop(EMacroBlock& block) {
  const MacroLoopHeader& loop = block.loop;
  if (!loop.variable_name.empty()) {
    ValuePtr initial;
    RETURN_IF_ERROR(state_.Evaluator().EvaluateText(initial, loop.initial_value));
    block.variables[loop.variable_name] = std::move(initial);
  }

  const std::u16string limit_test = JoinTexts(loop.variable_name, u" == (", loop.limit, u")");
  for (;;) {
    RETURN_IF_ERROR(SpendStep());
    std::optional<bool> truth;
    if (!loop.condition.empty()) {
      RETURN_IF_ERROR(EvaluateCondition(truth, loop.condition));
      if (truth != true) return zamErrSuccess;
    }

    bool exited = false;
    RETURN_IF_ERROR(RunLoopBody(block, exited));
    if (exited) return zamErrSuccess;

    if (!loop.limit.empty()) {
      RETURN_IF_ERROR(EvaluateCondition(truth, limit_test));
      if (truth == true) return zamErrSuccess;
    }
    if (!loop.step.empty()) RETURN_IF_ERROR(EvaluateForEffect(loop.step));
  }
}

ZAMError Preprocessor::RunLoopBody(const EMacroBlock& block, bool& exited) {
  const MacroLoopHeader& loop = block.loop;
  ValuePtr element;
  if (!loop.array.empty()) {
    const std::u16string text = JoinTexts(u"(", loop.array, u")[", loop.variable_name, u"]");
    RETURN_IF_ERROR(state_.Evaluator().EvaluateText(element, text));
  }

  EMacroBlock& frame = stack_.Push(RTMMacroBlockKind::kFrame);
  if (element) frame.variables[loop.reference_name] = std::move(element);
  return ReplayLines(block.lines, u"@For", exited);
}

}  // namespace pimora
