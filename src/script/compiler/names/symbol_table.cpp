#include "script/compiler/names/symbol_table.h"

#include <algorithm>

#include "script/compiler/compilation.h"
#include "script/compiler/messages.h"
#include "script/compiler/source/keywords.h"
#include "script/object/types/structure.h"

namespace pimora {
namespace {

// By type code.
constexpr std::u16string_view kBaseTypeNames[] = {u"",        u"Reference", u"Array", u"Hash",
                                                  u"Integer", u"Real",      u"String"};

constexpr std::u16string_view kOperatorWords[] = {
    u"mod",    u"and",    u"land",        u"or",           u"lor",     u"xor",
    u"not",    u"lnot",   u"shift_right", u"shift_left",   u"boolean", u"sizeof",
    u"typeof", u"parent", u"static_cast", u"dynamic_cast", u"operator"};

constexpr std::u16string_view kTypeWords[] = {u"Int64", u"Int32", u"Uint32",  u"Int16", u"Uint16",
                                              u"Int8",  u"Uint8", u"Boolean", u"void"};

bool IsDigit(char16_t character) { return character >= u'0' && character <= u'9'; }

bool IsNameCharacter(char16_t character) {
  return character >= 0x80 || IsDigit(character) || (character >= u'A' && character <= u'Z') ||
         (character >= u'a' && character <= u'z') || character == u'@' || character == u'_' ||
         character == u':';
}

template <class Value>
const Value* FindByName(const NameMap<Value>& table, std::u16string_view name) {
  const auto entry = table.find(name);
  return entry == table.end() ? nullptr : &entry->second;
}

// A variable's prototype also holds its initial value. An Array's may be large, and is no part of
// its type.
RTMTypeDescriptor TypeOfVariable(RTMObject* prototype) {
  if (!prototype) return {0, std::make_unique<RTMReference>()};
  const auto* array = As<RTMArray>(prototype);
  if (!array) return {0, DuplicateObject(prototype)};

  auto shape = std::make_unique<RTMArray>();
  shape->SetBound(array->Bound());
  shape->SetElementPrototype(DuplicateObject(array->ElementPrototype()));
  return {0, std::move(shape)};
}

// Looks `name` up among the target's variables and records `operand` in the code's. Gives 0 for a
// name that is only declared, and then leaves `prototype` null.
int32_t LinkVariable(RTMImageVariables& target, RTMImageVariables& code, std::u16string_view name,
                     uint32_t operand, RTMObject*& prototype) {
  const int32_t index = target.prototypes.Names().Find(name);
  if (index < 0 && !target.unresolved_references.contains(name)) return -1;

  if (index >= 0 && &code == &target) {
    target.resolved_references.push_back(operand);
  } else {
    code.unresolved_references[std::u16string(name)].push_back(operand);
  }
  prototype = index < 0 ? nullptr : target.prototypes.Elements().At(static_cast<size_t>(index));
  return std::max(index, 0);
}

}  // namespace

std::optional<RTMStorage> FindStorageClass(std::u16string_view word) {
  if (word == u"stack") return RTMStorage::kStack;
  if (word == u"this") return RTMStorage::kThis;
  if (word == u"global") return RTMStorage::kGlobal;
  if (word == u"static") return RTMStorage::kData;
  if (word == u"auto") return RTMStorage::kAutomatic;
  return std::nullopt;
}

void SymbolTable::BeginUnit() {
  external_names_.clear();
  constants_.clear();
  type_names_.clear();
  for (size_t code = 1; code < std::size(kBaseTypeNames); ++code) AddTypeName(kBaseTypeNames[code]);
}

ZAMError SymbolTable::ValidateUserName(std::u16string_view name) const {
  if (name.data() == nullptr) return u"内部エラー：無名シンボルです。";
  if (!name.empty() && IsDigit(name.front())) {
    return u"数値シンボルがユーザー定義名として使用されています。";
  }
  if (!std::ranges::all_of(name, IsNameCharacter)) {
    return u"ユーザー定義名に使用できない文字が使用されています。";
  }

  const CompilerOptions& options = state_.Options();
  if (FindKeyword(name, options)) return compiler_errors::kReservedWord;
  if (FindDirective(name, options)) return u"予約マクロ名がユーザー定義名に指定されています。";
  if (FindStorageClass(name)) return compiler_errors::kReservedWord;
  if (std::ranges::find(kOperatorWords, name) != std::end(kOperatorWords)) {
    return u"演算子がユーザー定義名に使用されています。";
  }
  const auto is_name = [&](std::u16string_view word) { return options.MatchKeyword(word, name); };
  return std::ranges::any_of(kTypeWords, is_name) ? compiler_errors::kReservedWord : zamErrSuccess;
}

// ---- Types ----

int32_t SymbolTable::FindBaseTypeIndex(std::u16string_view full_name) const {
  const int32_t* index = FindByName(type_names_, full_name);
  return index ? *index : -1;
}

void SymbolTable::AddTypeName(std::u16string_view full_name) {
  type_names_.emplace(full_name, static_cast<int32_t>(type_names_.size()) + 1);
}

std::optional<std::u16string> SymbolTable::ResolveScopedName(std::u16string_view scope,
                                                             std::u16string_view name,
                                                             uint32_t access) const {
  if (!scope.empty()) {
    if (std::optional<std::u16string> found = FindTypeInScope(scope, name, access)) return found;
  }
  if (IsTypeName(name)) return std::u16string(name);
  return std::nullopt;
}

std::optional<std::u16string> SymbolTable::FindTypeInScope(std::u16string_view scope,
                                                           std::u16string_view name,
                                                           uint32_t access) const {
  std::u16string full_name = JoinTexts(scope, u"::", name);
  if (IsTypeName(full_name)) return full_name;

  const RTMClassInfo* class_info = state_.Target().FindClass(scope);
  if (!class_info) return std::nullopt;
  for (const RTMBaseClass& base : class_info->GetBaseClasses()) {
    if (base.access > access) continue;
    if (auto found = FindTypeInScope(base.class_info->GetFullName(), name, access)) return found;
  }
  return std::nullopt;
}

const RTMTypeDescriptor* SymbolTable::FindTypeAlias(std::u16string_view full_name) const {
  return FindByName(type_aliases_, full_name);
}

void SymbolTable::AddTypeAlias(std::u16string_view full_name, RTMTypeDescriptor type) {
  type_aliases_.emplace(full_name, std::move(type));
  AddTypeName(full_name);
}

RTMClassInfo* SymbolTable::GetTypeClassInfo(const RTMTypeDescriptor& type) const {
  const RTMObject* target = type.GetTargetPrototype();
  if (!target || target->Type() == TypeCode::kReference || target->Type() > TypeCode::kString) {
    return nullptr;
  }
  if (target->Type() != TypeCode::kObject) {
    return state_.Target().FindClass(kBaseTypeNames[static_cast<size_t>(target->Type())]);
  }
  RTMClassInfo* class_info = target->GetClassInfo();
  return class_info ? class_info : state_.Target().FindClass(target->GetTypeName());
}

// ---- Globals and data ----

int32_t SymbolTable::FindGlobalVariable(std::u16string_view name, uint32_t operand,
                                        RTMTypeDescriptor* type) {
  int32_t index = FindGlobalByFullName(name, operand, type);
  if (index >= 0 || name.find(u"::") != std::u16string_view::npos) return index;

  // A static variable of the current function, or of its class.
  const BlockStack& blocks = state_.Blocks();
  for (const auto scope : {blocks.GetCurrentScope(), blocks.GetCurrentFunctionScope()}) {
    if (index < 0 && !scope.empty()) {
      index = FindGlobalByFullName(JoinScope(scope, name), operand, type);
    }
  }
  return index;
}

int32_t SymbolTable::FindGlobalByFullName(std::u16string_view name, uint32_t operand,
                                          RTMTypeDescriptor* type) {
  RTMObject* prototype = nullptr;
  const int32_t index = LinkVariable(state_.Target().GetGlobals(), state_.Code().GetGlobals(), name,
                                     operand, prototype);
  if (index < 0 || !type) return index;

  const RTMTypeDescriptor* declared = prototype ? nullptr : FindDeclaredType(name);
  *type = declared ? *declared : TypeOfVariable(prototype);
  return index;
}

int32_t SymbolTable::FindDataTable(std::u16string_view name, uint32_t operand,
                                   RTMTypeDescriptor* type) {
  RTMObject* prototype = nullptr;
  const int32_t index =
      LinkVariable(state_.Target().GetData(), state_.Code().GetData(), name, operand, prototype);
  if (index < 0 || !type) return index;

  const RTMGlobal* table = CastTo<RTMGlobal>(prototype);
  if (prototype && !table) {
    *type = TypeOfVariable(prototype);
  } else if (const RTMTypeDescriptor* declared = table ? nullptr : FindDeclaredType(name)) {
    *type = *declared;
  } else {
    ValuePtr element = table ? DuplicateObject(table->ElementPrototype()) : nullptr;
    *type = MakeDataTableType(std::move(element)).value_or(TypeOfVariable(nullptr));
  }
  return index;
}

std::optional<RTMTypeDescriptor> SymbolTable::MakeDataTableType(ValuePtr element_prototype) const {
  RTMClassInfo* class_info = state_.Target().FindClass(RTMGlobal::kTypeName);
  if (!class_info) return std::nullopt;
  auto table = std::make_unique<RTMStructure>(class_info);
  table->SetElementPrototype(std::move(element_prototype));
  return RTMTypeDescriptor(0, std::move(table));
}

const RTMTypeDescriptor* SymbolTable::FindDeclaredType(std::u16string_view name) const {
  return FindByName(declared_types_, name);
}

bool SymbolTable::DeclareVariableType(std::u16string_view name, RTMTypeDescriptor type) {
  if (const RTMTypeDescriptor* earlier = FindDeclaredType(name)) return earlier->IsEqual(type);
  declared_types_.emplace(name, std::move(type));
  return true;
}

// ---- Constants and functions ----

RTMObject* SymbolTable::FindConstant(std::u16string_view full_name) const {
  const ValuePtr* value = FindByName(constants_, full_name);
  return value ? value->get() : nullptr;
}

bool SymbolTable::AddConstant(std::u16string_view full_name, ValuePtr value) {
  return constants_.emplace(full_name, std::move(value)).second;
}

const RTMPrototypeInfo* SymbolTable::FindPrototype(std::u16string_view full_name) const {
  return FindByName(prototypes_, full_name);
}

void SymbolTable::AddPrototype(const RTMPrototypeInfo& prototype) {
  prototypes_.emplace(prototype.GetFullName(), prototype);
}

}  // namespace pimora
