// Emitting a call whose function is chosen and whose arguments are on the stack.
#include "script/compiler/compilation.h"
#include "script/compiler/expressions/expression_compiler.h"
#include "script/compiler/expressions/operand_types.h"
#include "script/compiler/instructions.h"

namespace pimora {
namespace {

constexpr std::u16string_view kOperatorPrefix = u"operator ";

ZAMError CheckMemberCall(const RTMTypeDescriptor& object, const RTMFunctionInfo& function,
                         uint32_t access) {
  if (object.IsConst() && !function.HasFlag(kFunctionConst | kFunctionStatic)) {
    return u"constなオブジェクトの非constなメンバ関数を呼び出しています。";
  }
  if (function.HasFlag(kFunctionStatic)) {
    return u"内部エラー：static なメンバ関数をthis オブジェクトを通じて呼び出しています。";
  }
  if (function.GetAccess() <= access) return zamErrSuccess;
  return function.HasFlag(kAccessPrivate) ? u"private なメンバ関数は呼び出すことが出来ません。"
                                          : u"protected なメンバ関数は呼び出すことが出来ません。";
}

ZAMError CheckNativeOperator(RTMOperatorKind kind, size_t argument_count) {
  const auto require = [&](size_t count, ZAMError error) {
    return argument_count == count ? zamErrSuccess : error;
  };
  switch (kind) {
    case RTMOperatorKind::kAssignment:
      return require(1, u"内部エラー：Native なオブジェクトの不正な代入 operator 呼び出しです。");
    case RTMOperatorKind::kIndex:
      return require(1, u"内部エラー：Native なオブジェクトの不正な operator [] 呼び出しです。");
    case RTMOperatorKind::kComparison:
      return require(1, u"内部エラー：Native なオブジェクトの不正な比較 operator 呼び出しです。");
    case RTMOperatorKind::kUnary:
      return require(0, u"内部エラー：Native なオブジェクトの不正な単項 operator 呼び出しです。");
    case RTMOperatorKind::kBinary:
      return require(1, u"内部エラー：Native なオブジェクトの不正な２項 operator 呼び出しです。");
    default:
      return u"内部エラー：Native なオブジェクトの不正な operator 呼び出しです。";
  }
}

}  // namespace

void ExpressionCompiler::EmitFunctionCall(const RTMPrototypeInfo& function, size_t argument_count) {
  if (function.HasFlag(kFunctionNative)) {
    EmitCallByName(Code(), RTMCallKind::kGlobal, argument_count, function.GetFullName());
    DropUndeclaredResult(function);
    return;
  }
  Code().EmitOpcode(opExCall);
  Code().EmitWord(static_cast<uint32_t>(argument_count));
  Code().EmitByte(uint8_t{0});
  Code().EmitByte(RTMCallTarget::kAddress);
  Code().EmitFunctionReference(function.GetFullName());
}

ZAMError ExpressionCompiler::EmitMemberCall(const MemberCall& call, size_t argument_count) {
  const RTMClassInfo& class_info = call.class_info;
  const RTMFunctionInfo& function = call.function;
  RETURN_IF_ERROR(CheckMemberCall(call.object, function, call.access));
  const int32_t class_index = state_.Target().FindClassIndex(class_info.GetFullName());
  if (class_index < 0) {
    return state_.Fail(u"内部エラー：", class_info.GetFullName(),
                       u" クラスインデックスが見つかりません。");
  }

  const bool is_native = class_info.IsNative() || IsDeclaredByNativeClass(function);
  if (call.qualified || !function.HasFlag(kFunctionOverrides)) {
    if (!is_native) {
      RETURN_IF_ERROR(CastToDeclaringClass(call, argument_count));
      EmitFunctionCall(function, argument_count + 1);
      return zamErrSuccess;
    }
    // A host object's operators and constructor are no methods but the machine's instructions.
    if (function.GetName().starts_with(kOperatorPrefix)) {
      if (!class_info.IsNative()) RETURN_IF_ERROR(CastToDeclaringClass(call, argument_count));
      return EmitNativeOperatorCall(function, argument_count);
    }
    if (function.GetName() == class_info.GetName() && argument_count == 1) {
      EmitInstruction(Code(), opStore, kPlainAssignment);
      Code().EmitOpcode(opFree);
      return zamErrSuccess;
    }
  }

  Code().EmitOpcode(class_info.IsNative() ? opCallNativeMember : opCallMember);
  Code().EmitWord(static_cast<uint32_t>(argument_count + 1));
  Code().EmitClassIndex(static_cast<uint32_t>(class_index));
  Code().EmitWord(static_cast<uint32_t>(class_info.GetFunctionIndex(function)));
  if (is_native) DropUndeclaredResult(function);
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::EmitMemberCallWithOperands(const MemberCall& call,
                                                        RTMTypeList arguments) {
  const RTMTypeList parameters = call.function.GetArgumentTypes();
  for (size_t index = 0; index < parameters.size(); ++index) {
    RETURN_IF_ERROR(index < arguments.size() ? AdaptOperand(parameters[index], arguments[index],
                                                            arguments.size() - 1 - index)
                                             : EmitDefaultArgument(call.function, index));
  }
  return EmitMemberCall(call, std::max(parameters.size(), arguments.size()));
}

// Does what binding a parameter would not do by itself: it gives an instance the window of the
// parameter's class, and a reference parameter a number of its own type.
ZAMError ExpressionCompiler::AdaptOperand(const RTMTypeDescriptor& parameter,
                                          const RTMTypeDescriptor& operand, size_t depth) {
  const RTMObject* wanted = parameter.GetTargetPrototype();
  const RTMObject* given = operand.GetTargetPrototype();
  const RTMClassInfo* given_class = ClassOf(operand);
  const bool is_other_class = given_class && IsScriptClass(*given_class) && !IsDynamic(parameter) &&
                              given_class != ClassOf(parameter);
  const bool is_other_scalar = IsReference(parameter) && IsScalarPrototype(wanted) &&
                               IsScalarPrototype(given) && wanted->Type() != given->Type();
  if (!is_other_class && !is_other_scalar) return zamErrSuccess;

  if (depth > 0) EmitSwapWithTop(Code(), depth);
  if (is_other_class) {
    RETURN_IF_ERROR(ConvertValue(parameter, operand, Conversion::kBinding));
  } else {
    EmitScalarConversion(wanted->Type());
  }
  if (depth > 0) EmitSwapWithTop(Code(), depth);
  return zamErrSuccess;
}

// A direct call passes the object as it is, so it must already show the function its own part.
ZAMError ExpressionCompiler::CastToDeclaringClass(const MemberCall& call, size_t argument_count) {
  const RTMFunctionInfo& function = call.function;
  if (function.owner == call.class_info.GetFullName() || !function.cast_info) return zamErrSuccess;

  const uint32_t constness = function.HasFlag(kFunctionConst) ? kTypeConst : 0;
  if (argument_count > 0) EmitSwapWithTop(Code(), argument_count);
  RETURN_IF_ERROR(ConvertValue(InstanceType(function.cast_info->class_info, constness), call.object,
                               Conversion::kBinding, call.access));
  if (argument_count > 0) EmitSwapWithTop(Code(), argument_count);
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::EmitNativeOperatorCall(const RTMFunctionInfo& function,
                                                    size_t argument_count) {
  const auto sign = std::u16string_view(function.GetName()).substr(kOperatorPrefix.size());
  const std::optional<RTMOperatorToken> token =
      FindOperator(sign == u"[]" ? u"[" : sign,
                   argument_count == 0 ? OperatorPosition::kPrefix : OperatorPosition::kInfix);
  if (!token) return u"Native なクラスの不正な operator を呼び出そうとしています。";

  RETURN_IF_ERROR(CheckNativeOperator(token->kind, argument_count));
  EmitOperatorInstruction(*token);
  DropUndeclaredResult(function);
  return zamErrSuccess;
}

void ExpressionCompiler::EmitOperatorInstruction(const RTMOperatorToken& token) {
  const uint8_t binary = token.binary ? static_cast<uint8_t>(*token.binary) : kPlainAssignment;
  switch (token.kind) {
    case RTMOperatorKind::kAssignment:
      return EmitInstruction(Code(), opStore, binary);
    case RTMOperatorKind::kBinary:
      return EmitInstruction(Code(), opOperate, binary);
    case RTMOperatorKind::kComparison:
      return EmitInstruction(Code(), opCompare, token.comparison);
    case RTMOperatorKind::kUnary:
      return EmitInstruction(Code(), opUniOperate, token.unary);
    case RTMOperatorKind::kSpecial:
      return EmitInstruction(Code(), opExOperate2, token.special);
    default:
      return Code().EmitOpcode(opElementIndirect);
  }
}

// The host always pushes a result, whatever the script's declaration says. One that stayed on the
// stack would shift the locals declared after it.
void ExpressionCompiler::DropUndeclaredResult(const RTMPrototypeInfo& native_function) {
  if (native_function.GetReturnType().IsVoid()) Code().EmitOpcode(opFree);
}

}  // namespace pimora
