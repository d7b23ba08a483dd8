#include "script/object/types/prototype_info.h"

#include <algorithm>

namespace pimora {

RTMPrototypeInfo::RTMPrototypeInfo(const RTMPrototypeInfo& other) : ZAMObject(other) {
  *this = other;
}

RTMPrototypeInfo& RTMPrototypeInfo::operator=(const RTMPrototypeInfo& other) {
  if (this == &other) return *this;
  flags_ = other.flags_;
  return_type_ = other.return_type_;
  name_ = other.name_;
  full_name_ = other.full_name_;
  argument_types_ = other.argument_types_;
  argument_names_ = other.argument_names_;

  default_values_.clear();
  for (size_t index = 0; index < other.GetArgumentCount(); ++index) {
    const RTMTypeDescriptor& type = other.argument_types_[index];
    RTMObject* value = other.GetDefaultValue(index);
    if (!value && type.HasValue()) value = type.GetTargetPrototype();
    default_values_.push_back(value ? value->Duplicate() : nullptr);
  }
  return *this;
}

std::u16string RTMPrototypeInfo::GetScopeName() const {
  const size_t separator = full_name_.rfind(u"::");
  return separator == std::u16string::npos ? std::u16string() : full_name_.substr(0, separator);
}

RTMObject* RTMPrototypeInfo::GetDefaultValue(size_t index) const {
  return index < default_values_.size() ? default_values_[index].get() : nullptr;
}

size_t RTMPrototypeInfo::AddArgument(RTMTypeDescriptor type, std::u16string_view name) {
  argument_types_.push_back(std::move(type));
  argument_names_.emplace_back(name);
  default_values_.emplace_back();
  return GetArgumentCount() - 1;
}

void RTMPrototypeInfo::SetArgumentType(size_t index, RTMTypeDescriptor type) {
  MakeRoomForArgument(index);
  argument_types_[index] = std::move(type);
}

void RTMPrototypeInfo::SetArgumentName(size_t index, std::u16string_view name) {
  std::u16string copy(name);  // The name may be another argument's, which growing would move.
  MakeRoomForArgument(index);
  argument_names_[index] = std::move(copy);
}

void RTMPrototypeInfo::SetDefaultValue(size_t index, ValuePtr value) {
  MakeRoomForArgument(index);
  default_values_[index] = std::move(value);
}

void RTMPrototypeInfo::SetArgumentCount(size_t count) {
  argument_types_.resize(count);
  argument_names_.resize(count);
  default_values_.resize(count);
}

void RTMPrototypeInfo::MakeRoomForArgument(size_t index) {
  if (index >= GetArgumentCount()) SetArgumentCount(index + 1);
}

bool RTMPrototypeInfo::IsSameSignature(const RTMPrototypeInfo& other) const {
  return flags_ == other.flags_ && return_type_.IsEqual(other.return_type_) &&
         IsSameArgumentTypes(other.argument_types_);
}

bool RTMPrototypeInfo::IsSameArgumentTypes(RTMTypeList types) const {
  return IsSameTypeList(argument_types_, types);
}

RTMConversionLevel RTMPrototypeInfo::MatchArguments(RTMTypeList arguments,
                                                    RTMConversionMode mode) const {
  if (arguments.size() > GetArgumentCount() && !HasFlag(kFunctionVariadic)) {
    return RTMConversionLevel::kImpossible;
  }
  RTMConversionLevel worst = RTMConversionLevel::kExact;
  for (size_t index = 0; index < GetArgumentCount(); ++index) {
    const RTMConversionLevel level =
        index < arguments.size() ? argument_types_[index].GetConversionLevel(arguments[index], mode)
                                 : MatchOmittedArgument(index);
    worst = std::max(worst, level);
    if (worst == RTMConversionLevel::kImpossible) break;
  }
  return worst;
}

RTMConversionLevel RTMPrototypeInfo::MatchOmittedArgument(size_t index) const {
  const RTMTypeDescriptor& parameter = argument_types_[index];
  if (RTMObject* value = GetDefaultValue(index)) {
    return parameter.GetConversionLevel({kTypeHasValue, value->Duplicate()});
  }
  return parameter.HasValue() ? RTMConversionLevel::kExact : RTMConversionLevel::kImpossible;
}

void RTMPrototypeInfo::RebindClasses(const RTMClassMapping& rebind) {
  RebindPrototypeClasses(return_type_.prototype.get(), rebind);
  for (RTMTypeDescriptor& type : argument_types_) {
    RebindPrototypeClasses(type.prototype.get(), rebind);
  }
  for (const auto& value : default_values_) RebindPrototypeClasses(value.get(), rebind);
}

bool RTMFunctionInfo::IsEqual(const RTMFunctionInfo& other) const {
  return GetName() == other.GetName() && IsSameSignature(other);
}

}  // namespace pimora
