// Everything that happens to a line before it is compiled, within the compiler's one pass.
//
//   text macros        @<expression> and the names of @Literal are replaced by a String's text
//   statement macros   a line that fits a macro's usage pattern runs the macro's body instead
//   directives         @If skips lines, @For and @Macro record them to be replayed
//   function macros    are called from expressions, and compute a value with directives alone
//
// Replayed lines go back through RTMCompiler::CompileStatement. The preprocessor's values are
// script values, computed by the constant evaluator.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/usage_pattern.h"
#include "script/compiler/compiler.h"
#include "script/compiler/preprocessor/macro_stack.h"
#include "script/compiler/source/keywords.h"
#include "script/object/source_stream.h"
#include "script/object/values/integer.h"

namespace pimora {

// The bits of @macromode, which a source sets with @Let.
enum RTMMacroMode : int64_t {
  kMacroModeStatementMacros = 1,  // Statement macros are tried at all.
  kMacroModeLateComments = 2,     // Comments are cut after the text macros, not before.
  kMacroModeLateTextMacros = 4,   // Text macros come after the statement macros.
  kMacroModeNoTextMacros = 8,
};

struct EMacroFunction {
  MacroSignature signature;
  std::unique_ptr<EUsageToken> pattern;  // Null for a function macro, or if it did not compile.
  std::vector<std::u16string> body;
};

// Shared, because a running macro may undefine itself.
using MacroHandle = std::shared_ptr<const EMacroFunction>;

class Preprocessor {
 public:
  explicit Preprocessor(Compilation& state) : state_(state) {}

  void BeginUnit(std::u16string_view file_name);
  // The first file to be named gives @filename its value.
  void NoteFileName(std::u16string_view file_name);
  bool HasMode(RTMMacroMode mode) const { return (macro_mode_.Value() & mode) != 0; }

  // ---- For the driver

  // Expands macros and records or skips the line. What is still to be compiled lies after the read
  // position, which is at the end if that is nothing.
  ZAMError PrepareLine(RTMSourceStream& line, StatementMacros macros);
  // `line` stands after the directive's word.
  ZAMError CompileDirective(Directive directive, RTMSourceStream& line);
  // Renews the allowance of loop passes and macro calls, which keeps a source from hanging.
  void BeginSourceLine();
  void SetStepLimit(int limit) { step_limit_ = limit; }
  bool IsInsideFunctionMacro() const { return stack_.IsInsideFunctionMacro(); }
  // Runs the macro @epilogue, if there is one.
  ZAMError RunEpilogue();
  // Whether lines are being recorded or skipped. At the end of a source that means some were lost.
  bool IsSwallowingLines() const { return stack_.IsRecording() || stack_.IsSkipping(); }

  // ---- For expressions

  // A macro variable, a constant as seen from the current scope, or a predefined macro; else null.
  RTMObject* LookupMacroVariable(std::u16string_view name);
  // Null if there is none, or if it is a statement macro.
  MacroHandle FindFunctionMacro(std::u16string_view name) const;
  // Reads the bracketed arguments from `line` and runs the macro, which must give a value.
  ZAMError EvaluateMacroCall(const MacroHandle& macro, RTMSourceStream& line, ValuePtr& value);

 private:
  // ---- preprocessor.cpp

  ZAMError ExpandTextMacros(RTMSourceStream& line);
  ZAMError ExpandTextOperator(std::u16string& output, RTMSourceStream& line);
  ZAMError ExpandLiteral(std::u16string& output, std::u16string_view expression);
  bool RecordOrSkip(RTMSourceStream& line);
  // Compiles the lines in a frame that has just been pushed, and removes it. `exited` tells whether
  // @ExitMacro did that first.
  ZAMError ReplayLines(std::span<const std::u16string> lines, std::u16string_view owner,
                       bool& exited);
  ZAMError CompileGeneratedLine(std::u16string_view text);
  ZAMError SpendStep();

  // ---- macros.cpp

  ZAMError CompileLiteral(RTMSourceStream& line);
  ZAMError CompileMacro(RTMSourceStream& line);
  ZAMError CompileEndMacro();
  ZAMError CompileExitMacro(RTMSourceStream& line);
  ZAMError CompileUndefMacro(RTMSourceStream& line);
  ZAMError TryStatementMacros(RTMSourceStream& line, bool& consumed);
  ZAMError ParseMacroArguments(UsageParts& texts, RTMSourceStream& line);
  // `result` is null if the macro gives none.
  ZAMError CallMacroFunction(const EMacroFunction& macro, const UsageParts& texts,
                             ValuePtr& result);
  ZAMError ExpandMacroFunction(const EMacroFunction& macro, ValueList& values, ValuePtr& result);

  // ---- directives.cpp

  ZAMError CompileMessage(Directive directive, RTMSourceStream& line);
  ZAMError CompileGenerated(RTMSourceStream& line);
  ZAMError CompileIf(RTMSourceStream& line);
  ZAMError CompileElseIf(RTMSourceStream& line);
  ZAMError CompileElse();
  ZAMError CompileEndIf();
  ZAMError CompileLocal(RTMSourceStream& line);
  ZAMError CompileFor(RTMSourceStream& line);
  ZAMError CompileNext();
  ZAMError RunLoop(EMacroBlock& block);
  ZAMError RunLoopBody(const EMacroBlock& block, bool& exited);
  // `truth` is none for a value that has no truth.
  ZAMError EvaluateCondition(std::optional<bool>& truth, std::u16string_view text);
  ZAMError EvaluateForEffect(std::u16string_view text);

  Compilation& state_;
  MacroStack stack_;
  NameMap<std::u16string> literals_;  // Their expressions, which are evaluated at every use.
  NameMap<MacroHandle> macros_;
  int steps_ = 0;
  int step_limit_ = 1 << 20;

  RTMInteger macro_mode_;
  RTMInteger line_number_;
  RTMString file_name_;
};

}  // namespace pimora
