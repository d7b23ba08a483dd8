// The part of ConstantExpressionEvaluator that reads an operand.
#include "script/compiler/compilation.h"
#include "script/compiler/messages.h"
#include "script/compiler/names/type_parser.h"
#include "script/compiler/preprocessor/evaluator.h"
#include "script/compiler/preprocessor/preprocessor.h"
#include "script/object/value_context.h"

namespace pimora {
namespace {

// Given for special operators that have no constant form, and for prefix operators that are
// neither special nor unary.
constexpr ZAMError kUnusablePrefixOperator = u"定数式で使用できない単項演算子です。";
constexpr std::u16string_view kIsDefined = u"@IsDefined";

// What @IsDefined gives. Scripts test for these numbers.
enum class Definition {
  kNone = 0,
  kMacroVariable = 1,
  kConstant = 2,
  kType = 3,
  kLocalVariable = 4,
  kGlobalVariable = 5,
  kData = 6,
};

// The order of the tests decides when a name has several meanings: a macro variable or constant
// wins over a type, a type over a local variable, and so on down.
Definition FindDefinition(Compilation& state, std::u16string_view name) {
  const SymbolTable& symbols = state.Symbols();
  if (const RTMObject* value = state.Macros().LookupMacroVariable(name)) {
    // The macro lookup finds constants too, so the address tells them apart. If a macro variable
    // hides a constant of the same name, the two objects differ and the answer is 1, not 2.
    return value == symbols.FindConstant(name) ? Definition::kConstant : Definition::kMacroVariable;
  }
  if (symbols.IsTypeName(name)) return Definition::kType;
  // The lookup gives an index, and a negative one means there is no such variable.
  if (state.Blocks().FindLocalVariable(name) >= 0) return Definition::kLocalVariable;
  if (state.Target().GetGlobals().prototypes.FindVariable(name)) return Definition::kGlobalVariable;
  if (state.Target().GetData().prototypes.FindVariable(name)) return Definition::kData;
  // An external name counts as a global variable and gives 5.
  return symbols.IsExternalName(name) ? Definition::kGlobalVariable : Definition::kNone;
}

// Null for any other word.
bool IsConstantType(TypeCode type) {
  // The types that a cast or a construction may produce here. EvaluateCast and
  // EvaluateConstruction refuse the others.
  return type == TypeCode::kArray || type == TypeCode::kInteger || type == TypeCode::kReal ||
         type == TypeCode::kString;
}

// Replaces the operand by a fact about it. Each case asks the old value first and assigns
// afterwards, because the assignment destroys it.
ZAMError ApplySpecialOperator(ValuePtr& value, RTMSpecialOperation operation) {
  switch (operation) {
    case RTMSpecialOperation::kBoolean: {
      int32_t truth = kScriptFalse;
      RETURN_IF_ERROR(value->ToBoolean(truth));
      value = std::make_unique<RTMInteger>(truth, kBooleanMask);
      return zamErrSuccess;
    }
    case RTMSpecialOperation::kSizeOf: {
      int64_t size = 0;
      RETURN_IF_ERROR(value->SizeOf(size));
      value = std::make_unique<RTMInteger>(size);
      return zamErrSuccess;
    }
    case RTMSpecialOperation::kTypeOf:
      value = std::make_unique<RTMString>(value->GetValueTypeName());
      return zamErrSuccess;
    default:
      return kUnusablePrefixOperator;
  }
}

}  // namespace

// Tells the kinds of operand apart by how they start. What is not a number, a string, a
// parenthesis or a brace goes to EvaluateName, and that includes operator signs such as a leading
// minus.
ZAMError ConstantExpressionEvaluator::EvaluatePrimary(ValuePtr& value, RTMSourceStream& line,
                                                      const Request& request) {
  if (const std::optional<NumberForm> form = ScanNumberLiteral(line, state_.Options())) {
    return EvaluateNumber(value, line, *form);
  }
  if (IsNextOneOf(line, u"\"'")) {
    std::u16string text;
    // The opening quote is still unread and is passed along as the delimiter.
    RETURN_IF_ERROR(ParseStringLiteral(text, line, line.PeekChar(), state_.Options()));
    value = std::make_unique<RTMString>(text);
    return zamErrSuccess;
  }
  if (line.AcceptChar(u"(")) {
    // Starts again at level 0, so `(1 + 2) * 3` gives 9. The caller's dereference is passed on,
    // which lets a name in parentheses still be assigned to.
    RETURN_IF_ERROR(Evaluate(value, line, {0, u")", request.dereference}));
    return line.AcceptChar(u")") ? zamErrSuccess : compiler_errors::kUnclosedParenthesis;
  }
  if (line.AcceptChar(u"{")) return EvaluateArray(value, line);
  return EvaluateName(value, line, request);
}

// ScanNumberLiteral has already settled the radix and whether the number is real. Only the integer
// branch can report an error.
ZAMError ConstantExpressionEvaluator::EvaluateNumber(ValuePtr& value, RTMSourceStream& line,
                                                     NumberForm form) {
  if (form.is_real) {
    value = std::make_unique<RTMReal>(ParseRealLiteral(line, form.radix, state_.Options()));
    return zamErrSuccess;
  }
  int64_t number = 0;
  RETURN_IF_ERROR(ParseIntegerLiteral(number, line, form.radix, state_.Options()));
  value = std::make_unique<RTMInteger>(number);
  return zamErrSuccess;
}

ZAMError ConstantExpressionEvaluator::EvaluateArray(ValuePtr& value, RTMSourceStream& line) {
  auto array = std::make_unique<RTMArray>();
  if (!line.AcceptChar(u"}")) {
    do {
      ValuePtr element;
      // Asks for independent values, so the array holds copies: `{x, x}` has two separate
      // elements, and changing them leaves x alone.
      RETURN_IF_ERROR(Evaluate(element, line, {0, u",}", Dereference::kYes}));
      array->Elements().Push(std::move(element));
    } while (line.AcceptChar(u","));
    if (!line.AcceptChar(u"}")) return compiler_errors::kUnclosedBrace;
  }
  InferArrayElementType(*array);
  value = std::move(array);
  return zamErrSuccess;
}

// The first match wins, so a macro variable or constant hides a function macro of the same name,
// and both hide the built-in macros, literals, prefix operators, casts and types below.
ZAMError ConstantExpressionEvaluator::EvaluateName(ValuePtr& value, RTMSourceStream& line,
                                                   const Request& request) {
  const QualifiedName qualified = ReadQualifiedName(line);
  const std::u16string_view name = qualified.Full();
  const CompilerOptions& options = state_.Options();
  Preprocessor& macros = state_.Macros();

  if (RTMObject* named_value = macros.LookupMacroVariable(name)) {
    // A Reference and not a copy, so that assignments reach the variable. Evaluate copies it at
    // the end if the caller wants a value of its own.
    value = std::make_unique<RTMReference>(named_value);
    return zamErrSuccess;
  }
  // The handle shares ownership, so the macro survives even if its own body undefines it.
  if (const MacroHandle macro = macros.FindFunctionMacro(name)) {
    return macros.EvaluateMacroCall(macro, line, value);
  }
  if (name == u"@" || options.MatchKeyword(u"@Compile", name) ||
      options.MatchKeyword(kIsDefined, name)) {
    return EvaluateBuiltinMacro(value, line, name);
  }

  // Null means that the word is no named literal, and the search goes on.
  value = MakeNamedLiteral(name);
  if (value) return zamErrSuccess;
  if (const std::optional<RTMOperatorToken> prefix =
          FindOperator(name, OperatorPosition::kPrefix)) {
    return EvaluatePrefixOperator(value, line, *prefix, request);
  }
  if (name == u"static_cast") return EvaluateCast(value, line);
  if (state_.Symbols().IsTypeName(name)) return EvaluateConstruction(value, line, name);
  return state_.Fail(u"定数式の中で使用できないシンボル '", name, u"' があります。");
}

// @IsDefined(name), and @Compile(text) with its short form @(text).
ZAMError ConstantExpressionEvaluator::EvaluateBuiltinMacro(ValuePtr& value, RTMSourceStream& line,
                                                           std::u16string_view name) {
  if (!line.AcceptChar(u"(")) return compiler_errors::kCompileMacroWithoutArgument;
  ValuePtr argument;
  RETURN_IF_ERROR(Evaluate(argument, line, {0, u")", Dereference::kYes}));
  if (!line.AcceptChar(u")")) {
    return state_.Fail(name, u" マクロ関数の引数が ')' 括弧で閉じられていません。");
  }
  const auto* text = As<RTMString>(argument.get());
  if (!text) return state_.Fail(name, u" マクロ関数の引数が文字列型でありません。");

  // EvaluateName lets only three names through, so whatever is not @IsDefined is one of the two
  // compile forms.
  if (MatchIgnoringCase(kIsDefined, name)) {
    value = std::make_unique<RTMInteger>(static_cast<int>(FindDefinition(state_, text->View())));
    return zamErrSuccess;
  }
  // The string is read as an expression of its own, with a fresh level and no terminators: `@("1 +
  // 2")` gives 3. The stream reads from `argument`, which must therefore live until the evaluation
  // is over.
  RTMSourceStream expression(text->View());
  if (!expression.IsEndOfStream()) return EvaluateConstantExpression(value, expression);
  // An empty text gives 0 here, where the evaluator would fail for lack of an operand.
  value = std::make_unique<RTMInteger>(0);
  return zamErrSuccess;
}

ZAMError ConstantExpressionEvaluator::EvaluatePrefixOperator(ValuePtr& value, RTMSourceStream& line,
                                                             const RTMOperatorToken& prefix,
                                                             const Request& request) {
  const int level = GetPrefixBindingLevel(prefix);
  // The operand must be a copy because UnaryOperate changes it in place: `-x` must not negate the
  // variable x. An infix operator that binds no tighter than the prefix is left for the caller.
  RETURN_IF_ERROR(Evaluate(value, line, {level, request.terminators, Dereference::kYes}));
  if (prefix.kind == RTMOperatorKind::kSpecial) return ApplySpecialOperator(value, prefix.special);
  if (prefix.kind != RTMOperatorKind::kUnary) return kUnusablePrefixOperator;

  RETURN_IF_ERROR(value->UnaryOperate(state_.Context(), prefix.unary));
  // As with binary operators, the result may be in a separate object, which then takes the
  // operand's place.
  if (ValuePtr substitute = value->TakeSubstitute()) value = std::move(substitute);
  return zamErrSuccess;
}

ZAMError ConstantExpressionEvaluator::EvaluateCast(ValuePtr& value, RTMSourceStream& line) {
  if (!line.AcceptChar(u"<")) return u"static_cast に '<' 記号が見つかりません。";
  RTMTypeDescriptor type;
  RETURN_IF_ERROR(state_.Types().ParseTypeDescriptor(type, line));
  if (!line.AcceptChar(u">")) return u"static_cast に閉じ '>' 記号が見つかりません。";
  if (!line.AcceptChar(u"(")) return u"static_cast に '(' 記号が見つかりません。";
  ValuePtr operand;
  RETURN_IF_ERROR(Evaluate(operand, line, {0, u")", Dereference::kYes}));
  if (!operand) return u"void なデータをキャストしようとしています";
  if (!line.AcceptChar(u")")) return compiler_errors::kUnclosedParenthesis;

  // Has to come before the next test, which reads the prototype.
  if (type.IsVoid()) return u"void な型へキャストしようとしています";
  if (!IsConstantType(type.prototype->Type())) {
    return u"定数式で使用できない型へ型変換しようとしています。";
  }
  // The descriptor is local, so its prototype can be taken over as the result object. Moving the
  // operand into it does the conversion.
  value = std::move(type.prototype);
  return value->Move(state_.Context(), operand);
}

// A base type's name, alone or with a value in brackets.
ZAMError ConstantExpressionEvaluator::EvaluateConstruction(ValuePtr& value, RTMSourceStream& line,
                                                           std::u16string_view name) {
  const int32_t index = state_.Symbols().FindBaseTypeIndex(name);
  // The index is used as a type code from here on, so one beyond the last usable code is refused
  // before it is converted.
  if (index > static_cast<int32_t>(TypeCode::kString) ||
      !IsConstantType(static_cast<TypeCode>(index))) {
    return u"定数式で使用できない型のオブジェクトを構築しようとしています。";
  }
  value = state_.Context().CreateObject(static_cast<TypeCode>(index), {});
  if (!line.AcceptChar(u"(")) return zamErrSuccess;

  ValuePtr argument;
  RETURN_IF_ERROR(Evaluate(argument, line, {0, u")", Dereference::kYes}));
  // The object already has its type, so this converts the argument as a cast would.
  RETURN_IF_ERROR(value->Move(state_.Context(), argument));
  return line.AcceptChar(u")") ? zamErrSuccess : u"'(' に対応する ')' が見つかりませんでした。";
}

}  // namespace pimora
