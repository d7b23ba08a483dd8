// The signature of a script function, and the record that a class keeps for a member function.
//
// A signature decides whether a list of argument types may call the function and how well it fits;
// overload resolution (class_info.h) is built on that. Argument names and default values matter
// only to the compiler and are not kept in image files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/object.h"
#include "script/object/function_entry.h"
#include "script/object/types/type_descriptor.h"

namespace pimora {

struct RTMCastInfo;

// Flags of a function. A member function also has its access (kAccessMask) in the same word.
inline constexpr uint32_t kFunctionConst = 0x00000001;
inline constexpr uint32_t kFunctionStatic = 0x00000002;
inline constexpr uint32_t kFunctionAbstract = 0x00000004;
inline constexpr uint32_t kFunctionOverrides = 0x00000008;  // Replaces an equal inherited one.
inline constexpr uint32_t kFunctionInline = 0x00000010;
inline constexpr uint32_t kFunctionVariadic = 0x00001000;
inline constexpr uint32_t kFunctionNative = 0x80000000;

class RTMPrototypeInfo : public ZAMObject {
  ZAM_CLASS(RTMPrototypeInfo, ZAMObject);

  RTMPrototypeInfo() = default;
  // A copy is deep, and turns the value of a kTypeHasValue parameter into its default value.
  RTMPrototypeInfo(const RTMPrototypeInfo& other);
  RTMPrototypeInfo& operator=(const RTMPrototypeInfo& other);

  uint32_t GetFlags() const { return flags_; }
  bool HasFlag(uint32_t flag) const { return (flags_ & flag) != 0; }
  uint32_t GetAccess() const { return flags_ & kAccessMask; }
  void SetFlags(uint32_t flags) { flags_ = flags; }

  const RTMTypeDescriptor& GetReturnType() const { return return_type_; }
  void SetReturnType(RTMTypeDescriptor type) { return_type_ = std::move(type); }

  // For A::B::f these are "f", "A::B::f" and "A::B".
  const std::u16string& GetName() const { return name_; }
  const std::u16string& GetFullName() const { return full_name_; }
  std::u16string GetScopeName() const;
  void SetName(std::u16string_view name) { name_ = name; }
  void SetFullName(std::u16string_view full_name) { full_name_ = full_name; }

  size_t GetArgumentCount() const { return argument_types_.size(); }
  RTMTypeList GetArgumentTypes() const { return argument_types_; }
  const std::u16string& GetArgumentName(size_t index) const { return argument_names_[index]; }
  // Null if the argument has no default value or does not exist.
  RTMObject* GetDefaultValue(size_t index) const;

  // Returns the new argument's index.
  size_t AddArgument(RTMTypeDescriptor type, std::u16string_view name = {});
  // These three add arguments as far as `index` if there are fewer.
  void SetArgumentType(size_t index, RTMTypeDescriptor type);
  void SetArgumentName(size_t index, std::u16string_view name);
  void SetDefaultValue(size_t index, ValuePtr value);
  void SetArgumentCount(size_t count);

  // Same flags, return type and argument types. Names do not count.
  bool IsSameSignature(const RTMPrototypeInfo& other) const;
  bool IsSameArgumentTypes(RTMTypeList types) const;

  // The worst level among the arguments, with default values standing in for missing ones.
  // A variadic function's extra arguments are not looked at.
  RTMConversionLevel MatchArguments(RTMTypeList arguments,
                                    RTMConversionMode mode = RTMConversionMode::kWithClasses) const;

  // Replaces every class in the types and default values by `rebind(class)`.
  void RebindClasses(const RTMClassMapping& rebind);

 private:
  void MakeRoomForArgument(size_t index);
  RTMConversionLevel MatchOmittedArgument(size_t index) const;

  uint32_t flags_ = 0;
  RTMTypeDescriptor return_type_;
  std::u16string name_;
  std::u16string full_name_;

  // Always of one length.
  std::vector<RTMTypeDescriptor> argument_types_;
  std::vector<std::u16string> argument_names_;
  std::vector<ValuePtr> default_values_;
};

// A member function as one class sees it. A derived class has its own record of every function it
// inherits, since the declaring class's members lie elsewhere in its instances.
class RTMFunctionInfo final : public RTMPrototypeInfo {
 public:
  RTMFunctionInfo() = default;
  explicit RTMFunctionInfo(const RTMPrototypeInfo& prototype) : RTMPrototypeInfo(prototype) {}

  // Same simple name and same signature.
  bool IsEqual(const RTMFunctionInfo& other) const;

  // The full name of the declaring class.
  std::u16string owner;
  // The declaring class's entry in the cast table of the class that holds this record.
  const RTMCastInfo* cast_info = nullptr;
  // What to call, and the window of the instance that the callee sees as `this`. The linker fills
  // in a script function's address and the machine a native function's method index.
  RTMFunctionEntry entry;
  // If the declaring class is native, the member slot in which an instance keeps the host object.
  uint32_t native_slot = 0;
};

}  // namespace pimora
