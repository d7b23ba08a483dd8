// The part of Preprocessor that defines and runs macros.
#include "base/text/escapes.h"
#include "script/compiler/compilation.h"
#include "script/compiler/preprocessor/evaluator.h"
#include "script/compiler/preprocessor/preprocessor.h"

namespace pimora {
namespace {

// RunEpilogue looks this macro up by name, and TryStatementMacros leaves it out, so no source line
// can set it off.
constexpr std::u16string_view kEpilogue = u"@epilogue";
// CompileExitMacro stores the result under this name in the call record, and ExpandMacroFunction
// collects it from there.
constexpr char16_t kResultVariable[] = u"@return";
constexpr char16_t kPartsVariable[] = u"@arg";
// A call adds two records. From an empty stack, 128 nested calls fill it and the next is refused,
// unless another limit stops them sooner.
constexpr size_t kMaxMacroBlocks = 256;

// Reads from after "(" to after ")".
ZAMError ParseParameters(std::vector<std::u16string>& parameters, RTMSourceStream& line) {
  // `()` declares no parameters. After a comma there must be another name, so `(a,)` fails.
  if (line.AcceptChar(u")")) return zamErrSuccess;
  do {
    const Token name = ReadToken(line);
    if (!name.IsWord()) return u"マクロ関数の引数名が不正です。";
    parameters.emplace_back(name.text);
  } while (line.AcceptChar(u","));
  return line.AcceptChar(u")") ? zamErrSuccess : u"マクロ関数の引数が丸括弧で閉じられていません。";
}

// What follows a macro's name: parameters, a pattern in quotes or after a colon, or nothing.
ZAMError ParseMacroForm(MacroSignature& macro, RTMSourceStream& line) {
  // Gives the character it accepted, or 0 if there was none. For a quoted pattern the same
  // character also closes it.
  const char16_t opener = line.AcceptChar(u":\"'(");
  if (opener == u'(') {
    macro.is_function = true;
    return ParseParameters(macro.parameters, line);
  }

  if (opener == u':') {
    macro.pattern = ReadRest(line);
  } else if (opener != 0) {
    // Escapes are decoded only in the quoted form; after a colon the text is taken as written.
    EWideString pattern = line.GetStringUntil(opener);
    zamDecodeCEscapes(pattern);
    macro.pattern = pattern.view();
  } else if (!line.IsEndOfStream()) {
    return u"@Macro 文の書式が不正です。";
  }
  // A macro declared with its name alone thus gets a pattern of one backslash, and a pattern that
  // already ends in one gets no second.
  if (!macro.pattern.ends_with(u'\\')) macro.pattern += u'\\';  // It must fit the whole line.
  return zamErrSuccess;
}

// False for a missing value or another type, whatever `nonzero` is. So a macro without a switch is
// not off, and one that returns nothing has not declined the line.
bool IsInteger(const RTMObject* value, bool nonzero) {
  const auto* integer = As<RTMInteger>(value);
  return integer && (integer->Value() != 0) == nonzero;
}

}  // namespace

// ---- Definitions ----

ZAMError Preprocessor::CompileLiteral(RTMSourceStream& line) {
  if (!line.AcceptChar(u"\"")) return u"リテラル定数名が \" 記号で囲まれていません。";
  const Token name = ReadToken(line);
  if (!name.IsWord()) return u"リテラル定数名が不正です。";
  if (!line.AcceptChar(u"\"")) return u"リテラル定数名が \" 記号で閉じられていません。";
  if (!line.AcceptToken(u":=")) return u"文字列式が := 演算子で結び付けられていません。";
  line.SkipWhiteSpace();
  // Stores the text unevaluated: `"Width" := 10 + 2` keeps `10 + 2`. A second definition of the
  // name replaces the first.
  literals_[std::u16string(name.text)] = ReadRest(line);
  return zamErrSuccess;
}

ZAMError Preprocessor::CompileMacro(RTMSourceStream& line) {
  const Token name = ReadToken(line);
  if (!name.IsWord()) return u"マクロ名が不正です。";
  if (macros_.contains(name.text)) {
    return state_.Fail(u"マクロ '", name.text, u"' はすでに定義されています。");
  }

  MacroSignature macro;
  macro.name = name.text;
  RETURN_IF_ERROR(ParseMacroForm(macro, line));
  // The record collects the body lines until CompileEndMacro turns it into a macro. Until then the
  // name is not in the table.
  stack_.Push(RTMMacroBlockKind::kRecordingMacro).macro = std::move(macro);
  return zamErrSuccess;
}

ZAMError Preprocessor::CompileEndMacro() {
  EMacroBlock* block = stack_.TopOfKind(RTMMacroBlockKind::kRecordingMacro);
  if (!block) return u"@EndMacro に対応する @Macro 文がありません。";

  const auto macro = std::make_shared<EMacroFunction>();
  // Signature and lines are moved out first, because Pop destroys the block that holds them.
  macro->signature = std::move(block->macro);
  macro->body = std::move(block->lines);
  stack_.Pop();
  macros_[macro->signature.name] = macro;
  // Function macros get neither a switch nor a pattern, and the missing pattern is what keeps
  // TryStatementMacros from trying them.
  if (macro->signature.is_function) return zamErrSuccess;

  // A constant of the macro's name is its switch: a source sets it to 0 to turn the macro off.
  state_.Symbols().AddConstant(macro->signature.name, std::make_unique<RTMInteger>(kScriptTrue));

  auto pattern = std::make_unique<EUsageToken>();
  RTMSourceStream pattern_text(macro->signature.pattern);
  EWideString details;
  if (EStreamWideString::CompileUsage(*pattern, pattern_text, details).Failed()) {
    return u"マクロの書式構文が不正です。";
  }
  macro->pattern = std::move(pattern);
  return zamErrSuccess;
}

ZAMError Preprocessor::CompileUndefMacro(RTMSourceStream& line) {
  // An unknown name is ignored. A macro that is running stays alive through the handle its caller
  // holds.
  macros_.erase(std::u16string(ReadToken(line).text));
  return zamErrSuccess;
}

// In the body of a @For this ends the loop, and the value is dropped.
ZAMError Preprocessor::CompileExitMacro(RTMSourceStream& line) {
  ValuePtr value;
  if (!line.IsEndOfStream()) {
    // Must come before LeaveFrame, since the expression may use parameters and variables that
    // vanish with the frame.
    RETURN_IF_ERROR(state_.Evaluator().EvaluateConstantExpression(value, line));
  }
  if (!stack_.LeaveFrame()) return u"@ExitMacro 文に対応するマクロブロックがありません。";
  // With the frame gone, the top record is the one below it: a call, which takes the result, or a
  // running loop, which does not.
  if (value && stack_.Top()->kind != RTMMacroBlockKind::kRunningLoop) {
    stack_.Top()->variables[kResultVariable] = std::move(value);
  }
  return zamErrSuccess;
}

// ---- Calls ----

// Macros are tried in the order of their names. One that exits with an Integer other than 0 has
// declined the line, and may have changed the table meanwhile.
ZAMError Preprocessor::TryStatementMacros(RTMSourceStream& line, bool& consumed) {
  const int start = line.GetPosition();
  if (PeekToken(line).IsEnd()) return zamErrSuccess;

  for (auto entry = macros_.begin(); entry != macros_.end() && !consumed;) {
    // A handle of its own keeps the macro and `name` valid even if the body removes the entry from
    // the table.
    const MacroHandle macro = entry->second;
    const std::u16string& name = macro->signature.name;
    const bool is_off = IsInteger(state_.Symbols().FindConstant(name), /*nonzero=*/false);

    UsageParts parts;
    if (macro->pattern && !is_off && name != kEpilogue &&
        line.MatchUsage(*macro->pattern, 0, nullptr, &parts).Succeeded()) {
      // Matching has moved the position. Going back lets the next macro see the whole line if this
      // one declines it.
      line.SetPosition(start);
      ValuePtr result;
      RETURN_IF_ERROR(CallMacroFunction(*macro, parts, result));
      // No result, an Integer 0 or a value of another type all mean that the line is used up.
      consumed = !IsInteger(result.get(), /*nonzero=*/true);
    }
    // Searches by name because the body may have erased the entry behind the iterator. If b among
    // a, b and c undefines itself and declines, the search still goes on with c.
    entry = macros_.upper_bound(name);
  }
  return zamErrSuccess;
}

ZAMError Preprocessor::RunEpilogue() {
  const auto entry = macros_.find(kEpilogue);
  if (entry == macros_.end()) return zamErrSuccess;
  const MacroHandle macro = entry->second;
  BeginSourceLine();
  ValuePtr unused;
  return CallMacroFunction(*macro, {}, unused);
}

MacroHandle Preprocessor::FindFunctionMacro(std::u16string_view name) const {
  const auto entry = macros_.find(name);
  // Null for a statement macro too, so EvaluateName goes on to try the other meanings of the word.
  return entry != macros_.end() && entry->second->signature.is_function ? entry->second : nullptr;
}

ZAMError Preprocessor::EvaluateMacroCall(const MacroHandle& macro, RTMSourceStream& line,
                                         ValuePtr& value) {
  UsageParts texts;
  RETURN_IF_ERROR(ParseMacroArguments(texts, line));
  RETURN_IF_ERROR(CallMacroFunction(*macro, texts, value));
  // A call within an expression needs a value, while a statement macro may end without one.
  return value ? zamErrSuccess : u"マクロ関数に返り値がありません。";
}

// Only cuts the line into texts: `(a + 1, 2)` gives `a + 1` and `2`. CallMacroFunction evaluates
// them later.
ZAMError Preprocessor::ParseMacroArguments(UsageParts& texts, RTMSourceStream& line) {
  if (!line.AcceptChar(u"(")) return u"マクロ引数が指定されていません。";
  if (line.AcceptChar(u")")) return zamErrSuccess;
  do {
    const int start = line.GetPosition();
    do {
      // Tested before each token, so an unclosed list ends in an error and not in an endless loop.
      if (line.IsEndOfStream()) return u"マクロ引数が丸括弧で閉じられていません。";
      line.SkipToken(state_.Options().SkipMode());
    } while (!IsNextOneOf(line, u",)"));
    texts.emplace_back(line.GetTextSince(start));
  } while (line.AcceptChar(u",)") == u',');
  return zamErrSuccess;
}

// A function macro's arguments are expressions; the parts of a statement are just texts.
ZAMError Preprocessor::CallMacroFunction(const EMacroFunction& macro, const UsageParts& texts,
                                         ValuePtr& result) {
  result = nullptr;
  ValueList values;
  for (const EWideString& text : texts) {
    ValuePtr value;
    if (!macro.signature.is_function) {
      value = std::make_unique<RTMString>(text.view());
    } else if (values.size() == macro.signature.parameters.size()) {
      // ExpandMacroFunction finds a parameter name for each value by its index, so there must not
      // be more values than names. Fewer are accepted, and the remaining parameters are simply not
      // set in the frame.
      return u"マクロ関数の引数の数が多すぎます。";
    } else {
      // Runs before the new frame exists, so arguments see the caller's variables. Each value is a
      // copy, so a body that changes its parameter leaves the caller's variable alone.
      RETURN_IF_ERROR(state_.Evaluator().EvaluateText(value, text));
    }
    values.Push(std::move(value));
  }
  return ExpandMacroFunction(macro, values, result);
}

ZAMError Preprocessor::ExpandMacroFunction(const EMacroFunction& macro, ValueList& values,
                                           ValuePtr& result) {
  if (stack_.size() >= kMaxMacroBlocks) return u"マクロ展開の入れ子が深すぎます。";
  RETURN_IF_ERROR(SpendStep());

  const MacroSignature& signature = macro.signature;
  // The call record goes below the frame so that it outlives it: @ExitMacro removes the frame and
  // then leaves the result here. The reference stays valid across the second Push.
  EMacroBlock& call = stack_.Push(signature.is_function ? RTMMacroBlockKind::kFunctionCall
                                                        : RTMMacroBlockKind::kStatementCall);
  EMacroBlock& frame = stack_.Push(RTMMacroBlockKind::kFrame);
  if (signature.is_function) {
    for (size_t index = 0; index < values.size(); ++index) {
      frame.variables[signature.parameters[index]] = values.Take(index);
    }
  } else {
    auto parts = std::make_unique<RTMArray>();
    // Hands over all the parts at once, and the body finds them as one array.
    parts->Elements().SwapContents(values);
    frame.variables[kPartsVariable] = std::move(parts);
  }

  bool exited = false;
  const ZAMError error = ReplayLines(macro.body, signature.name, exited);
  // Must be read before Pop destroys the record. If the body set no result, the lookup creates an
  // empty entry and `result` becomes null.
  if (error.Succeeded()) result = std::move(call.variables[kResultVariable]);
  // Takes off one record, the call's own, so the frame must be gone by the time ReplayLines
  // returns.
  stack_.Pop();
  return error;
}

}  // namespace pimora
