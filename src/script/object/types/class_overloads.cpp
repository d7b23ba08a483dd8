// Defining member functions, and choosing among those of one name.
#include <algorithm>

#include "base/text/wide_string.h"
#include "script/object/types/class_info.h"

namespace pimora {
namespace {

constexpr std::u16string_view kOperatorPrefix = u"operator ";
constexpr std::u16string_view kAssignmentName = u"operator :=";

enum class ArgumentTest { kSameTypes, kExact, kAnyConversion };

// Whether both are the same overload, given that the flags in `distinguishing` tell two apart.
bool IsSameOverload(const RTMPrototypeInfo& first, const RTMPrototypeInfo& second,
                    uint32_t distinguishing = kFunctionConst) {
  return first.GetName() == second.GetName() &&
         ((first.GetFlags() ^ second.GetFlags()) & distinguishing) == 0 &&
         first.IsSameArgumentTypes(second.GetArgumentTypes());
}

bool Accepts(const RTMFunctionInfo& function, RTMTypeList arguments, bool const_object,
             ArgumentTest test) {
  if (test == ArgumentTest::kSameTypes) {
    return function.HasFlag(kFunctionConst) == const_object &&
           function.IsSameArgumentTypes(arguments);
  }
  const RTMConversionLevel level = function.MatchArguments(arguments);
  return test == ArgumentTest::kExact ? level == RTMConversionLevel::kExact
                                      : level != RTMConversionLevel::kImpossible;
}

// Empty for a code that the table does not have.
template <class Table, class Operator>
std::u16string_view NameOfOperator(const Table& names, Operator op) {
  const auto index = static_cast<size_t>(op);
  return index < std::size(names) ? std::u16string_view(names[index]) : std::u16string_view();
}

}  // namespace

struct RTMClassInfo::OverloadPass {
  ArgumentTest test;
  bool own_class_only;
};

ZAMError RTMClassInfo::DefineFunction(const RTMPrototypeInfo& prototype) {
  const RTMCastInfo* own_cast = FindCastInfo(full_name_);
  if (!own_cast) return u"内部エラー：this クラスのキャスト情報が見つかりません。";

  RTMFunctionInfo record(prototype);
  record.owner = full_name_;
  record.cast_info = own_cast;
  record.entry.kind = FunctionKind::kScript;
  record.entry.target = 0;
  if (const size_t earlier = CountOwnOverloads(prototype.GetName()); earlier != 0) {
    const EWideString number(static_cast<int64_t>(earlier));
    record.SetFullName(prototype.GetFullName() + u"@" + number.c_str());
  }

  // An override sits among the inherited records, so only its owner shows that it is not one.
  bool replaced = false;
  for (auto& function : functions_) {
    if (!IsSameOverload(*function, prototype)) continue;
    if (Declares(*function)) return u"既に定義された関数を再定義しようとしています。";
    if (!prototype.HasFlag(kFunctionOverrides)) continue;
    if (!function->GetReturnType().IsEqual(prototype.GetReturnType())) {
      return u"オーバーライド関数の返り値が一致していません。";
    }
    *function = record;
    replaced = true;
  }
  if (!replaced) AddFunctionInfo(std::make_unique<RTMFunctionInfo>(record));
  return zamErrSuccess;
}

size_t RTMClassInfo::CountOwnOverloads(std::u16string_view name) const {
  return static_cast<size_t>(std::ranges::count_if(functions_, [&](const auto& function) {
    return function->GetName() == name && Declares(*function);
  }));
}

int32_t RTMClassInfo::FindFunctionIndex(const RTMPrototypeInfo& prototype, int32_t first,
                                        int32_t end) const {
  const auto count = static_cast<int32_t>(functions_.size());
  if (end < 0 || end > count) end = count;
  for (int32_t index = std::max(first, 0); index < end; ++index) {
    if (IsSameOverload(*functions_[size_t(index)], prototype, kFunctionConst | kFunctionStatic)) {
      return index;
    }
  }
  return -1;
}

const RTMFunctionInfo* RTMClassInfo::FindOwnFunction(const RTMPrototypeInfo& prototype) const {
  for (const auto& function : functions_) {
    if (IsSameOverload(*function, prototype) && Declares(*function)) return function.get();
  }
  return nullptr;
}

bool RTMClassInfo::FindOverloads(RTMOverloadList& found, std::u16string_view name,
                                 RTMTypeList arguments, const RTMOverloadQuery& query) const {
  static constexpr OverloadPass kPasses[] = {
      {ArgumentTest::kSameTypes, true},     {ArgumentTest::kSameTypes, false},
      {ArgumentTest::kExact, true},         {ArgumentTest::kExact, false},
      {ArgumentTest::kAnyConversion, true}, {ArgumentTest::kAnyConversion, false},
  };

  found.clear();
  if (FindFunctionByName(name) < 0) return false;
  for (const OverloadPass& pass : kPasses) {
    if (query.own_class_only && !pass.own_class_only) continue;
    if (query.exact_only && pass.test == ArgumentTest::kAnyConversion) break;
    CollectOverloads(found, name, arguments, query.required_flags, pass);
    if (!found.empty()) return found.size() == 1 || IsNative();
  }
  return false;
}

void RTMClassInfo::CollectOverloads(RTMOverloadList& found, std::u16string_view name,
                                    RTMTypeList arguments, uint32_t required_flags,
                                    const OverloadPass& pass) const {
  const uint32_t required = required_flags & (kFunctionConst | kFunctionStatic);
  for (const auto& function : functions_) {
    if (function->GetName() != name || (function->GetFlags() & required) != required) continue;
    if (pass.own_class_only && !Declares(*function)) continue;

    // One override of a function from two bases fills two records, but is a single candidate.
    const auto is_same_override = [&](const RTMFunctionInfo* other) {
      return other->GetFullName() == function->GetFullName() &&
             other->entry.window == function->entry.window &&
             other->native_slot == function->native_slot && other->IsEqual(*function);
    };
    if (Accepts(*function, arguments, (required & kFunctionConst) != 0, pass.test) &&
        std::ranges::none_of(found, is_same_override)) {
      found.push_back(function.get());
    }
  }
}

bool RTMClassInfo::FindOperator(RTMOverloadList& found, std::u16string_view symbol,
                                RTMTypeList arguments) const {
  found.clear();
  if (symbol.empty()) return false;
  return FindOverloads(found, std::u16string(kOperatorPrefix).append(symbol), arguments);
}

bool RTMClassInfo::FindUnaryOperator(RTMOverloadList& found, UnaryOperator op,
                                     RTMTypeList arguments) const {
  return FindOperator(found, NameOfOperator(kUnaryOperatorNames, op), arguments);
}

bool RTMClassInfo::FindBinaryOperator(RTMOverloadList& found, BinaryOperator op,
                                      RTMTypeList arguments) const {
  return FindOperator(found, NameOfOperator(kBinaryOperatorNames, op), arguments);
}

bool RTMClassInfo::FindCompareOperator(RTMOverloadList& found, Comparison op,
                                       RTMTypeList arguments) const {
  return FindOperator(found, NameOfOperator(kComparisonNames, op), arguments);
}

bool RTMClassInfo::FindAssignOperator(RTMOverloadList& found, std::optional<BinaryOperator> op,
                                      RTMTypeList arguments) const {
  if (!op) return FindOverloads(found, kAssignmentName, arguments);
  return FindOperator(found, NameOfOperator(kCompoundAssignmentNames, *op), arguments);
}

bool RTMClassInfo::FindConversionOperator(RTMOverloadList& found, ConversionOperator op,
                                          RTMTypeList arguments) const {
  return FindOperator(found, NameOfOperator(kConversionOperatorNames, op), arguments);
}

bool RTMClassInfo::ConvertsTo(const RTMObject& target) const {
  // A typed container is named "Array" or "Hash" too, but is not the class of that name.
  if (!IsTypedArrayPrototype(&target) && !IsTypedHashPrototype(&target)) {
    const std::u16string_view type_name = target.GetTypeName();
    if (type_name == full_name_ || FindCastInfo(type_name)) return true;
  }

  RTMOverloadList found;
  const std::u16string type_text = FormatPrototypeName(&target);
  if (FindOperator(found, type_text, {})) return true;
  return !IsBoundReferencePrototype(&target) && FindOperator(found, type_text + u"&", {});
}

bool RTMClassInfo::AcceptsAssignmentFrom(RTMObject& source) const {
  if (FindFunctionByName(kAssignmentName) < 0) return false;
  const RTMTypeDescriptor argument(0, source.Duplicate());
  return std::ranges::any_of(functions_, [&](const auto& function) {
    // Without class conversions, which would lead back here.
    return function->GetName() == kAssignmentName &&
           function->MatchArguments({&argument, 1}, RTMConversionMode::kBuiltInOnly) ==
               RTMConversionLevel::kExact;
  });
}

}  // namespace pimora
