// Every name that is not a local variable or a macro: types, constants, global functions, and the
// variables and data of the target image.
//
// Classes, globals and data live in the target image, which is searched directly. The tables here
// hold only what an image does not keep.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "script/vm/image/execution_image.h"

namespace pimora {

class Compilation;

template <class Value>
using NameMap = std::map<std::u16string, Value, std::less<>>;

// The storage that the word "stack", "this", "global", "static" or "auto" selects.
std::optional<RTMStorage> FindStorageClass(std::u16string_view word);

class SymbolTable {
 public:
  explicit SymbolTable(Compilation& state) : state_(state) {}

  // Forgets the type names, the constants and the external names.
  void BeginUnit();

  // Refuses a name that the language has a use for, or that could not be read back.
  ZAMError ValidateUserName(std::u16string_view name) const;

  // ---- Types

  // Integer and the other five base types, and all that were declared. Int8 and its kin are not.
  bool IsTypeName(std::u16string_view full_name) const { return FindBaseTypeIndex(full_name) >= 0; }
  // For a base type its TypeCode, for other type names something higher, otherwise -1.
  int32_t FindBaseTypeIndex(std::u16string_view full_name) const;
  void AddTypeName(std::u16string_view full_name);

  // The full name of the type `name` in `scope`, in a base of the class `scope` that is inherited
  // with at most `access`, or outside all scopes.
  std::optional<std::u16string> ResolveScopedName(std::u16string_view scope,
                                                  std::u16string_view name, uint32_t access) const;

  const RTMTypeDescriptor* FindTypeAlias(std::u16string_view full_name) const;
  void AddTypeAlias(std::u16string_view full_name, RTMTypeDescriptor type);

  // The class that declares the operators and functions of a type, looking through references.
  // A built-in type has one only if the script declares a class of its name.
  RTMClassInfo* GetTypeClassInfo(const RTMTypeDescriptor& type) const;

  // ---- Globals and data

  // The index to emit, or -1. If the name is found, the word at `operand` in the current code is
  // recorded for the linker, so the caller must go on to emit it there.
  int32_t FindGlobalVariable(std::u16string_view name, uint32_t operand,
                             RTMTypeDescriptor* type = nullptr);
  int32_t FindDataTable(std::u16string_view name, uint32_t operand,
                        RTMTypeDescriptor* type = nullptr);

  // The type of a data table, or none if the script has not declared the class Global.
  std::optional<RTMTypeDescriptor> MakeDataTableType(ValuePtr element_prototype) const;

  // Names that ExternDef leaves to be found at run time.
  bool IsExternalName(std::u16string_view name) const { return external_names_.contains(name); }
  void AddExternalName(std::u16string_view name) { external_names_.emplace(name); }

  // The type that DeclareDef or ExternDef announced, or null.
  const RTMTypeDescriptor* FindDeclaredType(std::u16string_view name) const;
  // False if the name was announced with another type.
  bool DeclareVariableType(std::u16string_view name, RTMTypeDescriptor type);

  // ---- Constants, enumerator items and the switches of statement macros, by full name

  RTMObject* FindConstant(std::u16string_view full_name) const;
  // False if there is one of that name.
  bool AddConstant(std::u16string_view full_name, ValuePtr value);

  // ---- Global functions

  const RTMPrototypeInfo* FindPrototype(std::u16string_view full_name) const;
  void AddPrototype(const RTMPrototypeInfo& prototype);

 private:
  int32_t FindGlobalByFullName(std::u16string_view name, uint32_t operand, RTMTypeDescriptor* type);
  std::optional<std::u16string> FindTypeInScope(std::u16string_view scope, std::u16string_view name,
                                                uint32_t access) const;

  Compilation& state_;
  NameMap<int32_t> type_names_;
  NameMap<RTMTypeDescriptor> type_aliases_;
  NameMap<RTMTypeDescriptor> declared_types_;
  std::set<std::u16string, std::less<>> external_names_;
  NameMap<ValuePtr> constants_;
  NameMap<RTMPrototypeInfo> prototypes_;
};

}  // namespace pimora
