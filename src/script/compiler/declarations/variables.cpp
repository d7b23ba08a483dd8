// The Variable statement. Where it stands decides what it declares: a global at the top level or
// with "static", a member in a Structure or Class, a local anywhere else.
//
// A global or a member is made from a prototype that already holds its initial value, so that value
// must be a constant. Only a local is initialised by code.
#include "script/compiler/compilation.h"
#include "script/compiler/declarations/declaration_compiler.h"
#include "script/compiler/expressions/expression_compiler.h"
#include "script/compiler/instructions.h"
#include "script/compiler/messages.h"
#include "script/compiler/names/symbol_table.h"
#include "script/compiler/names/type_parser.h"
#include "script/compiler/preprocessor/evaluator.h"

namespace pimora {
namespace {

constexpr ZAMError kVariablesWithoutComma = u"変数が , 記号で区切られていません。";

ValuePtr PrototypeOfVariable(const RTMTypeDescriptor& type, ValuePtr initial_value) {
  return initial_value ? std::move(initial_value) : DuplicateObject(type.prototype.get());
}

}  // namespace

ZAMError DeclarationCompiler::CompileVariable(RTMSourceStream& line) {
  const bool is_static = AcceptKeyword(line, u"static", state_.Options());
  RTMTypeDescriptor type;
  RETURN_IF_ERROR(state_.Types().ParseTypeDescriptor(type, line));
  if (type.IsVoid()) return u"void 変数を定義しようとしています。";

  const RTMClassInfo* class_info = type.HasNoElementType() ? type.GetClassInfo() : nullptr;
  if (class_info && class_info->IsAbstract()) return u"抽象クラスを生成しようとしています。";

  return ReadItems(line, kVariablesWithoutComma,
                   [&] { return CompileVariableItem(type, is_static, line); });
}

ZAMError DeclarationCompiler::CompileVariableItem(const RTMTypeDescriptor& type, bool is_static,
                                                  RTMSourceStream& line) {
  std::u16string_view name;
  RETURN_IF_ERROR(ReadUserName(name, line, kBadVariableName));
  Initializer initializer;
  if (IsInitializerSign(PeekToken(line))) RETURN_IF_ERROR(ReadInitializer(initializer, type, line));

  const RTMBlockState block = state_.Blocks().State();
  if (is_static || block == RTMBlockState::kNone) {
    if (is_static && block == RTMBlockState::kNone) {
      state_.Warn(u"グローバルな変数に static 修飾されています").Ignore();
    }
    const std::u16string full_name = Qualify(name);
    if (state_.Target().GetGlobals().prototypes.Names().Find(full_name) >= 0) {
      return state_.Fail(u"大域変数 '", full_name, u"' は既に定義されています。");
    }
    RETURN_IF_ERROR(
        DefineImageVariable(RTMStorage::kGlobal, full_name, type, std::move(initializer.constant)));
    return initializer.is_expression ? kVariablesWithoutComma : zamErrSuccess;
  }

  if (DeclaresMembers(block)) return DefineMember(name, type, std::move(initializer.constant));
  if (block == RTMBlockState::kData || block == RTMBlockState::kEnumerator) {
    return u"Variable 文が不正な制御ブロックの中で指定されました。";
  }
  if (block == RTMBlockState::kSwitch) return u"Switch ブロック内で変数を生成しようとしています";
  RETURN_IF_ERROR(DefineLocal(name, type, initializer.constant.get()));
  return InitializeLocal(type, initializer, line);
}

// ---- Initial values ----

// Tries the text as a constant first. Where code can run, it may be an expression instead.
ZAMError DeclarationCompiler::ReadInitializer(Initializer& initializer,
                                              const RTMTypeDescriptor& type,
                                              RTMSourceStream& line) {
  RETURN_IF_ERROR(state_.WarnAboutEqualSign(ReadToken(line).text,
                                            compiler_errors::kEqualSignBeforeInitialValue));

  const int start = line.GetPosition();
  ValuePtr value;
  const ZAMError error = state_.Evaluator().EvaluateConstantExpression(value, line, 0, u",");
  if (value && value->Type() == type.prototype->Type()) {
    return FitInitialValue(initializer, type, std::move(value));
  }

  const RTMBlockState block = state_.Blocks().State();
  if (block == RTMBlockState::kNone || DeclaresMembers(block)) {
    return value ? u"参照型変数に不正な初期値が指定されています。" : error;
  }
  if (value && value->Type() != type.GetTargetPrototype()->Type()) {
    return u"初期値が変数の型と一致しません。";
  }
  line.SetPosition(start);
  initializer.is_expression = true;
  return zamErrSuccess;
}

ZAMError DeclarationCompiler::FitInitialValue(Initializer& initializer,
                                              const RTMTypeDescriptor& type, ValuePtr value) {
  // The only constant Reference is null, which is what a new T& holds anyway.
  if (IsBoundReferencePrototype(type.prototype.get())) return zamErrSuccess;

  RTMTypeDescriptor source(kTypeHasValue, std::move(value));
  if (type.GetConversionLevel(source) != RTMConversionLevel::kExact) {
    RETURN_IF_ERROR(state_.WarnWithoutPosition(u"初期値が変数の型に適合しません。"));
  }
  initializer.constant = DuplicateObject(type.prototype.get());
  return initializer.constant->Move(state_.Context(), source.prototype);
}

RTMClassInfo* DeclarationCompiler::FindConstructedClass(const RTMTypeDescriptor& type) const {
  if (!type.HasNoElementType()) return nullptr;
  RTMClassInfo* class_info = state_.Symbols().GetTypeClassInfo(type);
  return class_info && ExpressionCompiler::HasDefaultConstructor(*class_info) ? class_info
                                                                              : nullptr;
}

// ---- Globals, data objects and members ----

ZAMError DeclarationCompiler::DefineImageVariable(RTMStorage storage, std::u16string_view name,
                                                  const RTMTypeDescriptor& type,
                                                  ValuePtr initial_value) {
  AddImageVariable(storage, name, PrototypeOfVariable(type, std::move(initial_value)));

  SymbolTable& symbols = state_.Symbols();
  if (RTMClassInfo* class_info = FindConstructedClass(type)) {
    RTMExecutionImage& code = state_.Code();
    const int32_t index = storage == RTMStorage::kData
                              ? symbols.FindDataTable(name, NextLoadOperand(code))
                              : symbols.FindGlobalVariable(name, NextLoadOperand(code));
    EmitLoadByIndex(code, storage, index);
    RETURN_IF_ERROR(state_.Expressions().EmitDefaultConstruction(
        *class_info, ConstructionTarget::kReferenceOnTop));
  }

  const RTMTypeDescriptor* declared = symbols.FindDeclaredType(name);
  if (!declared || declared->IsEqual(type)) return zamErrSuccess;
  return state_.Fail(u"大域変数 '", name, u"' の型が宣言と異なっています。");
}

void DeclarationCompiler::AddImageVariable(RTMStorage storage, std::u16string_view name,
                                           ValuePtr prototype) {
  const auto variables_of = [storage](RTMExecutionImage& image) -> RTMImageVariables& {
    return storage == RTMStorage::kData ? image.GetData() : image.GetGlobals();
  };
  variables_of(state_.Target()).prototypes.AddVariable(name, std::move(prototype));
  variables_of(state_.Unit()).unresolved_references.try_emplace(std::u16string(name));
}

ZAMError DeclarationCompiler::DefineMember(std::u16string_view name, const RTMTypeDescriptor& type,
                                           ValuePtr initial_value) {
  const EBlock& block = *state_.Blocks().Top();
  if (block.class_info->FindMemberIndex(name) >= 0) {
    return state_.Fail(name, u" は既に定義されているメンバ変数です。");
  }
  block.class_info->AddMemberVariable(
      name, {type.flags | block.access, PrototypeOfVariable(type, std::move(initial_value))});
  return zamErrSuccess;
}

// ---- Locals ----

ZAMError DeclarationCompiler::DefineLocal(std::u16string_view name, const RTMTypeDescriptor& type,
                                          RTMObject* initial_value) {
  EBlock& block = *state_.Blocks().Top();
  if (block.local_names.Find(name) >= 0) {
    return state_.Fail(u"局所変数 '", name, u"' は既に定義されています。");
  }
  if (!block.HasFrame()) EmitEnter(state_.Code());

  // The entry of a public label recreates numbers and texts from the values kept here.
  const bool keeps_value = initial_value && !As<RTMArray>(initial_value);
  RTMObject* prototype = keeps_value ? initial_value : type.prototype.get();
  block.AddLocal(name, {type.flags | kTypeHasValue, DuplicateObject(prototype)});

  if (block.goto_seen) return u"局所名前空間の中で Goto 文の後に局所変数が定義されています。";
  return state_.Expressions().EmitNewVariable(RTMStorage::kStack, name, *type.prototype);
}

// The new variable is on top of the stack, and is so again afterwards.
ZAMError DeclarationCompiler::InitializeLocal(const RTMTypeDescriptor& type,
                                              const Initializer& initializer,
                                              RTMSourceStream& line) {
  ExpressionCompiler& expressions = state_.Expressions();
  if (initializer.constant || initializer.is_expression) {
    RTMTypeDescriptor value;
    RETURN_IF_ERROR(initializer.constant
                        ? expressions.EmitConstantLoad(value, *initializer.constant)
                        : expressions.CompileExpression(value, line, 0, u","));
    if (value.IsVoid()) return u"void データを初期値をして指定しています。";
    RTMTypeDescriptor result;
    return expressions.EmitAssignment(result, type, value, std::nullopt,
                                      AssignmentKind::kInitialization);
  }

  if (type.HasNoElementType() && line.AcceptChar(u"(")) {
    RTMClassInfo* class_info = state_.Symbols().GetTypeClassInfo(type);
    if (!class_info) return u"クラス情報の無いオブジェクトの構築関数を呼び出そうとしています。";
    return expressions.CompileVariableConstruction(*class_info, line);
  }

  RTMClassInfo* class_info = FindConstructedClass(type);
  if (!class_info) return zamErrSuccess;
  return expressions.EmitDefaultConstruction(*class_info, ConstructionTarget::kObjectOnTop);
}

}  // namespace pimora
