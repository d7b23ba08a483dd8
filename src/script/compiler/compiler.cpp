/*
 * Drives a compilation from source text to linked image. Initialize() starts a unit,
 * CompileSource() cuts the source into logical lines and CompileStatement() sends each to the
 * preprocessor, the declarations, the control statements or the expressions. FinishCompile() then
 * runs the epilogue, looks for open blocks and links the unit's initialiser into the target.
 * Failures of statements go to ReportError(), whose answer decides whether work goes on; all of
 * this shares the one Compilation in `state_`.
 */
#include "script/compiler/compiler.h"

#include "base/io/raw_file.h"
#include "script/compiler/compilation.h"
#include "script/compiler/declarations/declaration_compiler.h"
#include "script/compiler/expressions/expression_compiler.h"
#include "script/compiler/names/type_parser.h"
#include "script/compiler/preprocessor/evaluator.h"
#include "script/compiler/preprocessor/preprocessor.h"
#include "script/compiler/source/line_reader.h"
#include "script/compiler/statements/statement_compiler.h"
#include "script/object/value_context.h"

namespace pimora {
namespace {

constexpr std::u16string_view kUnclosedControlBlock = u"制御ブロックが閉じられていません。";

// The three states of an If chain share one text, since one end is missing whichever branch is
// open. States without a case, such as kClass and kEnumerator, get the general text.
std::u16string_view DescribeUnclosedBlock(RTMBlockState state) {
  switch (state) {
    case RTMBlockState::kData:
      return u"Data ブロックが閉じられていません。";
    case RTMBlockState::kStructure:
      return u"Structure ブロックが閉じられていません。";
    case RTMBlockState::kFunction:
      return u"Function ブロックが閉じられていません。";
    case RTMBlockState::kIf:
    case RTMBlockState::kElseIf:
    case RTMBlockState::kElse:
      return u"If ブロックが閉じられていません。";
    case RTMBlockState::kBegin:
      return u"Begin ブロックが閉じられていません。";
    case RTMBlockState::kFor:
      return u"For ブロックが閉じられていません。";
    case RTMBlockState::kWhile:
      return u"While ブロックが閉じられていません。";
    case RTMBlockState::kRepeat:
      return u"Repeat ブロックが閉じられていません。";
    default:
      return kUnclosedControlBlock;
  }
}

}  // namespace

RTMCompiler::RTMCompiler() : state_(std::make_unique<Compilation>(*this)) {}

RTMCompiler::~RTMCompiler() = default;

ZAMError RTMCompiler::Initialize(RTMExecutionImage& target, std::u16string_view file_name) {
  state_->BeginUnit(target, file_name);
  error_count_ = 0;
  return zamErrSuccess;
}

// ---- Lines ----

ZAMError RTMCompiler::CompileSource(RTMSourceStream& source, std::u16string_view file_name) {
  const std::u16string name(file_name);  // The caller's may be the stored one, which changes.
  state_->Position().file_name = name;
  Preprocessor& macros = state_->Macros();
  macros.NoteFileName(name);

  LineReader reader(source);
  RTMSourceStream line;
  do {
    const int line_number = reader.NextLineNumber();
    // Asked anew for each line, because a statement may have changed the mode since the last one.
    const bool cut_comments = !macros.HasMode(kMacroModeLateComments);
    reader.ReadLogicalLine(line, state_->Options(), cut_comments);

    macros.BeginSourceLine();
    const ZAMError error = CompileStatement(line, line_number, {}, StatementMacros::kAllowed);
    // Uses the local name and line number, as the statement may have moved Position() by compiling
    // others through CompileStatement(). If ReportError() answers success, the loop goes on with
    // the next line, so one run can report several errors.
    if (error.Failed()) RETURN_IF_ERROR(ReportError(error.Text(), name, line_number));
  } while (!source.AtEnd());
  return zamErrSuccess;
}

ZAMError RTMCompiler::CompileStatement(RTMSourceStream& line, int line_number,
                                       std::u16string_view file_name, StatementMacros macros) {
  // Counts this call for as long as it lasts. Statements can lead back here, and the check turns
  // endless recursion into an error before the stack runs out.
  const Compilation::Nesting nesting(*state_);
  RETURN_IF_ERROR(nesting.Check());

  Preprocessor& preprocessor = state_->Macros();
  state_->Code().ResetLastOpcode();
  state_->Position().line_number = line_number;
  if (!file_name.empty()) {
    state_->Position().file_name = file_name;
    preprocessor.NoteFileName(state_->Position().file_name);
  }

  RETURN_IF_ERROR(preprocessor.PrepareLine(line, macros));
  // Taken after PrepareLine(), which works on the same stream, so that going back to it later
  // lands on the first word of the prepared line.
  const int start = line.GetPosition();
  const Token word = ReadToken(line);
  if (word.IsEnd()) return zamErrSuccess;

  if (const std::optional<Directive> directive = FindDirective(word.text, state_->Options())) {
    RETURN_IF_ERROR(preprocessor.CompileDirective(*directive, line));
    return ExpectEndOfStatement(line);
  }
  // Has to follow the directives, the only statements allowed here, and precede the keywords,
  // which are refused like any other text.
  if (preprocessor.IsInsideFunctionMacro())
    return u"マクロ関数内では擬似命令以外は使用できません。";

  if (const std::optional<Keyword> keyword = FindKeyword(word.text, state_->Options())) {
    RETURN_IF_ERROR(IsControlKeyword(*keyword)
                        ? state_->Statements().CompileControlStatement(*keyword, line)
                        : state_->Declarations().CompileDeclaration(*keyword, line));
    return ExpectEndOfStatement(line);
  }

  // The first word was read only to look it up. It belongs to the declaration or expression, so it
  // is given back.
  line.SetPosition(start);
  return CompilePlainStatement(line);
}

// A line without a keyword.
ZAMError RTMCompiler::CompilePlainStatement(RTMSourceStream& line) {
  DeclarationCompiler& declarations = state_->Declarations();
  // Tested before the block state, so a line that starts with a type declares a variable in any
  // block. This is how a Structure or Class block accepts its members, while its other plain lines
  // are errors.
  if (StartsWithDeclaration(line)) return declarations.CompileDeclaration(Keyword::kVariable, line);

  switch (state_->Blocks().State()) {
    case RTMBlockState::kData:
      return declarations.CompileDeclaration(Keyword::kConstant, line);
    case RTMBlockState::kEnumerator:
      return declarations.CompileEnumeratorItem(line);
    case RTMBlockState::kStructure:
      return u"Structure ブロック内で不正な文です。";
    case RTMBlockState::kClass:
      return u"Class ブロック内で不正な文です。";
    default:
      return CompileExpressionStatement(line);
  }
}

// A variable may be named like a type, so `hash[1] := 2` starts with one as well.
bool RTMCompiler::StartsWithDeclaration(RTMSourceStream& line) {
  const int start = line.GetPosition();
  RTMTypeDescriptor type;
  // In `hash[1] := 2` the type parser accepts `hash[1]`, but the infix operator `:=` follows, so
  // the line is an expression. In `hash h` a name follows, so it is a declaration. The position is
  // restored either way, as this is only a look ahead.
  const bool is_declaration = state_->Types().ParseTypeDescriptor(type, line).Succeeded() &&
                              !FindOperator(ReadToken(line).text, OperatorPosition::kInfix);
  line.SetPosition(start);
  return is_declaration;
}

ZAMError RTMCompiler::CompileExpressionStatement(RTMSourceStream& line) {
  RTMTypeDescriptor result;
  RETURN_IF_ERROR(state_->Expressions().CompileExpression(result, line));
  // A statement has no use for the value of its expression, so one that yields a value is followed
  // by opFree. A void result leaves nothing to free.
  if (!result.IsVoid()) state_->Code().EmitOpcode(opFree);
  return zamErrSuccess;
}

ZAMError RTMCompiler::ExpectEndOfStatement(RTMSourceStream& line) {
  const Token token = ReadToken(line);
  if (token.IsEnd()) return zamErrSuccess;
  return state_->Fail(u"ステートメントの末尾に謎の構文 '", token.text, u"' を発見しました。");
}

// ---- The end of a unit ----

ZAMError RTMCompiler::FinishCompile() {
  const SourcePosition& position = state_->Position();
  // `position` is a reference, so a failure is reported where the epilogue left the position, not
  // where it stood before.
  if (const ZAMError error = state_->Macros().RunEpilogue(); error.Failed()) {
    RETURN_IF_ERROR(ReportError(error.Text(), position.file_name, position.line_number));
  }
  RETURN_IF_ERROR(ReportUnfinishedWork());
  return LinkUnit();
}

// An open directive comes first: it may have swallowed the ends of the other blocks.
ZAMError RTMCompiler::ReportUnfinishedWork() {
  const SourcePosition& position = state_->Position();
  if (state_->Macros().IsSwallowingLines()) {
    return ReportError(kUnclosedControlBlock, position.file_name, position.line_number);
  }
  // Only the state that the block stack gives now is reported, so several nested open blocks yield
  // one message.
  const RTMBlockState open_block = state_->Blocks().State();
  if (open_block == RTMBlockState::kNone) return zamErrSuccess;
  return ReportError(DescribeUnclosedBlock(open_block), position.file_name, position.line_number);
}

ZAMError RTMCompiler::LinkUnit() {
  RTMExecutionImage& unit = state_->Unit();
  RTMExecutionImage& target = state_->Target();
  // `target_` points to the unit image until BeginUnit() sets it. Going on would link the image
  // into itself.
  if (&unit == &target) return zamErrInvalidParam;  // Initialize was never called.

  // Ends the initialiser that BeginUnit() opened with EmitEnter(), so nothing may be emitted into
  // the unit after this.
  unit.EmitOpcode(opReturn);
  unit.EmitByte(RTMReturnMode::kNoValue);
  unit.CommitCode();

  // Read before linking, while it still marks where the unit's code will begin: with a target of
  // length 120 the initialiser starts at 120. It is registered only once the link has succeeded.
  const uint32_t initializer = target.GetCodeLength();
  target.CommitCode();
  if (target.LinkImage(unit, kLinkSharedClasses).Failed()) {
    return u"コンパイルコードのマージ処理でエラーが発生しました。";
  }
  target.AddInitializer(initializer);
  return zamErrSuccess;
}

// ---- What a subclass replaces ----

std::unique_ptr<ZAMFileObject> RTMCompiler::OpenIncludeFile(std::u16string_view path) {
  auto file = std::make_unique<ERawFile>();
  if (file->Open(path, kOpenForReading).Failed()) return nullptr;
  return file;
}

ZAMError RTMCompiler::ReportError(std::u16string_view, std::u16string_view, int) {
  // Success means "carry on", so callers must not take it to mean that nothing went wrong; the
  // count tells that.
  ++error_count_;
  return zamErrSuccess;
}

ZAMError RTMCompiler::ReportWarning(std::u16string_view, std::u16string_view, int) {
  return zamErrSuccess;
}

// Refers to the stored name, which changes with the next source. CompileSource() therefore copies
// its argument, which may be this very string.
const std::u16string& RTMCompiler::GetFileName() const { return state_->Position().file_name; }

void RTMCompiler::LimitMacroSteps(int limit) { state_->Macros().SetStepLimit(limit); }

ZAMError RTMCompiler::ComposeError(std::u16string message) { return state_->Fail(message); }

ZAMError CalculateConstantExpression(RTMValueContext& context, RTMSourceStream& source,
                                     ValuePtr& value) {
  // A compiler of its own keeps the caller's blocks and names out of the expression. It dies on
  // return, and with it any text made by Fail(), so an error is passed through the caller's
  // context instead of being returned as it is.
  const RTMCompiler compiler;
  const ZAMError error = compiler.state_->Evaluator().EvaluateConstantExpression(value, source);
  return error.Failed() ? context.ComposeError(error.Text()) : zamErrSuccess;
}

}  // namespace pimora
