// A structure as the machine drives it: operators, elements, calls, saving and release.
#include "script/object/types/structure.h"

#include "script/object/dump_text.h"
#include "script/object/messages.h"
#include "script/object/runtime/nesting.h"
#include "script/object/types/class_info.h"
#include "script/object/value_context.h"

namespace pimora {
namespace {

constexpr char16_t kUndefinedOperation[] = u"構造体への定義されていない演算操作です。";
constexpr char16_t kUndefinedMember[] = u"未定義のメンバ変数を参照しています。";
constexpr char16_t kUndefinedMethod[] = u"構造体の定義されていない関数を呼び出しています。";
constexpr char16_t kUndefinedClassFunction[] =
    u"定義されていないクラスのメンバ関数を呼び出しています。";

constexpr std::u16string_view kMoveOverload = u"@Move";
constexpr std::u16string_view kUnaryOverload = u"@UnaryOperate";
constexpr std::u16string_view kBinaryOverload = u"@Operate";
constexpr std::u16string_view kCompareOverload = u"@Compare";

// An overload reports failure by returning a number other than 0, or a message. Returning nothing
// is success.
template <class... Arguments>
ZAMError CallOverload(RTMValueContext& context, uint32_t address, std::u16string_view name,
                      Arguments... values) {
  ValueList arguments;
  (arguments.Push(std::move(values)), ...);
  ValuePtr returned;
  RETURN_IF_ERROR(context.CallNested(address, arguments, returned));

  const RTMObject* verdict = FinalValue(returned.get());
  if (const auto* number = As<RTMInteger>(verdict); number && number->Value() != 0) {
    return context.ComposeError(std::u16string(name) +
                                u" オーバーロード関数がエラーを返しました。");
  }
  if (const auto* message = As<RTMString>(verdict); message && !message->View().empty()) {
    return context.ComposeError(std::u16string(message->View()));
  }
  return zamErrSuccess;
}

template <class Operator>
ValuePtr NewOperatorCode(RTMValueContext& context, Operator op) {
  return context.NewInteger(static_cast<int32_t>(op));
}

}  // namespace

// Parents are often References, and so can form a cycle.
template <class Request>
ZAMError RTMStructure::AskParent(ZAMError absent, Request request) const {
  RTMObject* parent = GetParent();
  if (!parent) return absent;
  const NestingLevel level;
  return level.TooDeep() ? NestingLevel::kTooDeep : request(*parent);
}

// A result of another type is left with the parent, where the caller would not look for it.
template <class Operation>
ZAMError RTMStructure::OperateOnParent(Operation operation) {
  return AskParent(kUndefinedOperation, [&](RTMObject& parent) {
    const LifeWatch own_watch(*this);
    const LifeWatch parent_watch(parent);
    const ZAMError error = operation(parent);
    if (own_watch.Alive() && parent_watch.Alive()) SetSubstitute(parent.TakeSubstitute());
    return error;
  });
}

// ---- Identity ----

std::u16string_view RTMStructure::GetTypeName() const {
  return IsDynamic() ? type_name_.View() : GetClassInfo()->GetFullName();
}

RTMObject* RTMStructure::CastByTypeName(std::u16string_view type_name) {
  if (type_name == GetTypeName()) return this;
  if (IsDynamic()) {
    RTMObject* found = nullptr;
    AskParent(zamErrSuccess, [&](RTMObject& parent) {
      found = parent.CastByTypeName(type_name);
      return zamErrSuccess;
    }).Ignore();
    return found;
  }
  const RTMCastInfo* cast = GetClassInfo()->FindCastInfo(type_name);
  return cast && cast->class_info->IsNative() ? Elements().At(cast->native_slot) : nullptr;
}

ZAMError RTMStructure::QueryReference(RTMReferenceTarget& target, std::u16string_view type_name) {
  const RTMCastInfo* cast = IsDynamic() ? nullptr : GetClassInfo()->FindCastInfo(type_name);
  if (!cast) return RTMObject::QueryReference(target, type_name);
  target = {this, cast->window};
  return zamErrSuccess;
}

ValuePtr RTMStructure::Duplicate() { return DuplicateInto(std::make_unique<RTMStructure>()); }

ValuePtr RTMStructure::DuplicateInto(std::unique_ptr<RTMStructure> copy) const {
  const NestingLevel level;
  if (level.TooDeep() || !copy->AppendDuplicates(*this)) return nullptr;
  copy->SetClassInfo(GetClassInfo());
  copy->type_name_ = type_name_;
  copy->own_names_ = own_names_;
  copy->SetElementPrototype(DuplicateObject(ElementPrototype()));
  return copy;
}

// ---- Operators ----

ZAMError RTMStructure::Move(RTMValueContext& context, ValuePtr& source) {
  if (const std::optional<uint32_t> overload = FindOverload(context, kMoveOverload)) {
    RETURN_IF_ERROR(CallOverload(context, *overload, kMoveOverload, context.NewReference(this),
                                 context.NewReference(source.get())));
  } else {
    RETURN_IF_ERROR(AssignValue(context, FinalValue(source.get())));
  }
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

ZAMError RTMStructure::UnaryOperate(RTMValueContext& context, UnaryOperator op) {
  if (const std::optional<uint32_t> overload = FindOverload(context, kUnaryOverload)) {
    return CallOverload(context, *overload, kUnaryOverload, context.NewReference(this),
                        NewOperatorCode(context, op));
  }
  return OperateOnParent([&](RTMObject& parent) { return parent.UnaryOperate(context, op); });
}

ZAMError RTMStructure::Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) {
  if (const std::optional<uint32_t> overload = FindOverload(context, kBinaryOverload)) {
    RETURN_IF_ERROR(CallOverload(context, *overload, kBinaryOverload, context.NewReference(this),
                                 NewOperatorCode(context, op), context.NewReference(source.get())));
    context.ReleaseValue(std::move(source));
    return zamErrSuccess;
  }
  return OperateOnParent([&](RTMObject& parent) { return parent.Operate(context, op, source); });
}

ZAMError RTMStructure::Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                               RTMObject& other) {
  if (const std::optional<uint32_t> overload = FindOverload(context, kCompareOverload)) {
    RTMInteger result;
    const ZAMError error =
        CallOverload(context, *overload, kCompareOverload, context.NewReference(this),
                     context.NewReference(&result), NewOperatorCode(context, comparison),
                     context.NewReference(&other));
    truth = static_cast<int32_t>(result.Value());
    return error;
  }
  return AskParent(u"構造体への定義されていない比較操作です。", [&](RTMObject& parent) {
    return parent.Compare(context, truth, comparison, other);
  });
}

