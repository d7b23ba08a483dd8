// Enumerator, Structure and Class. The opening statement puts the class into the target image at
// once, and the lines of its block add to it.
#include "script/compiler/compilation.h"
#include "script/compiler/declarations/declaration_compiler.h"
#include "script/compiler/names/symbol_table.h"
#include "script/compiler/names/type_parser.h"
#include "script/compiler/preprocessor/evaluator.h"
#include "script/object/value_context.h"

namespace pimora {
namespace {

constexpr ZAMError kClassRedefined = u"既に定義されているクラスを再定義しようとしています。";
constexpr std::u16string_view kUndefinedClass = u" は定義されていないクラスです。";

// An ancestor counts once for each way in which it is inherited, as it does in an instance.
constexpr size_t kMaxAncestors = 1024;

bool IsScalar(TypeCode type) {
  return type == TypeCode::kInteger || type == TypeCode::kReal || type == TypeCode::kString;
}

// kReference for an enumerator that has none.
TypeCode GetUnderlyingType(const RTMClassInfo& enumerator) {
  const std::span<const RTMBaseClass> bases = enumerator.GetBaseClasses();
  return bases.empty() ? TypeCode::kReference : bases.front().class_info->GetBuiltinTypeCode();
}

// A class that was declared ahead can be named as a base before it is defined, and so could become
// its own ancestor.
ZAMError CheckAncestry(Compilation& state, const RTMClassInfo& derived,
                       std::span<const RTMBaseClass> bases) {
  std::vector<RTMBaseClass> ancestors(bases.begin(), bases.end());
  for (size_t index = 0; index < ancestors.size(); ++index) {
    const RTMClassInfo& ancestor = *ancestors[index].class_info;
    if (&ancestor == &derived) return state.Fail(derived.GetFullName(), kUndefinedClass);
    if (ancestors.size() > kMaxAncestors) return Compilation::Nesting::kTooDeep;
    const std::span<const RTMBaseClass> further = ancestor.GetBaseClasses();
    ancestors.insert(ancestors.end(), further.begin(), further.end());
  }
  return zamErrSuccess;
}

}  // namespace

// ---- What the three have in common ----

RTMClassInfo& DeclarationCompiler::FindOrAddClass(std::u16string_view full_name) {
  RTMExecutionImage& target = state_.Target();
  if (RTMClassInfo* existing = target.FindClass(full_name)) return *existing;
  auto class_info = std::make_unique<RTMClassInfo>();
  class_info->SetFullName(full_name);
  return *target.GetClass(target.AddClass(std::move(class_info)));
}

ZAMError DeclarationCompiler::BeginType(RTMClassInfo*& class_info, std::u16string_view name,
                                        uint32_t flags, ZAMError redefined) {
  class_info = &FindOrAddClass(Qualify(name));
  if (!class_info->GetBaseClasses().empty() || class_info->GetMemberCount() != 0 ||
      class_info->GetFunctionCount() != 0) {
    return redefined;
  }
  class_info->SetFlags(flags);
  class_info->SetName(name);
  state_.Symbols().AddTypeName(class_info->GetFullName());
  return zamErrSuccess;
}

ZAMError DeclarationCompiler::OpenTypeBlock(RTMBlockState state, RTMClassInfo& class_info,
                                            std::span<const RTMBaseClass> bases) {
  RETURN_IF_ERROR(CheckAncestry(state_, class_info, bases));
  for (const RTMBaseClass& base : bases) class_info.AddBaseClass(base);
  class_info.BuildLayout();

  EBlock& block = state_.Blocks().Push(state);
  block.name = class_info.GetFullName();
  block.declaring_name = block.name;
  block.class_info = &class_info;
  block.access = state == RTMBlockState::kClass ? kAccessPrivate : kAccessPublic;
  return zamErrSuccess;
}

// ---- Enumerators ----

ZAMError DeclarationCompiler::CompileEnumerator(RTMSourceStream& line) {
  std::u16string_view name;
  RETURN_IF_ERROR(ReadUserName(name, line, u"列挙型名に不正な文字が使用されています。"));
  RTMClassInfo* enumerator = nullptr;
  RETURN_IF_ERROR(BeginType(enumerator, name, kClassNative | kClassEnumerator,
                            u"既に定義されている列挙型を再定義しようとしています。"));

  std::vector<RTMBaseClass> bases;
  if (line.AcceptChar(u"<")) {
    RETURN_IF_ERROR(ReadUnderlyingType(bases.emplace_back().class_info, line));
  }
  RETURN_IF_ERROR(OpenTypeBlock(RTMBlockState::kEnumerator, *enumerator, bases));

  RTMPrototypeInfo constructor;
  constructor.SetName(name);
  constructor.SetFullName(JoinScope(enumerator->GetFullName(), name));
  constructor.AddArgument({0, state_.Context().CreateObject(GetUnderlyingType(*enumerator), {})});
  return enumerator->DefineFunction(constructor);
}

// The base is the class that the script has declared for the type, whatever its width.
ZAMError DeclarationCompiler::ReadUnderlyingType(RTMClassInfo*& base, RTMSourceStream& line) {
  const RTMTypeDescriptor type(0, state_.Types().CreateBuiltinType(ReadToken(line).text));
  if (type.IsVoid()) return u"列挙子型の指定が不正です";
  base = IsScalar(type.prototype->Type()) ? state_.Symbols().GetTypeClassInfo(type) : nullptr;
  if (!base) return u"列挙子型に指定することのできない型が指定されています";
  return line.AcceptChar(u">") ? zamErrSuccess : u"列挙子型が '>' で閉じられていません";
}

ZAMError DeclarationCompiler::CompileEnumeratorItem(RTMSourceStream& line) {
  EBlock& block = *state_.Blocks().Top();
  return ReadItems(line, u"列挙子が , で区切られていません", [&]() -> ZAMError {
    const std::u16string_view name = ReadToken(line).text;
    RETURN_IF_ERROR(state_.Symbols().ValidateUserName(name));
    if (!block.class_info || state_.Target().FindClass(block.name) != block.class_info) {
      return u"内部エラー：列挙型情報が見つかりません";
    }
    ValuePtr value;
    RETURN_IF_ERROR(ReadEnumeratorValue(value, block, line));

    const TypeCode underlying = GetUnderlyingType(*block.class_info);
    if (underlying == TypeCode::kReference) {
      if (!IsScalar(value->Type())) return u"列挙子に使用できない型が記述されています";
    } else if (value->Type() != underlying) {
      return u"列挙子の型が一致しません";
    } else if (const auto* number = As<RTMInteger>(value.get())) {
      block.next_enumerator = static_cast<int64_t>(static_cast<uint64_t>(number->Value()) + 1);
    }

    block.class_info->AddMemberVariable(name, {kTypeHasValue, value->Duplicate()});
    const std::u16string full_name = Qualify(name);
    if (state_.Symbols().AddConstant(full_name, std::move(value))) return zamErrSuccess;
    return state_.Fail(u"列挙子 '", full_name, u"' は既に定義されています。");
  });
}

// Only an enumerator of Integers counts. In an untyped one an item without a value is 0.
ZAMError DeclarationCompiler::ReadEnumeratorValue(ValuePtr& value, EBlock& block,
                                                  RTMSourceStream& line) {
  const Token next = PeekToken(line);
  if (IsInitializerSign(next)) {
    RETURN_IF_ERROR(state_.WarnAboutEqualSign(
        ReadToken(line).text,
        u"列挙子の定義に = が使われています。:= を使用してください（推奨）。"));
    return state_.Evaluator().EvaluateConstantExpression(value, line, 0, u",");
  }

  if (GetUnderlyingType(*block.class_info) != TypeCode::kInteger) {
    if (next.IsEnd()) return u"整数でない列挙子の値が省略されています";
    if (next != u",") return u"列挙子の値を := で結び付けてください。";
  }
  value = std::make_unique<RTMInteger>(block.next_enumerator);
  return zamErrSuccess;
}

ZAMError DeclarationCompiler::CompileEndEnum() {
  if (state_.Blocks().State() != RTMBlockState::kEnumerator) {
    return u"EndEnum 文が Enumerator 文と対応していません。";
  }
  RTMClassInfo& enumerator = *state_.Blocks().PopBlock()->class_info;
  if (!enumerator.GetBaseClasses().empty()) return zamErrSuccess;

  // Without an underlying type there are no assignment operators to inherit.
  const std::u16string& name = enumerator.GetFullName();
  const std::u16string own_type = JoinTexts(name, u"& operator := ( const ", name, u"& obj )");
  const std::u16string_view texts[] = {own_type, u"Integer operator := ( Integer num )",
                                       u"Real operator := ( Real num )",
                                       u"String operator := ( String str )"};
  for (const std::u16string_view text : texts) {
    RTMSourceStream line(text);
    RTMPrototypeInfo assignment;
    if (state_.Types().ParsePrototype(assignment, line).Failed()) {
      return u"内部エラー：列挙型のデフォルト構文の定義でエラーが発生しました";
    }
    assignment.SetFullName(JoinScope(name, assignment.GetName()));
    RETURN_IF_ERROR(enumerator.DefineFunction(assignment));
  }
  return zamErrSuccess;
}

// ---- Structures and classes ----

ZAMError DeclarationCompiler::CompileStructure(RTMSourceStream& line) {
  std::u16string_view name;
  RETURN_IF_ERROR(ReadUserName(name, line, u"構造体名に不正な文字が使用されています。"));
  RTMClassInfo* structure = nullptr;
  RETURN_IF_ERROR(BeginType(structure, name, kClassStructure, kClassRedefined));

  std::vector<RTMBaseClass> bases;
  while (line.AcceptToken(bases.empty() ? u":" : u",") && !line.IsEndOfStream()) {
    const QualifiedName base_name = ReadQualifiedName(line);
    RTMClassInfo* base = state_.Target().FindClass(base_name.Full());
    if (!base) return state_.Fail(base_name.Full(), u" は定義されていない構造体です。");
    if (!base->IsStructure()) return state_.Fail(base_name.Full(), u" は構造体ではありません。");
    bases.push_back({kAccessPublic, base});
  }
  return OpenTypeBlock(RTMBlockState::kStructure, *structure, bases);
}

// A native class describes something that exists already, so it may have a reserved name.
ZAMError DeclarationCompiler::CompileClass(RTMSourceStream& line) {
  const bool is_native = AcceptKeyword(line, u"Native", state_.Options());
  const Token name = ReadToken(line);
  if (!name.IsWord()) return u"クラス名に不正な文字が使用されています。";
  if (!is_native) RETURN_IF_ERROR(state_.Symbols().ValidateUserName(name.text));
  RTMClassInfo* class_info = nullptr;
  RETURN_IF_ERROR(BeginType(class_info, name.text, is_native ? kClassNative : 0, kClassRedefined));

  std::vector<RTMBaseClass> bases;
  while (line.AcceptToken(bases.empty() ? u":" : u",") && !line.IsEndOfStream()) {
    RTMBaseClass& base = bases.emplace_back();
    RETURN_IF_ERROR(ReadBaseAccess(base.access, line));
    const QualifiedName base_name = ReadQualifiedName(line);
    base.class_info = state_.Target().FindClass(base_name.Full());
    if (!base.class_info) return state_.Fail(base_name.Full(), kUndefinedClass);
  }
  return OpenTypeBlock(RTMBlockState::kClass, *class_info, bases);
}

ZAMError DeclarationCompiler::ReadBaseAccess(uint32_t& access, RTMSourceStream& line) {
  const Token word = ReadToken(line);
  const std::optional<Keyword> keyword = FindKeyword(word.text, state_.Options());
  if (keyword == Keyword::kPublic) {
    access = kAccessPublic;
  } else if (keyword == Keyword::kProtected) {
    access = kAccessProtected;
  } else if (keyword == Keyword::kPrivate) {
    access = kAccessPrivate;
  } else {
    return state_.Fail(word.text, u" は親クラスの不正なアクセススコープ指定です。");
  }
  return zamErrSuccess;
}

ZAMError DeclarationCompiler::CompileEndStruct() {
  if (state_.Blocks().State() != RTMBlockState::kStructure) {
    return u"EndStruct 文が Structure 文と対応していません。";
  }
  CloseTypeBlock();
  return zamErrSuccess;
}

ZAMError DeclarationCompiler::CompileEndClass() {
  if (state_.Blocks().State() != RTMBlockState::kClass) {
    return u"EndClass 文が Class 文と対応していません。";
  }
  CloseTypeBlock();
  return zamErrSuccess;
}

void DeclarationCompiler::CloseTypeBlock() {
  RTMClassInfo& class_info = *state_.Blocks().PopBlock()->class_info;
  if (class_info.HasAbstractFunction()) class_info.SetFlags(class_info.GetFlags() | kClassAbstract);
}

ZAMError DeclarationCompiler::CompileAccess(std::u16string_view keyword, uint32_t access) {
  if (!DeclaresMembers(state_.Blocks().State())) {
    return state_.Fail(keyword, u" 文が Class 外で記述されています。");
  }
  state_.Blocks().Top()->access = access;
  return zamErrSuccess;
}

}  // namespace pimora
