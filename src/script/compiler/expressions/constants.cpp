// Literals and other values that are known while compiling, most of them as immediate loads.
#include <limits>

#include "script/compiler/compilation.h"
#include "script/compiler/expressions/expression_compiler.h"
#include "script/compiler/expressions/operand_types.h"
#include "script/compiler/instructions.h"
#include "script/compiler/messages.h"
#include "script/compiler/preprocessor/evaluator.h"
#include "script/compiler/preprocessor/preprocessor.h"
#include "script/object/values/hash.h"
#include "script/object/values/real.h"

namespace pimora {
namespace {

constexpr ZAMError kBadConstantType = u"不正な定数型です。";

// The range is symmetric, so the most negative 32-bit value takes the long form.
bool FitsShortImmediate(int64_t value) {
  constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
  return value >= -kLargest && value <= kLargest;
}

size_t SizeOfImmediate(TypeCode width) {
  switch (width) {
    case TypeCode::kBoolean:
    case TypeCode::kInt8:
    case TypeCode::kUint8:
      return sizeof(int8_t);
    case TypeCode::kInt16:
    case TypeCode::kUint16:
      return sizeof(int16_t);
    case TypeCode::kInteger64:
      return sizeof(int64_t);
    default:
      return sizeof(int32_t);
  }
}

RTMTypeDescriptor EmitIntegerLoad(RTMExecutionImage& code, const RTMInteger& integer) {
  const int64_t value = integer.Value();
  const bool is_long = integer.Mask() == kInt64Mask && !FitsShortImmediate(value);
  const TypeCode width = is_long ? TypeCode::kInteger64 : integer.GetStorageTypeCode();
  EmitLoadImmediate(code, static_cast<RTMOperandType>(width));
  code.EmitBytes(&value, SizeOfImmediate(width));

  const int64_t known_value = is_long ? value : static_cast<int32_t>(value);
  return {kTypeHasValue, std::make_unique<RTMInteger>(known_value, integer.Mask())};
}

RTMTypeDescriptor EmitRealLoad(RTMExecutionImage& code, double value) {
  EmitLoadImmediate(code, RTMOperandType::kReal);
  code.EmitBytes(&value, sizeof value);
  return {kTypeHasValue, std::make_unique<RTMReal>(value)};
}

RTMTypeDescriptor EmitStringLoad(RTMExecutionImage& code, std::u16string_view text) {
  EmitLoadImmediate(code, RTMOperandType::kString);
  code.EmitConstString(text);
  return {kTypeHasValue, std::make_unique<RTMString>(text)};
}

}  // namespace

ZAMError ExpressionCompiler::CompileNumber(RTMTypeDescriptor& result, RTMSourceStream& line,
                                           NumberForm form) {
  if (form.is_real) {
    result = EmitRealLoad(Code(), ParseRealLiteral(line, form.radix, state_.Options()));
    return zamErrSuccess;
  }
  int64_t value = 0;
  RETURN_IF_ERROR(ParseIntegerLiteral(value, line, form.radix, state_.Options()));
  result = EmitIntegerLoad(Code(), RTMInteger(value));
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::CompileString(RTMTypeDescriptor& result, RTMSourceStream& line) {
  std::u16string text;
  RETURN_IF_ERROR(ParseStringLiteral(text, line, line.PeekChar(), state_.Options()));
  result = EmitStringLoad(Code(), text);
  return zamErrSuccess;
}

// ---- Names that stand for constants

ZAMError ExpressionCompiler::CompileMacroOperand(RTMTypeDescriptor& result, RTMSourceStream& line,
                                                 std::u16string_view name, bool& handled) {
  Preprocessor& macros = state_.Macros();
  handled = true;
  ValuePtr value;
  if (RTMObject* variable = macros.LookupMacroVariable(name)) {
    // An index may call a macro that changes the variable.
    if (!IsNextOneOf(line, u"[")) return EmitConstantLoad(result, *variable);
    value = variable->Duplicate();
    if (!value) return kBadConstantType;
  } else if (const MacroHandle macro = macros.FindFunctionMacro(name)) {
    RETURN_IF_ERROR(macros.EvaluateMacroCall(macro, line, value));
  } else if (name == u"@" || state_.Options().MatchKeyword(u"@Compile", name)) {
    return CompileGeneratedText(result, line);
  } else {
    value = MakeNamedLiteral(name);
  }

  handled = value != nullptr;
  return handled ? CompileConstantOperand(result, line, *value) : zamErrSuccess;
}

ZAMError ExpressionCompiler::CompileGeneratedText(RTMTypeDescriptor& result,
                                                  RTMSourceStream& line) {
  if (!line.AcceptChar(u"(")) return compiler_errors::kCompileMacroWithoutArgument;
  ValuePtr argument;
  RETURN_IF_ERROR(state_.Evaluator().EvaluateConstantExpression(argument, line, 0, u")"));
  if (!line.AcceptChar(u")")) return u"@compile マクロ関数の引数が ')' 括弧で閉じられていません。";
  const auto* text = As<RTMString>(argument.get());
  if (!text) return u"@compile マクロ関数の引数が文字列型でありません。";

  RTMSourceStream generated(text->View());
  if (!generated.IsEndOfStream()) return CompileExpression(result, generated);
  result = EmitIntegerLoad(Code(), RTMInteger(0));
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::CompileConstantOperand(RTMTypeDescriptor& result,
                                                    RTMSourceStream& line, RTMObject& constant) {
  RTMObject* selected = &constant;
  while (As<RTMArray>(selected) && line.AcceptChar(u"[")) {
    RETURN_IF_ERROR(IndexConstantOperand(selected, line));
  }
  return EmitConstantLoad(result, *selected);
}

// Reads from after "[" to after "]", and moves `constant` on to that element.
ZAMError ExpressionCompiler::IndexConstantOperand(RTMObject*& constant, RTMSourceStream& line) {
  ValuePtr index;
  RETURN_IF_ERROR(state_.Evaluator().EvaluateConstantExpression(index, line, 0, u"]"));
  if (!line.AcceptChar(u"]")) return u"']' 閉じ括弧がありません。";

  int32_t position = 0;
  if (const auto* number = As<RTMInteger>(index.get())) {
    RETURN_IF_ERROR(constant->CheckElementIndex(position, static_cast<int32_t>(number->Value())));
  } else if (const auto* name = As<RTMString>(index.get())) {
    RETURN_IF_ERROR(constant->GetElementIndexByName(position, name->View()));
  } else {
    return u"指標に整数でも文字列でもないオブジェクトが指定されています。";
  }
  constant = constant->GetElement(position);
  return constant ? zamErrSuccess : u"定数式の参照している配列要素がありません。";
}

// ---- Loads

ZAMError ExpressionCompiler::EmitConstantLoad(RTMTypeDescriptor& result, RTMObject& constant) {
  const Compilation::Nesting nesting(state_);
  RETURN_IF_ERROR(nesting.Check());

  switch (constant.Type()) {
    case TypeCode::kInteger:
      result = EmitIntegerLoad(Code(), *As<RTMInteger>(&constant));
      return zamErrSuccess;
    case TypeCode::kReal:
      result = EmitRealLoad(Code(), As<RTMReal>(&constant)->Value());
      return zamErrSuccess;
    case TypeCode::kString:
      result = EmitStringLoad(Code(), As<RTMString>(&constant)->View());
      return zamErrSuccess;
    case TypeCode::kReference:
      EmitLoadImmediate(Code(), RTMOperandType::kReference);
      result = DynamicType(kTypeHasValue);
      return zamErrSuccess;
    case TypeCode::kObject:
      EmitInstruction(Code(), opLoad, RTMStorage::kImmediate);
      EmitObjectType(constant.GetTypeName());
      break;
    case TypeCode::kArray:
      EmitLoadImmediate(Code(), RTMOperandType::kArray);
      RETURN_IF_ERROR(EmitArrayConstant(*As<RTMArray>(&constant)));
      break;
    case TypeCode::kHash:
      EmitLoadImmediate(Code(), RTMOperandType::kHash);
      RETURN_IF_ERROR(EmitHashConstant(*As<RTMHash>(&constant)));
      break;
    default:
      return kBadConstantType;
  }
  result = {0, constant.Duplicate()};
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::EmitArrayConstant(const RTMArray& array) {
  RTMTypeDescriptor loaded;
  if (RTMObject* element_type = array.GetInnermostPrototype()) {
    RETURN_IF_ERROR(EmitPrototypeLoad(*element_type));
    const std::vector<uint32_t> bounds = array.GetDimensions();
    EmitInstruction(Code(), opExOperate, RTMSetUpOperation::kArrayDimensions);
    Code().EmitWord(static_cast<uint32_t>(bounds.size()));
    for (const uint32_t bound : bounds) Code().EmitWord(bound);
  }
  for (RTMObject* element : array.Elements()) {
    if (!element) continue;
    RETURN_IF_ERROR(EmitConstantLoad(loaded, *element));
    EmitInstruction(Code(), opStore, BinaryOperator::kAdd);
  }
  return zamErrSuccess;
}

// An immediate Integer always has the full width, and a container's elements take the width of
// its prototype. So a narrower Integer is made by its type name, which gives it its width, and
// only then takes its value.
ZAMError ExpressionCompiler::EmitPrototypeLoad(RTMObject& prototype) {
  const auto* integer = As<RTMInteger>(&prototype);
  RTMTypeDescriptor loaded;
  if (!integer || integer->Mask() == kInt64Mask) return EmitConstantLoad(loaded, prototype);

  EmitInstruction(Code(), opLoad, RTMStorage::kImmediate);
  Code().EmitByte(RTMOperandType::kNamedObject);
  Code().EmitConstString(integer->GetValueTypeName());
  if (integer->Value() == 0) return zamErrSuccess;
  RETURN_IF_ERROR(EmitConstantLoad(loaded, prototype));
  EmitInstruction(Code(), opStore, kPlainAssignment);
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::EmitHashConstant(const RTMHash& hash) {
  if (RTMObject* element_type = hash.ElementPrototype()) {
    RETURN_IF_ERROR(EmitPrototypeLoad(*element_type));
    EmitInstruction(Code(), opExOperate, RTMSetUpOperation::kHashElement);
  }
  return zamErrSuccess;
}

void ExpressionCompiler::EmitDeclaredType(const RTMObject& prototype) {
  if (prototype.Type() == TypeCode::kObject) return EmitObjectType(prototype.GetTypeName());
  const auto* integer = As<RTMInteger>(&prototype);
  Code().EmitByte(integer ? integer->GetStorageTypeCode() : prototype.Type());
}

// By its class if the script has one, else by a name that the machine will look up.
void ExpressionCompiler::EmitObjectType(std::u16string_view type_name) {
  const int32_t class_index = state_.Target().FindClassIndex(type_name);
  if (class_index >= 0) {
    Code().EmitByte(RTMOperandType::kClassObject);
    Code().EmitClassIndex(static_cast<uint32_t>(class_index));
  } else {
    Code().EmitByte(RTMOperandType::kNamedObject);
    Code().EmitConstString(type_name);
  }
}

}  // namespace pimora