// ---- Elements ----

ZAMError RTMStructure::GetElementIndexByName(int32_t& element_index, std::u16string_view name) {
  element_index = FindMemberIndex(name);
  if (element_index >= 0) return zamErrSuccess;
  RETURN_IF_ERROR(AskParent(kUndefinedMember, [&](RTMObject& parent) {
    return parent.GetElementIndexByName(element_index, name);
  }));
  element_index = IndexAfterMembers(element_index);
  return zamErrSuccess;
}

ZAMError RTMStructure::CheckElementIndex(int32_t& element_index, int32_t index) {
  if (!IsDynamic()) {
    element_index = index;
    return zamErrSuccess;
  }
  RETURN_IF_ERROR(AskParent(kUndefinedMember, [&](RTMObject& parent) {
    return parent.CheckElementIndex(element_index, index);
  }));
  element_index = IndexAfterMembers(element_index);
  return zamErrSuccess;
}

// An index that the parent cannot have must not come to mean one of this structure's members.
int32_t RTMStructure::IndexAfterMembers(int32_t parent_index) const {
  const bool fits = parent_index >= 0 && parent_index <= INT32_MAX - GetLength();
  return fits ? parent_index + GetLength() : -1;
}

RTMObject* RTMStructure::GetElement(int32_t element_index) {
  if (element_index < GetLength()) return Elements().At(static_cast<size_t>(element_index));
  RTMObject* element = nullptr;
  AskParent(zamErrSuccess, [&](RTMObject& parent) {
    element = parent.GetElement(element_index - GetLength());
    return zamErrSuccess;
  }).Ignore();
  return element;
}

// ---- Calls ----

std::optional<uint32_t> RTMStructure::FindMethod(RTMValueContext& context,
                                                 std::u16string_view name) const {
  return context.FindFunction(std::u16string(GetTypeName()).append(u"::").append(name));
}

