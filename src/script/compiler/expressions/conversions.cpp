// Using a value of one type where another is expected. GetConversionLevel says whether that is
// allowed; this file knows the code that it takes.
#include "script/compiler/compilation.h"
#include "script/compiler/expressions/expression_compiler.h"
#include "script/compiler/expressions/operand_types.h"
#include "script/compiler/instructions.h"
#include "script/compiler/messages.h"

namespace pimora {
namespace {

constexpr ZAMError kNoTruthValue = u"Boolean に変換できません。";

// Whether the target is to be a value of its own rather than a view of the source.
bool MakesOwnValue(const RTMTypeDescriptor& target, Conversion conversion) {
  return conversion != Conversion::kBinding && !IsBoundReference(target);
}

// The machine copies a container's elements by itself, and would not call a script's "operator :=".
bool CanCopyElements(const RTMTypeDescriptor& target, const RTMTypeDescriptor& source) {
  const RTMClassInfo* target_class = target.GetClassInfo();
  const RTMClassInfo* source_class = source.GetClassInfo();
  if (!target_class || !source_class) return true;
  if (As<RTMReference>(target.GetElementPrototype())) return true;

  const bool are_structures = target_class->IsStructure() && source_class->IsStructure();
  const bool has_operator = target_class->AcceptsAssignmentFrom(*source.GetInnermostPrototype());
  if (target_class->IsNative() && source_class->IsNative()) return has_operator || are_structures;
  return are_structures && !has_operator;
}

bool IsTruthValue(const RTMTypeDescriptor& type, const RTMInteger& integer) {
  if (!type.HasValue()) return integer.Mask() == kBooleanMask;
  return integer.Value() == kScriptTrue || integer.Value() == kScriptFalse;
}

}  // namespace

ZAMError ExpressionCompiler::CheckBooleanConversion(const RTMTypeDescriptor& type,
                                                    Warnings warnings) {
  // Whatever the options: with nothing to test, the jump would take a variable off the stack.
  if (type.IsVoid()) return kNoTruthValue;
  if (!IsStrict()) return zamErrSuccess;

  const auto warn = [&](std::u16string_view message) {
    return warnings == Warnings::kGiven ? state_.Warn(message) : zamErrSuccess;
  };
  const RTMObject* value = type.GetTargetPrototype();
  switch (value->Type()) {
    case TypeCode::kReference:
      return warn(u"動的な変換：Reference を Boolean に変換します。");
    case TypeCode::kObject:
      return ClassOf(type) ? ConvertValue(BooleanType(), type, Conversion::kPlain) : kNoTruthValue;
    case TypeCode::kInteger:
      if (IsTruthValue(type, *As<RTMInteger>(value))) return zamErrSuccess;
      return warn(u"暗黙の変換：Integer を Boolean に変換します。");
    case TypeCode::kString:
      return warn(u"暗黙の変換：String を Boolean に変換します。");
    default:
      return kNoTruthValue;
  }
}

ZAMError ExpressionCompiler::ConvertValue(const RTMTypeDescriptor& target,
                                          const RTMTypeDescriptor& source, Conversion conversion,
                                          uint32_t access) {
  if (target.IsVoid()) return source.IsVoid() ? zamErrSuccess : u"void 型へは型変換できません";
  if (source.IsVoid()) return compiler_errors::kConversionFromVoid;
  if (IsDynamic(target)) return zamErrSuccess;
  if (IsDynamic(source)) {
    const bool binds_null = source.HasValue() && IsBoundReference(target);
    if (binds_null || conversion == Conversion::kExplicit || !IsStrict()) return zamErrSuccess;
    return state_.Fail(u"純粋 Reference 型から ", target.FormatTypeName(), u" へ変換しています。");
  }

  const RTMConversionLevel level = target.GetConversionLevel(source);
  if (level == RTMConversionLevel::kImpossible) return ReportConversionError(target, source);
  if (level == RTMConversionLevel::kWeak && conversion == Conversion::kPlain && IsStrict()) {
    RETURN_IF_ERROR(
        state_.Warn(JoinTexts(source.FormatTypeName(), u" から ", target.FormatTypeName(),
                              u" への型変換はルーズな型変換です。")));
  }

  const RTMObject* to = target.GetTargetPrototype();
  const RTMObject* from = source.GetTargetPrototype();
  if (IsTypedContainerPrototype(from) ||
      (IsTypedContainerPrototype(to) && to->Type() == from->Type())) {
    return ConvertContainer(target, source, conversion);
  }

  const bool is_container = to->Type() == TypeCode::kArray || to->Type() == TypeCode::kHash;
  RTMClassInfo* target_class = is_container ? nullptr : ClassOf(target);
  if (target_class && target_class->IsEnumerator()) {
    WarnAboutEnumerator(*target_class, source, EnumeratorUse::kConversion);
  }

  const RTMClassInfo* source_class = ClassOf(source);
  if (!source_class || IsBuiltinClass(*source_class)) {
    return ConvertBuiltin(target, target_class, source, conversion,
                          level == RTMConversionLevel::kExact);
  }
  return ConvertInstance(target, target_class, source, conversion,
                         std::max(access, source.GetAccess()));
}

// A typed container converts only to its own type, and an untyped one to any of its kind.
ZAMError ExpressionCompiler::ConvertContainer(const RTMTypeDescriptor& target,
                                              const RTMTypeDescriptor& source,
                                              Conversion conversion) {
  if (const RTMObject* from = source.GetTargetPrototype(); IsTypedContainerPrototype(from)) {
    if (!IsSameType(target.GetTargetPrototype(), from) ||
        (!IsBoundReference(target) && !CanCopyElements(target, source))) {
      return ReportConversionError(target, source);
    }
  }
  if (MakesOwnValue(target, conversion) && IsBoundReference(source)) {
    EmitInstruction(Code(), opExOperate2, RTMSpecialOperation::kCopyValue);
  }
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::ConvertBuiltin(const RTMTypeDescriptor& target,
                                            RTMClassInfo* target_class,
                                            const RTMTypeDescriptor& source, Conversion conversion,
                                            bool is_exact) {
  const RTMObject* to = target.GetTargetPrototype();
  const RTMObject* from = source.GetTargetPrototype();
  const bool makes_own_value = MakesOwnValue(target, conversion);
  const bool may_be_real = makes_own_value && (source.flags & kOperandMayBeReal) != 0;
  const bool changes_type = IsScalarPrototype(to) && IsScalarPrototype(from) &&
                            (to->Type() != from->Type() || may_be_real);
  if (is_exact && !changes_type && !(makes_own_value && IsBoundReference(source))) {
    return zamErrSuccess;
  }

  if (IsBooleanPrototype(target.prototype.get())) {
    EmitInstruction(Code(), opExOperate2, RTMSpecialOperation::kBoolean);
  } else if (target_class) {
    return EmitConstructFromValue(*target_class, source);
  } else if (changes_type) {
    EmitScalarConversion(to->Type());
  } else {
    EmitInstruction(Code(), opExOperate2, RTMSpecialOperation::kCopyValue);
  }
  return zamErrSuccess;
}

// To one of its bases, or through a conversion operator.
ZAMError ExpressionCompiler::ConvertInstance(const RTMTypeDescriptor& target,
                                             RTMClassInfo* target_class,
                                             const RTMTypeDescriptor& source, Conversion conversion,
                                             uint32_t access) {
  const RTMClassInfo& source_class = *ClassOf(source);
  const RTMCastInfo* cast =
      target_class ? source_class.LookupCastInfo(target_class->GetFullName()) : nullptr;
  if (cast) {
    RETURN_IF_ERROR(EmitBaseCast(*cast, source_class, source, access));
    if (!MakesOwnValue(target, conversion)) return zamErrSuccess;
    return EmitConstructFromValue(
        *target_class, VariableType(InstanceType(cast->class_info).prototype, source.flags));
  }

  const std::u16string name = u"operator " + target.FormatTypeName();
  const RTMOverloadQuery query = {.required_flags = source.IsConst() ? kFunctionConst : 0};
  RTMOverloadList found;
  source_class.FindOverloads(found, name, {}, query);
  if (found.empty() && conversion == Conversion::kBinding && !IsBoundReference(target)) {
    source_class.FindOverloads(found, name + u"&", {}, query);
  }

  if (found.empty()) return ReportConversionError(target, source);
  if (found.size() > 1) return u"適合する型変換オーバーロード関数が複数あります。";
  if (source_class.IsNative()) return u"ネイティブ型の型変換は dynamic_cast でなければなりません。";
  return EmitMemberCallWithOperands({source_class, source, *found.front(), access}, {});
}

// Assigns the value on top of the stack to a new Integer, Real or String, which takes its place.
void ExpressionCompiler::EmitScalarConversion(TypeCode type) {
  RTMExecutionImage& code = Code();
  EmitLoadImmediate(code, static_cast<RTMOperandType>(type));
  if (type == TypeCode::kString) {
    code.EmitConstString({});
  } else {
    constexpr int64_t kZero = 0;  // Also the bits of 0.0.
    code.EmitBytes(&kZero, type == TypeCode::kReal ? sizeof(double) : sizeof(int32_t));
  }
  EmitSwapWithTop(code, 1);
  EmitInstruction(code, opStore, kPlainAssignment);
}

ZAMError ExpressionCompiler::EmitBaseCast(const RTMCastInfo& cast, const RTMClassInfo& source_class,
                                          const RTMTypeDescriptor& source, uint32_t access) {
  if (cast.access > access) {
    return (cast.access & kAccessPrivate) != 0 ? u"private な親クラスへの型キャストです。"
                                               : u"protected な親クラスへの型キャストです。";
  }
  if (source_class.IsNative()) return zamErrSuccess;

  RTMExecutionImage& code = Code();
  if (cast.class_info && cast.class_info->IsNative()) {
    if (!IsBoundReference(source)) {
      RETURN_IF_ERROR(state_.Warn(
          u"Native 型親クラスへのキャストが、クラスの参照型からの変換ではありません。"));
    }
    EmitInstruction(code, opElement, RTMSelector::kIndex);
    code.EmitWord(cast.native_slot);
  } else if (cast.window != ObjectWindow()) {
    EmitInstruction(code, opExOperate2, RTMSpecialOperation::kWindow);
    code.EmitWord(static_cast<uint32_t>(cast.window.element_offset));
    code.EmitWord(static_cast<uint32_t>(cast.window.element_count));
    code.EmitWord(static_cast<uint32_t>(cast.window.function_offset));
  }
  return zamErrSuccess;
}

// These warnings never end the statement.
void ExpressionCompiler::WarnAboutEnumerator(const RTMClassInfo& enumerator,
                                             const RTMTypeDescriptor& value, EnumeratorUse use) {
  const bool fits = value.HasValue() ? enumerator.IsEnumeratorValue(*value.prototype)
                                     : ClassOf(value) == &enumerator;
  if (fits) return;
  const bool assigns = use == EnumeratorUse::kAssignment;
  std::u16string_view problem;
  if (value.HasValue()) {
    problem = assigns ? u" 列挙型へ適合しない値の代入です" : u" 列挙型へ適合しない値の変換です";
  } else {
    problem = assigns ? u" 列挙型へ定数値でないオブジェクトの代入です"
                      : u" 列挙型へ定数値でないオブジェクトの変換です";
  }
  state_.Warn(JoinTexts(enumerator.GetFullName(), problem)).Ignore();
}

ZAMError ExpressionCompiler::ReportConversionError(const RTMTypeDescriptor& target,
                                                   const RTMTypeDescriptor& source) {
  return state_.Fail(source.FormatTypeName(), u" から ", target.FormatTypeName(),
                     u" へ型変換できません。");
}

}  // namespace pimora
