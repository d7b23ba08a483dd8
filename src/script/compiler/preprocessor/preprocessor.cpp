// The way of a line through the preprocessor, text macros, and the look-up of named values.
#include "script/compiler/preprocessor/preprocessor.h"

#include "script/compiler/compilation.h"
#include "script/compiler/preprocessor/evaluator.h"
#include "script/compiler/source/line_reader.h"

namespace pimora {
namespace {

constexpr std::u16string_view kTextOperator = u"@<";

// While a branch is skipped these are the only lines that get through, as each of them may end the
// branch or open a nested @If. An empty optional equals none of the four, so a line without a
// directive gives false.
bool IsConditional(std::optional<Directive> directive) {
  return directive == Directive::kIf || directive == Directive::kElseIf ||
         directive == Directive::kElse || directive == Directive::kEndIf;
}

}  // namespace

void Preprocessor::BeginUnit(std::u16string_view file_name) {
  // With 0, text macros are expanded and statement macros are not tried. Macros and literals that
  // are already defined are kept.
  macro_mode_.SetValue(0);
  file_name_.SetText(file_name);
}

void Preprocessor::NoteFileName(std::u16string_view file_name) {
  if (file_name_.View().empty()) file_name_.SetText(file_name);
}

void Preprocessor::BeginSourceLine() {
  // A reset while a loop or macro is running would hand it a fresh allowance, and an endless one
  // would never reach the limit.
  if (!stack_.IsRunning()) steps_ = 0;
}

ZAMError Preprocessor::SpendStep() {
  // Tested before counting, so a limit of 2 lets two steps pass and refuses the third.
  if (steps_ >= step_limit_) return u"マクロの繰り返しが多すぎます。";
  ++steps_;
  return zamErrSuccess;
}

// ---- Lines ----

// A line that is being recorded keeps its macros for when it is replayed. One that is skipped still
// has its text macros expanded, as they may produce the directive that ends the skipping.
ZAMError Preprocessor::PrepareLine(RTMSourceStream& line, StatementMacros macros) {
  const bool recording = stack_.IsRecording();
  // Read before any statement macro runs, so a macro body that sets @macromode does not change
  // whether or when this line is expanded.
  const bool expands = !recording && !HasMode(kMacroModeNoTextMacros);
  const bool expands_late = HasMode(kMacroModeLateTextMacros);
  if (expands && !expands_late) RETURN_IF_ERROR(ExpandTextMacros(line));

  bool consumed = false;
  if (macros == StatementMacros::kAllowed && HasMode(kMacroModeStatementMacros) && !recording &&
      !stack_.IsSkipping()) {
    RETURN_IF_ERROR(TryStatementMacros(line, consumed));
  }

  if (!consumed) {
    if (expands && expands_late) RETURN_IF_ERROR(ExpandTextMacros(line));
    if (HasMode(kMacroModeLateComments)) {
      CutComment(line, state_.Options());
      // Without a ';' CutComment leaves the position at the end, which would pass for a line with
      // nothing left to compile.
      line.SetPosition(0);
    }
    consumed = RecordOrSkip(line);
  }
  if (consumed) line.Advance(line.size());
  return zamErrSuccess;
}

// Whether an open block takes the line for itself.
bool Preprocessor::RecordOrSkip(RTMSourceStream& line) {
  if (!IsSwallowingLines()) return false;
  EMacroBlock& block = *stack_.Top();
  // Only peeked at, so a line that is let through still has its directive word to be read.
  const std::optional<Directive> directive = FindDirective(PeekToken(line).text, state_.Options());

  if (block.kind == RTMMacroBlockKind::kRecordingMacro) {
    // Macros have no nesting count: the first @EndMacro ends the recording, even if an inner
    // @Macro line was recorded before it.
    if (directive == Directive::kEndMacro) return false;
  } else if (block.kind == RTMMacroBlockKind::kRecordingLoop) {
    // Counts the inner loops that are still open. From 0, an inner @For makes it 1, its @Next
    // brings it back to 0 and is recorded, and the following @Next makes it -1 and gets through as
    // the loop's own.
    if (directive == Directive::kFor) ++block.nesting;
    if (directive == Directive::kNext && --block.nesting < 0) return false;
  } else {
    return !IsConditional(directive);
  }
  block.lines.emplace_back(line.view());
  return true;
}

ZAMError Preprocessor::ReplayLines(std::span<const std::u16string> lines, std::u16string_view owner,
                                   bool& exited) {
  // The size of the stack without the caller's frame. That frame has to be on the stack already,
  // or the subtraction wraps around.
  const size_t below_frame = stack_.size() - 1;
  ZAMError error;
  size_t count = 0;
  exited = false;
  while (count < lines.size() && error.Succeeded() && !exited) {
    error = CompileGeneratedLine(lines[count++]);
    // A line that took the frame off shows only in the size of the stack. The remaining lines are
    // then left out.
    exited = stack_.size() <= below_frame;
  }
  // Done after a failure too. It also removes blocks that the lines opened and did not close, such
  // as an @If without its @EndIf.
  stack_.Truncate(below_frame);

  if (error.Succeeded()) return zamErrSuccess;
  // The count has already moved past the line that failed, so it is that line's number from 1: an
  // error in lines[2] is reported as owner(3).
  return state_.Fail(owner, u"(", EWideString(static_cast<int64_t>(count)), u"): ", error.Text());
}

ZAMError Preprocessor::CompileGeneratedLine(std::u16string_view text) {
  RTMSourceStream line(text);
  // A generated line has no number of its own and is given that of the source line being compiled.
  return state_.Driver().CompileStatement(line, state_.Position().line_number, {},
                                          StatementMacros::kIgnored);
}

// ---- Text macros ----

// Quotes mean nothing here, so macros are replaced inside strings too.
ZAMError Preprocessor::ExpandTextMacros(RTMSourceStream& line) {
  // Once a literal is defined any token may be its name, so every line has to be read through.
  // Without literals, only the operator makes that necessary.
  if (literals_.empty() && line.GetRest().find(kTextOperator) == std::u16string_view::npos) {
    return zamErrSuccess;
  }

  std::u16string output;
  // Where the text not yet in the output begins. It moves only after a replacement, so ordinary
  // tokens are copied in one piece with the white space between them. If X stands for "12", the
  // line a := X + 1 is put together from "a := ", "12" and " + 1".
  int uncopied = line.GetPosition();
  while (!line.IsEndOfStream()) {
    // Taken before the next token is read, so it stops short of a token that is to be replaced.
    const std::u16string_view kept = line.GetTextSince(uncopied);
    if (line.GetRest().starts_with(kTextOperator)) {
      output += kept;
      line.Advance(kTextOperator.size());
      RETURN_IF_ERROR(ExpandTextOperator(output, line));
    } else if (const auto literal = literals_.find(ReadToken(line).text);
               literal != literals_.end()) {
      output += kept;
      RETURN_IF_ERROR(ExpandLiteral(output, literal->second));
    } else {
      continue;
    }
    uncopied = line.GetPosition();
  }
  output += line.GetTextSince(uncopied);
  // The inserted text is not searched again, so a literal whose text contains its own name does
  // not expand forever. Views of the old text must not be used after this.
  line = output;
  return zamErrSuccess;
}

ZAMError Preprocessor::ExpandTextOperator(std::u16string& output, RTMSourceStream& line) {
  ValuePtr value;
  // The evaluator is told to stop at '>', which is then consumed here. After @<"ab">c the output
  // has gained ab and the line stands at c.
  RETURN_IF_ERROR(state_.Evaluator().EvaluateConstantExpression(value, line, 0, u">"));
  if (!line.AcceptChar(u">")) return u"テキストマクロ演算子が '>' 括弧で閉じられていません。";
  const auto* text = As<RTMString>(value.get());
  // Numbers are refused as well; nothing is converted to text.
  if (!text) return u"テキストマクロ演算子のパラメータが文字列型でありません。";
  output += text->View();
  return zamErrSuccess;
}

ZAMError Preprocessor::ExpandLiteral(std::u16string& output, std::u16string_view expression) {
  ValuePtr value;
  RETURN_IF_ERROR(state_.Evaluator().EvaluateText(value, expression));
  const auto* text = As<RTMString>(value.get());
  if (!text) return u"リテラルの評価値が文字列型でありません。";
  output += text->View();
  return zamErrSuccess;
}

// ---- Named values ----

RTMObject* Preprocessor::LookupMacroVariable(std::u16string_view name) {
  // The order decides what hides what: a macro variable hides a constant, the current scope hides
  // the function's, and both hide the global one. The predefined names come last.
  if (RTMObject* variable = stack_.FindVariable(name)) return variable;

  const SymbolTable& symbols = state_.Symbols();
  const BlockStack& blocks = state_.Blocks();
  for (const auto scope : {blocks.GetCurrentScope(), blocks.GetCurrentFunctionScope()}) {
    // JoinScope would give the bare name for an empty scope, and that is looked up once, after the
    // loop.
    if (scope.empty()) continue;
    if (RTMObject* constant = symbols.FindConstant(JoinScope(scope, name))) return constant;
  }
  if (RTMObject* constant = symbols.FindConstant(name)) return constant;

  // This is the member itself and no copy, so a value set through the pointer is what HasMode
  // reads.
  if (MatchIgnoringCase(u"@macromode", name)) return &macro_mode_;
  if (MatchIgnoringCase(u"@filename", name)) return &file_name_;
  if (!MatchIgnoringCase(u"@linenum", name)) return nullptr;
  // Brought up to date only by a look-up. The one object is shared, so a pointer from an earlier
  // look-up shows the new number too.
  line_number_.SetValue(state_.Position().line_number);
  return &line_number_;
}

}  // namespace pimora
