// Types. Prototypes are in prototype_parser.cpp.
#include "script/compiler/names/type_parser.h"

#include "script/compiler/compilation.h"
#include "script/compiler/names/symbol_table.h"
#include "script/compiler/preprocessor/evaluator.h"
#include "script/object/types/structure.h"
#include "script/object/values/hash.h"
#include "script/object/values/integer.h"
#include "script/object/values/real.h"

namespace pimora {
namespace {

struct BuiltinType {
  std::u16string_view name;
  TypeCode code;
  uint64_t integer_mask = 0;
};

constexpr BuiltinType kBuiltinTypes[] = {
    {u"Array", TypeCode::kArray},
    {u"Boolean", TypeCode::kInteger, kBooleanMask},
    {u"Hash", TypeCode::kHash},
    {u"Int16", TypeCode::kInteger, kInt16Mask},
    {u"Int32", TypeCode::kInteger, kInt32Mask},
    {u"Int64", TypeCode::kInteger, kInt64Mask},
    {u"Int8", TypeCode::kInteger, kInt8Mask},
    {u"Integer", TypeCode::kInteger, kInt64Mask},
    {u"Real", TypeCode::kReal},
    {u"Reference", TypeCode::kReference},
    {u"String", TypeCode::kString},
    {u"Uint16", TypeCode::kInteger, kUint16Mask},
    {u"Uint32", TypeCode::kInteger, kUint32Mask},
    {u"Uint8", TypeCode::kInteger, kUint8Mask},
};

// Everything that handles a type recurses through its references, dimensions and containers.
constexpr int kMaxTypeDepth = 256;

// Null for a code that is not one of the six base types.
ValuePtr CreateBaseType(TypeCode code, uint64_t integer_mask = kInt64Mask) {
  switch (code) {
    case TypeCode::kReference:
      return std::make_unique<RTMReference>();
    case TypeCode::kArray:
      return std::make_unique<RTMArray>();
    case TypeCode::kHash:
      return std::make_unique<RTMHash>();
    case TypeCode::kInteger:
      return std::make_unique<RTMInteger>(0, integer_mask);
    case TypeCode::kReal:
      return std::make_unique<RTMReal>();
    case TypeCode::kString:
      return std::make_unique<RTMString>();
    default:
      return nullptr;
  }
}

ZAMError CheckTypeDepth(const RTMTypeDescriptor& type) {
  int depth = 0;
  for (const RTMObject* level = type.prototype.get(); level; level = GetNestedPrototype(level)) {
    if (++depth > kMaxTypeDepth) return Compilation::Nesting::kTooDeep;
  }
  return zamErrSuccess;
}

}  // namespace

ValuePtr TypeParser::CreateBuiltinType(std::u16string_view name) const {
  for (const BuiltinType& type : kBuiltinTypes) {
    if (state_.Options().MatchKeyword(type.name, name)) {
      return CreateBaseType(type.code, type.integer_mask);
    }
  }
  return nullptr;
}

ZAMError TypeParser::ResolveTypeName(RTMTypeDescriptor& type, std::u16string_view name) {
  const SymbolTable& symbols = state_.Symbols();
  const int32_t index = symbols.FindBaseTypeIndex(name);
  if (ValuePtr builtin = CreateBuiltinType(name)) {
    type = {0, std::move(builtin)};
  } else if (index > 0 && index <= static_cast<int32_t>(TypeCode::kString)) {
    type = {0, CreateBaseType(static_cast<TypeCode>(index))};
  } else if (const RTMTypeDescriptor* alias = symbols.FindTypeAlias(name)) {
    type = *alias;
  } else if (RTMClassInfo* class_info = state_.Target().FindClass(name)) {
    type = {0, std::make_unique<RTMStructure>(class_info)};
  } else if (index >= 0) {
    type = {0, std::make_unique<RTMStructure>(name)};
  } else {
    return state_.Fail(u"'", name, u"' は不正な型名です。");
  }
  return zamErrSuccess;
}

ZAMError TypeParser::ParseTypeDescriptor(RTMTypeDescriptor& type, RTMSourceStream& line) {
  const int start = line.GetPosition();
  type = {};
  const ZAMError error = ParseType(type, line);
  if (error.Failed()) line.SetPosition(start);
  return error;
}

ZAMError TypeParser::ParseType(RTMTypeDescriptor& type, RTMSourceStream& line) {
  const Compilation::Nesting nesting(state_);
  RETURN_IF_ERROR(nesting.Check());

  const CompilerOptions& options = state_.Options();
  if (AcceptKeyword(line, u"void", options)) {
    if (line.AcceptChar(u"&")) return u"void 型の参照型は不正な型記述です。";
    if (line.AcceptChar(u"[")) return u"void 型の配列型は不正な型記述です。";
    return zamErrSuccess;
  }

  const bool is_const = AcceptKeyword(line, u"const", options);
  if (!FindWrittenType(type, ReadQualifiedName(line))) return u"不正な型指定です";
  if (is_const) type.flags |= kTypeConst;

  if (line.AcceptChar(u"<")) RETURN_IF_ERROR(ParseElementType(type, line));
  if (line.AcceptChar(u"&")) MakeReference(type);
  RETURN_IF_ERROR(ParseDimensions(type, line));
  RETURN_IF_ERROR(CheckTypeDepth(type));
  while (line.AcceptChar(u"&")) {
    MakeReference(type);
    RETURN_IF_ERROR(CheckTypeDepth(type));
  }
  return zamErrSuccess;
}

// Tries the name as it is written, then inside the current scope, then inside the class of the
// current member function.
bool TypeParser::FindWrittenType(RTMTypeDescriptor& type, const QualifiedName& name) {
  if (ValuePtr builtin = CreateBuiltinType(name.Full())) {
    type = {0, std::move(builtin)};
    return true;
  }

  const auto find_inside = [&](std::u16string_view outer_scope, uint32_t access) {
    const std::optional<std::u16string> full_name = state_.Symbols().ResolveScopedName(
        JoinScope(outer_scope, name.Scope()), name.Last(), access);
    return full_name && ResolveTypeName(type, *full_name).Succeeded();
  };
  const BlockStack& blocks = state_.Blocks();
  const bool is_far = name.Scope().find(u"::") != std::u16string_view::npos;
  return find_inside({}, kAccessPublic) || find_inside(blocks.GetCurrentScope(), kAccessPublic) ||
         find_inside(blocks.GetCurrentFunctionScope(), is_far ? kAccessPublic : kAccessProtected);
}

// The ">" is taken as a character, since two of them read as a shift.
ZAMError TypeParser::ParseElementType(RTMTypeDescriptor& type, RTMSourceStream& line) {
  auto* array = As<RTMArray>(type.prototype.get());
  auto* hash = As<RTMHash>(type.prototype.get());
  if (!array && !hash && !As<RTMReference>(type.prototype.get())) {
    return u"型コンテナの記述が不正です。";
  }

  RTMTypeDescriptor element;
  RETURN_IF_ERROR(ParseType(element, line));
  if (!line.AcceptChar(u">")) return u"型コンテナの閉じ括弧 > が見つかりません。";

  type.flags |= element.flags;
  if (array) {
    array->SetElementPrototype(std::move(element.prototype));
  } else if (hash) {
    hash->SetElementPrototype(std::move(element.prototype));
  } else {
    type.prototype = RTMReference::Owning(std::move(element.prototype));
  }
  return zamErrSuccess;
}

ZAMError TypeParser::ParseDimensions(RTMTypeDescriptor& type, RTMSourceStream& line) {
  std::vector<uint32_t> bounds;
  while (line.AcceptChar(u"[")) {
    if (bounds.size() == kMaxTypeDepth) return Compilation::Nesting::kTooDeep;
    if (As<RTMArray>(type.prototype.get())) {
      state_.WarnWithoutPosition(u"Array 型の配列 [] を指定しています。").Ignore();
    }
    if (line.AcceptChar(u"]")) {
      bounds.push_back(RTMArray::kUnbounded);
      continue;
    }

    ValuePtr value;
    RETURN_IF_ERROR(state_.Evaluator().EvaluateConstantExpression(value, line, 0, u"]"));
    const auto* bound = As<RTMInteger>(value.get());
    if (!bound) return u"配列要素数 [] に Integer 型以外の値が指定されています。";
    if (!line.AcceptChar(u"]")) return u"配列要素指定に閉じ括弧 ] が見つかりません。";
    bounds.push_back(static_cast<uint32_t>(bound->Value()));
  }
  if (bounds.empty()) return zamErrSuccess;

  auto array = std::make_unique<RTMArray>();
  array->SetDimensions(bounds, std::move(type.prototype));
  type.prototype = std::move(array);
  return zamErrSuccess;
}

void TypeParser::MakeReference(RTMTypeDescriptor& type) {
  if (As<RTMReference>(type.prototype.get())) {
    state_.WarnWithoutPosition(u"Reference 型の参照 & を指定しています。").Ignore();
  }
  type.prototype = RTMReference::Owning(std::move(type.prototype));
}

}  // namespace pimora
