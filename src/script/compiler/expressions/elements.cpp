// object.member and object[index].
#include "script/compiler/compilation.h"
#include "script/compiler/expressions/expression_compiler.h"
#include "script/compiler/expressions/operand_types.h"
#include "script/compiler/instructions.h"
#include "script/compiler/messages.h"
#include "script/object/values/hash.h"

namespace pimora {
namespace {

// What a member takes over from the object that holds it.
constexpr uint32_t kInheritedByMembers = kTypeConst | kOperandIsLocal;

void EmitElementByName(RTMExecutionImage& code, std::u16string_view name) {
  // The selector says that a string operand follows, in contrast to kIndex, which is followed by a
  // slot number.
  EmitInstruction(code, opElement, RTMSelector::kName);
  code.EmitConstString(name);
}

RTMTypeDescriptor MemberType(const RTMTypeDescriptor& member, uint32_t inherited_flags) {
  // The member's access bits are dropped, since they governed reaching it and not its use
  // afterwards. The prototype is duplicated so that the result does not share the one in the class
  // declaration.
  return VariableType(DuplicateObject(member.prototype.get()),
                      (member.flags & ~kAccessMask) | inherited_flags);
}

// Null unless the object is a Data table with an element type.
RTMObject* GetTableElement(RTMObject& object) {
  const auto* table = CastTo<RTMArray>(&object);
  // The type name tells a Data table from other arrays. A null sends EmitIndexAccess on to its
  // later cases.
  return table && object.GetTypeName() == RTMGlobal::kTypeName ? table->ElementPrototype()
                                                               : nullptr;
}

bool IsKey(const RTMTypeDescriptor& index) {
  const RTMObject* key = index.GetTargetPrototype();
  // A dynamic index passes because its type is known only at run time.
  return As<RTMInteger>(key) || As<RTMString>(key) || IsDynamic(index);
}

ZAMError CheckArrayIndex(const RTMArray& array, const RTMTypeDescriptor& index) {
  if (!As<RTMInteger>(index.GetTargetPrototype()) && !IsDynamic(index)) {
    return u"Array への指標が Integer ではありません。";
  }
  // Only an index whose value is known now can be compared with the bound: for a bound of 4, a
  // constant 3 passes and a constant 4 is refused. Other indices go through unchecked.
  const RTMInteger* constant = GetIntegerConstant(index);
  if (constant && constant->Value() >= int64_t{array.Bound()}) return u"配列の指標が範囲外です。";
  return zamErrSuccess;
}

}  // namespace

ZAMError ExpressionCompiler::EmitMemberAccess(RTMTypeDescriptor& operand,
                                              std::u16string_view name) {
  const RTMClassInfo* class_info = ClassOf(operand);
  // -1 stands both for an unknown class and for a name that the class does not have; the two are
  // told apart further down.
  const int32_t slot = class_info ? class_info->FindMemberIndex(name) : -1;
  // Taken now because `operand` is overwritten by the type of the member.
  const uint32_t inherited = operand.flags & kInheritedByMembers;

  if (slot >= 0) {
    const RTMTypeDescriptor& member = class_info->GetMembers()[static_cast<size_t>(slot)];
    // Access levels rise from public to private. An operand with protected access reaches public
    // and protected members, but not private ones.
    if (operand.GetAccess() < member.GetAccess()) {
      return member.GetAccess() == kAccessPrivate ? u"private なメンバ変数へアクセスできません。"
                                                  : u"protected なメンバ変数へアクセスできません。";
    }
    // A native member is found by name at run time, a script member by its slot. The slot is also
    // the index into GetMembers(), so both must keep the same order.
    if (class_info->IsNative()) {
      EmitElementByName(Code(), name);
    } else {
      EmitInstruction(Code(), opElement, RTMSelector::kIndex);
      Code().EmitWord(static_cast<uint32_t>(slot));
    }
    operand = MemberType(member, inherited);
    return zamErrSuccess;
  }

  // With no class, or with a Hash, any name is accepted and looked up at run time. The result has
  // the Hash's element type if there is one; otherwise it is dynamic and keeps only the local
  // mark.
  if (!class_info || class_info->GetBuiltinTypeCode() == TypeCode::kHash) {
    EmitElementByName(Code(), name);
    RTMObject* element = class_info ? GetNestedPrototype(operand.GetTargetPrototype()) : nullptr;
    operand = element ? VariableType(DuplicateObject(element), inherited)
                      : DynamicType(inherited & kOperandIsLocal);
    return zamErrSuccess;
  }

  // Tested after the member lookup, so a member that is itself called "parent" comes first.
  if (name == u"parent") return EmitParentAccess(operand, *class_info);
  return state_.Fail(class_info->GetFullName(), u" のメンバに ", name, u" 変数が見つかりません。");
}

ZAMError ExpressionCompiler::EmitParentAccess(RTMTypeDescriptor& operand,
                                              const RTMClassInfo& class_info) {
  const std::u16string& class_name = class_info.GetFullName();
  const std::span<const RTMBaseClass> bases = class_info.GetBaseClasses();
  // The word "parent" names no class, so it has a meaning only with exactly one base.
  if (bases.empty()) return state_.Fail(class_name, u" の親クラスはありません。");
  if (bases.size() > 1) return state_.Fail(class_name, u" は複数の親クラスがあります。");
  RTMClassInfo* base = bases[0].class_info;
  if (!base) return state_.Fail(class_name, u" の親クラスが見つかりません。");
  const RTMCastInfo* cast = class_info.FindCastInfo(base->GetFullName());
  if (!cast) return state_.Fail(class_name, u" の親クラスキャストが見つかりません。");

  // The cast is emitted while `operand` still describes the derived object, whose access it passes
  // on. Only then does the type become that of the base, keeping const and local, so the parent of
  // a constant object is constant too.
  RETURN_IF_ERROR(EmitBaseCast(*cast, class_info, operand, operand.GetAccess()));
  operand = VariableType(InstanceType(base).prototype, operand.flags & kInheritedByMembers);
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::EmitIndexAccess(RTMTypeDescriptor& operand,
                                             const RTMTypeDescriptor& index) {
  if (operand.IsVoid() || index.IsVoid()) return compiler_errors::kBadElement;

  RTMObject& object = *operand.GetTargetPrototype();
  // A Data table is also an RTMArray, so it must be tested first; the array case would refuse its
  // String keys.
  RTMObject* element = GetTableElement(object);
  if (element) {
    if (!IsKey(index)) return u"Data テーブルへの指標が Integer/String いずれでもありません。";
  } else if (const auto* array = As<RTMArray>(&object)) {
    RETURN_IF_ERROR(CheckArrayIndex(*array, index));
    element = array->ElementPrototype();
  } else if (const auto* hash = As<RTMHash>(&object)) {
    if (!IsKey(index)) return u"Hash への指標が Integer/String いずれでもありません。";
    element = hash->ElementPrototype();
  } else if (const RTMClassInfo* class_info = ClassOf(operand)) {
    // Instances of other classes have rules of their own and return from here. Builtin ones fall
    // through to the common instruction.
    if (!IsBuiltinClass(*class_info)) return EmitInstanceIndex(operand, *class_info, index);
  }

  // Object and index are already on the stack, in that order, and one instruction serves all the
  // cases that arrive here.
  Code().EmitOpcode(opElementIndirect);
  operand = VariableType(DuplicateObject(element), operand.flags);
  return zamErrSuccess;
}

// An overload; failing that, a structure's members are its elements.
ZAMError ExpressionCompiler::EmitInstanceIndex(RTMTypeDescriptor& operand,
                                               const RTMClassInfo& class_info,
                                               const RTMTypeDescriptor& index) {
  const RTMTypeDescriptor arguments[] = {AsArgument(index)};
  RTMOverloadList found;
  // For a constant operand only functions marked kFunctionConst qualify. The call below relies on
  // the index being on the stack above the object.
  if (class_info.FindOverloads(found, u"operator []", arguments,
                               {.required_flags = operand.IsConst() ? kFunctionConst : 0})) {
    return EmitOverload(operand, class_info, *found.front(), arguments,
                        {.kind = RTMOperatorKind::kIndex});
  }
  // The search failed although it found candidates, so more than one fits. An empty list leads on
  // to the structure case.
  if (!found.empty()) return u"複数の適合する [] 演算子オーバーロードが存在します。";
  if (!class_info.IsStructure()) return compiler_errors::kBadElement;

  Code().EmitOpcode(opElementIndirect);
  const uint32_t inherited = operand.flags & kOperandIsLocal;
  const RTMInteger* constant = GetIntegerConstant(index);
  // Members may differ in type, so an index known only at run time gives a dynamic result.
  if (!constant) {
    operand = DynamicType(inherited);
    return zamErrSuccess;
  }
  // The conversion to unsigned lets one comparison check both ends. With 3 members, 0 to 2 pass
  // and 3 fails, and so does -1, which becomes 2^64 - 1.
  const auto slot = static_cast<uint64_t>(constant->Value());
  if (slot >= class_info.GetMemberCount()) return u"構造体への指標が範囲外です。";
  operand = MemberType(class_info.GetMembers()[slot], inherited);
  return zamErrSuccess;
}

}  // namespace pimora
