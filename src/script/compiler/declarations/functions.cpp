// Prototype, Function and EndFunc.
//
// A body is compiled against its function's *declaration*: the record in its class, or the entry in
// the table of global prototypes. If there is none yet, the body's own first line becomes it. The
// declaration gives the name in the image, and the body's line the names of the arguments.
#include "script/compiler/compilation.h"
#include "script/compiler/declarations/declaration_compiler.h"
#include "script/compiler/expressions/expression_compiler.h"
#include "script/compiler/instructions.h"
#include "script/compiler/names/symbol_table.h"
#include "script/compiler/names/type_parser.h"
#include "script/compiler/statements/statement_compiler.h"
#include "script/object/types/structure.h"

namespace pimora {
namespace {

constexpr ZAMError kVariadicScriptFunction = u"可変長引数が定義されています。";

// The flags that a body must repeat from its declaration.
constexpr uint32_t kModifierFlags =
    kFunctionConst | kFunctionStatic | kFunctionAbstract | kFunctionInline | kFunctionVariadic;

bool IsQualified(const RTMPrototypeInfo& prototype) {
  return prototype.GetName() != prototype.GetFullName();
}

// Not the text before the last "::", since an operator's name may hold one.
std::u16string_view GetOwnerName(const RTMPrototypeInfo& prototype) {
  const std::u16string_view full_name = prototype.GetFullName();
  if (!IsQualified(prototype)) return {};
  return full_name.substr(0, full_name.size() - JoinTexts(u"::", prototype.GetName()).size());
}

const EBlock* FindClassBlock(const BlockStack& blocks) {
  return blocks.FindBlock(RTMBlockState::kStructure, RTMBlockState::kClass);
}

RTMTypeDescriptor MakeThisType(RTMClassInfo& owner, const RTMPrototypeInfo& function) {
  return {function.HasFlag(kFunctionConst) ? kTypeConst : 0,
          RTMReference::Owning(std::make_unique<RTMStructure>(&owner))};
}

}  // namespace

// ---- Prototype ----

ZAMError DeclarationCompiler::CompilePrototype(RTMSourceStream& line) {
  RTMPrototypeInfo prototype;
  RETURN_IF_ERROR(state_.Types().ParsePrototype(prototype, line));
  if (IsQualified(prototype)) {
    return u"メンバ関数を宣言する場合は Class 構文ブロック内でなければなりません。";
  }
  if (const EBlock* class_block = FindClassBlock(state_.Blocks())) {
    RETURN_IF_ERROR(PrepareMemberPrototype(prototype, *class_block));
    return class_block->class_info->DefineFunction(prototype);
  }

  SymbolTable& symbols = state_.Symbols();
  if (symbols.FindPrototype(prototype.GetFullName())) return u"既に同名の関数が定義されています。";
  RETURN_IF_ERROR(symbols.ValidateUserName(prototype.GetName()));
  if (prototype.HasFlag(kFunctionVariadic) && !prototype.HasFlag(kFunctionNative)) {
    return kVariadicScriptFunction;
  }
  symbols.AddPrototype(prototype);
  return zamErrSuccess;
}

ZAMError DeclarationCompiler::PrepareMemberPrototype(RTMPrototypeInfo& prototype,
                                                     const EBlock& class_block) {
  const RTMClassInfo& owner = *class_block.class_info;
  const std::u16string& name = prototype.GetName();
  const bool returns_value = !prototype.GetReturnType().IsVoid();
  uint32_t flags = prototype.GetFlags() | class_block.access;

  if (name == owner.GetName()) {
    if (returns_value) return u"構築関数に返り値が定義されています。";
    flags &= ~kFunctionOverrides;
  } else if (name == u"~" + owner.GetName()) {
    if (returns_value) return u"消滅関数に返り値が定義されています。";
    if (prototype.GetArgumentCount() != 0) return u"消滅関数に引数が定義されています。";
    flags &= ~kFunctionOverrides;
  } else if (!name.starts_with(u"operator ")) {
    RETURN_IF_ERROR(state_.Symbols().ValidateUserName(name));
    if (owner.IsNative()) flags |= kFunctionNative;
  }
  prototype.SetFlags(flags);
  prototype.SetFullName(JoinScope(owner.GetFullName(), name));

  if (!owner.IsNative()) {
    if (prototype.HasFlag(kFunctionVariadic)) return kVariadicScriptFunction;
    if (prototype.HasFlag(kFunctionNative)) return u"メンバ関数の Native 指定は無効です。";
  }
  return owner.FindOwnFunction(prototype) ? u"既に同名・同一引数の関数が定義されています。"
                                          : zamErrSuccess;
}

// ---- Function ----

ZAMError DeclarationCompiler::CompileFunction(RTMSourceStream& line) {
  RTMPrototypeInfo written;
  RETURN_IF_ERROR(state_.Types().ParsePrototype(written, line));
  if (state_.Blocks().Function()) return u"関数が関数内に記述されています";
  if (const EBlock* class_block = FindClassBlock(state_.Blocks())) {
    RETURN_IF_ERROR(DeclareInlineFunction(written, *class_block));
  }

  const RTMPrototypeInfo* declaration = nullptr;
  RTMClassInfo* owner = nullptr;
  if (IsQualified(written)) {
    owner = state_.Target().FindClass(GetOwnerName(written));
    if (!owner) return state_.Fail(GetOwnerName(written), u" は定義されていないクラス名です。");
    RETURN_IF_ERROR(FindMemberDeclaration(declaration, *owner, written));
  } else {
    RETURN_IF_ERROR(FindGlobalDeclaration(declaration, written));
  }
  if (!declaration) return u"内部エラー：プロトタイプが取得できません。";
  RETURN_IF_ERROR(OpenFunction(*declaration, written, owner));

  const bool is_constructor = owner && written.GetName() == owner->GetName();
  if (!is_constructor || written.HasFlag(kFunctionStatic)) return zamErrSuccess;
  return EmitImplicitConstruction(*owner, MakeThisType(*owner, written));
}

ZAMError DeclarationCompiler::DeclareInlineFunction(RTMPrototypeInfo& prototype,
                                                    const EBlock& class_block) {
  if (IsQualified(prototype)) return u"インライン関数名に名前空間が含まれています";
  if (!class_block.class_info)
    return u"内部エラー：インライン関数のクラス情報を取得出来ませんでした";
  if (prototype.HasFlag(kFunctionAbstract)) return u"インライン関数に abstract が指定されています";
  RETURN_IF_ERROR(PrepareMemberPrototype(prototype, class_block));
  prototype.SetFlags(prototype.GetFlags() | kFunctionInline);
  return class_block.class_info->DefineFunction(prototype);
}

ZAMError DeclarationCompiler::FindMemberDeclaration(const RTMPrototypeInfo*& declaration,
                                                    RTMClassInfo& owner,
                                                    const RTMPrototypeInfo& written) {
  declaration = owner.FindOwnFunction(written);
  if (!declaration) {
    if (state_.Options().IsStrict())
      RETURN_IF_ERROR(state_.Warn(u"定義されていないメンバ関数です。"));
    RETURN_IF_ERROR(owner.DefineFunction(written));
    declaration = owner.FindOwnFunction(written);
  } else if (declaration->HasFlag(kFunctionAbstract)) {
    return u"abstract 関数の実体を定義しようとしています。";
  } else if ((declaration->GetFlags() & kModifierFlags) != (written.GetFlags() & kModifierFlags)) {
    return u"関数修飾子が一致しません。";
  } else if (!declaration->GetReturnType().IsEqual(written.GetReturnType())) {
    return u"返り値の型が一致しません。";
  }
  return owner.IsNative() ? u"Native クラスのメンバ関数を実装しようとしています。" : zamErrSuccess;
}

ZAMError DeclarationCompiler::FindGlobalDeclaration(const RTMPrototypeInfo*& declaration,
                                                    const RTMPrototypeInfo& written) {
  SymbolTable& symbols = state_.Symbols();
  if (!symbols.FindPrototype(written.GetFullName())) {
    // As a Prototype line would: a function named like a statement could never be called, since
    // a line that starts with that word is the statement.
    RETURN_IF_ERROR(symbols.ValidateUserName(written.GetName()));
    symbols.AddPrototype(written);
  }
  declaration = symbols.FindPrototype(written.GetFullName());
  return declaration->IsSameSignature(written) ? zamErrSuccess
                                               : u"関数のプロトタイプが宣言と異なります。";
}

ZAMError DeclarationCompiler::OpenFunction(const RTMPrototypeInfo& declaration,
                                           const RTMPrototypeInfo& written, RTMClassInfo* owner) {
  RTMExecutionImage& target = state_.Target();
  const std::u16string& name = declaration.GetFullName();
  if (target.FindFunction(name)) return state_.Fail(u"関数 '", name, u"' は既に定義されています。");
  RETURN_IF_ERROR(target.AddFunction(name, target.GetCodeLength(), declaration.GetFlags()));

  std::vector<RTMTypeDescriptor> types;
  std::vector<std::u16string> names;
  if (owner && !written.HasFlag(kFunctionStatic)) {
    types.push_back(MakeThisType(*owner, written));
    names.emplace_back(u"this");
  }
  for (size_t index = 0; index < written.GetArgumentCount(); ++index) {
    types.push_back(written.GetArgumentTypes()[index]);
    names.push_back(written.GetArgumentName(index));
  }

  EBlock& block = state_.Blocks().Push(RTMBlockState::kFunction);
  block.name = name;
  block.declaring_name = name;
  block.scope_name = GetOwnerName(written);
  block.prototype = declaration;
  block.argument_count = static_cast<uint32_t>(types.size());
  EmitEnter(target, name, static_cast<int32_t>(types.size()));
  return state_.Statements().EmitParameterBinding(block, types, names);
}

// Before a constructor's body, the bases and then the class's own members get theirs.
ZAMError DeclarationCompiler::EmitImplicitConstruction(RTMClassInfo& owner,
                                                       const RTMTypeDescriptor& this_type) {
  RTMExecutionImage& code = state_.Code();
  ExpressionCompiler& expressions = state_.Expressions();
  constexpr ConstructionTarget kLoaded = ConstructionTarget::kReferenceOnTop;

  for (const RTMBaseClass& base : owner.GetBaseClasses()) {
    const RTMCastInfo* cast = owner.FindCastInfo(base.class_info->GetFullName());
    if (!cast || !ExpressionCompiler::HasDefaultConstructor(*base.class_info)) continue;
    EmitLoad(code, RTMStorage::kThis, RTMSelector::kContainer);
    RETURN_IF_ERROR(expressions.EmitBaseCast(*cast, owner, this_type, kAccessPrivate));
    RETURN_IF_ERROR(expressions.EmitDefaultConstruction(*base.class_info, kLoaded));
  }

  for (size_t slot = owner.CountBaseMembers(); slot < owner.GetMemberCount(); ++slot) {
    RTMClassInfo* member_class = FindConstructedClass(owner.GetMembers()[slot]);
    if (!member_class) continue;
    EmitLoadByIndex(code, RTMStorage::kThis, static_cast<int32_t>(slot));
    RETURN_IF_ERROR(expressions.EmitDefaultConstruction(*member_class, kLoaded));
  }
  return zamErrSuccess;
}

// ---- EndFunc ----

ZAMError DeclarationCompiler::CompileEndFunc() {
  BlockStack& blocks = state_.Blocks();
  if (blocks.State() != RTMBlockState::kFunction && blocks.State() != RTMBlockState::kLabel) {
    return u"EndFunc 文が Function 文と対応していません。";
  }
  const bool path_ended = blocks.Top()->path_ended;
  if (blocks.State() == RTMBlockState::kLabel) blocks.PopBlock();  // Returning leaves its frame.

  const std::unique_ptr<EBlock> function = blocks.PopBlock();
  RETURN_IF_ERROR(ResolveLabels(*function));
  if (!path_ended) RETURN_IF_ERROR(EmitImplicitReturn(function->prototype.GetReturnType()));
  RTMExecutionImage& target = state_.Target();
  return target.SetFunctionEnd(function->name, target.GetCodeLength());
}

ZAMError DeclarationCompiler::ResolveLabels(const EBlock& function) {
  for (const auto& [name, label] : function.labels) {
    if (!label.address) return state_.Fail(u"ラベル '", name, u"' は定義されていないラベルです。");
    for (const uint32_t operand : label.jumps) PatchJump(state_.Target(), operand, *label.address);
  }
  return zamErrSuccess;
}

// With loose types, a function that was written without a return type returns 0.
ZAMError DeclarationCompiler::EmitImplicitReturn(const RTMTypeDescriptor& return_type) {
  RTMExecutionImage& code = state_.Target();
  if (return_type.IsVoid()) {
    code.EmitOpcode(opExReturn);
    code.EmitByte(0);
    return zamErrSuccess;
  }

  if (state_.Options().IsStrict() || !As<RTMReference>(return_type.GetTargetPrototype())) {
    return u"関数の終端に Return 文が見つかりません。";
  }
  EmitLoadImmediate(code, RTMOperandType::kInteger);
  code.EmitWord(0);
  code.EmitOpcode(opReturn);
  code.EmitByte(RTMReturnMode::kValue);
  return zamErrSuccess;
}

}  // namespace pimora