ZAMError RTMStructure::FindMemberFunction(RTMValueContext& context, int32_t& index,
                                          std::u16string_view name) {
  const std::optional<uint32_t> address = FindMethod(context, name);
  if (!address) return kUndefinedMethod;
  index = static_cast<int32_t>(*address);
  return zamErrSuccess;
}

ZAMError RTMStructure::CallMemberFunction(RTMValueContext& context, int32_t index, ValueList&) {
  return context.EnterFunction(static_cast<uint32_t>(index));
}

ZAMError RTMStructure::GetFunctionEntry(RTMValueContext& context, RTMFunctionEntry& entry,
                                        int32_t index) {
  if (IsDynamic()) return RTMObject::GetFunctionEntry(context, entry, index);

  const RTMFunctionInfo* function = GetClassInfo()->GetFunction(static_cast<size_t>(index));
  if (!function) return kUndefinedClassFunction;
  entry = function->entry;
  if (IsDeclaredByNativeClass(*function)) [[unlikely]] {
    entry.object = Elements().At(function->native_slot);
    entry.window = {};
  } else {
    entry.object = this;
  }
  return zamErrSuccess;
}

ZAMError RTMStructure::GetFunctionEntryByName(RTMValueContext& context, RTMFunctionEntry& entry,
                                              std::u16string_view name) {
  if (!IsDynamic()) {
    return GetFunctionEntry(context, entry, GetClassInfo()->FindFunctionByName(name));
  }
  if (const std::optional<uint32_t> address = FindMethod(context, name)) {
    entry = {FunctionKind::kScript, this, {}, *address};
    return zamErrSuccess;
  }
  return AskParent(kUndefinedMethod, [&](RTMObject& parent) {
    return parent.GetFunctionEntryByName(context, entry, name);
  });
}

// ---- Saving ----

ZAMError RTMStructure::Save(ZAMFileObject& file, RTMValueContext& context) {
  RETURN_IF_ERROR(RTMArray::Save(file, context));
  return own_names_.Write(file);
}

ZAMError RTMStructure::Load(ZAMFileObject& file, RTMValueContext& context) {
  RETURN_IF_ERROR(RTMArray::Load(file, context));
  RETURN_IF_ERROR(own_names_.Read(file));
  return Elements().size() == MemberNames().size() ? zamErrSuccess : kObjectLoadFailed;
}

ZAMError RTMStructure::CommitAllReference(RTMValueContext& context) {
  const ZAMError result = RTMArray::CommitAllReference(context);
  if (IsDynamic()) return result;
  const RTMTypeList members = GetClassInfo()->GetMembers();
  for (size_t slot = 0; slot < members.size() && slot < Elements().size(); ++slot) {
    if (auto* link = As<RTMReference>(Elements()[slot])) {
      link->EmptyUnlessOfType(members[slot].prototype.get());
    }
  }
  return result;
}

ZAMError RTMStructure::DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) {
  const NestingLevel nesting;
  if (nesting.TooDeep()) return NestingLevel::kTooDeep;

  DumpElementCount(out, Elements().size());
  for (size_t index = 0; index < Elements().size(); ++index) {
    const InternedName name = MemberNames().At(index);
    if (!name) continue;
    DumpElementLabel(out, level, index);
    DumpText(out, std::u16string(u" \"").append(name.View()).append(u"\" : "));
    RETURN_IF_ERROR(DumpElement(out, Elements()[index], level, context));
    if (index + 1 < Elements().size()) DumpText(out, u"\r\n");
  }
  return zamErrSuccess;
}

// ---- Release ----

void RTMStructure::ReleaseContents(RTMValueContext& context) {
  if (!IsDynamic()) RunDestructors(context);
  RTMArray::ReleaseContents(context);
}

// Nobody is there to be told that a destructor failed, and the rest must still run.
void RTMStructure::RunDestructors(RTMValueContext& context) {
  for (const RTMFunctionInfo* destructor : GetClassInfo()->GetDestructors()) {
    ValueList arguments;
    arguments.Push(context.NewReference(this, destructor->entry.window));
    ValuePtr returned;
    context.GetDestructorContext()
        .CallNested(static_cast<uint32_t>(destructor->entry.target), arguments, returned)
        .Ignore();
    arguments.ReleaseAll(context);
  }
}

}  // namespace pimora
