// What an expression can start with: brackets, prefix operators, casts and names.
#include "script/compiler/compilation.h"
#include "script/compiler/expressions/expression_compiler.h"
#include "script/compiler/expressions/operand_types.h"
#include "script/compiler/instructions.h"
#include "script/compiler/messages.h"
#include "script/compiler/names/symbol_table.h"
#include "script/compiler/names/type_parser.h"

namespace pimora {
namespace {

constexpr std::u16string_view kStaticCast = u"static_cast";
constexpr std::u16string_view kDynamicCast = u"dynamic_cast";
constexpr ZAMError kNoParent = u"parent が見つかりません。";

// `this` and `parent` reach every member of their class.
uint32_t WithPrivateAccess(uint32_t flags) { return (flags & kTypeConst) | kAccessPrivate; }

}  // namespace

// Tells the kinds of operand apart by their first character, and leaves whatever starts with none
// of these to CompileName. On success the code emitted so far leaves the operand on the stack, and
// `result` describes it.
ZAMError ExpressionCompiler::CompilePrimary(RTMTypeDescriptor& result, RTMSourceStream& line,
                                            std::u16string_view terminators) {
  // Has to come before the names, since in C style a sign belongs to the literal: `-5` is a number
  // here, while `-x` is no number, leaves the read position alone and reaches CompileName as a
  // prefix operator.
  if (const std::optional<NumberForm> form = ScanNumberLiteral(line, state_.Options())) {
    return CompileNumber(result, line, *form);
  }
  if (IsNextOneOf(line, u"\"'")) return CompileString(result, line);
  if (line.AcceptChar(u"(")) return CompileEnclosed(result, line, u')');
  if (line.AcceptChar(u"{")) return CompileArrayConstructor(result, line);
  if (!line.AcceptChar(u"[")) return CompileName(result, line, terminators);

  // A `[` with no operand before it indexes the automatic container. That container is loaded
  // before the index is compiled, so it lies below the index on the stack when opElementIndirect
  // runs. What the element holds is unknown until then, hence the dynamic type.
  EmitLoad(Code(), RTMStorage::kAutomatic, RTMSelector::kContainer);
  RETURN_IF_ERROR(CompileExpression(result, line, 0, u"]"));
  if (result.IsVoid()) return u"void データでの間接参照です。";
  if (!line.AcceptChar(u"]")) return compiler_errors::kUnclosedIndex;
  Code().EmitOpcode(opElementIndirect);
  result = DynamicType();
  return zamErrSuccess;
}

// Emits code that starts with an empty array and adds the elements one at a time, so that no more
// than the array and one element wait on the stack between steps. The type of the array is worked
// out alongside, from the operands.
ZAMError ExpressionCompiler::CompileArrayConstructor(RTMTypeDescriptor& result,
                                                     RTMSourceStream& line) {
  EmitLoadImmediate(Code(), RTMOperandType::kArray);
  RTMTypeDescriptor first;
  bool is_uniform = true;
  // For `{}` the first AcceptChar already returns the brace and the body never runs. Otherwise it
  // returns 0, and the separator after each element decides: a comma goes on, a brace ends the
  // loop, and anything else is an error.
  for (char16_t separator = line.AcceptChar(u"}"); separator != u'}';) {
    RTMTypeDescriptor element;
    RETURN_IF_ERROR(CompileExpression(element, line, 0, u",}"));
    if (element.IsVoid()) return compiler_errors::kMisusedVoid;
    EmitInstruction(Code(), opOperate, BinaryOperator::kAdd);

    // A void `first` means that no element has been seen yet. This works because void elements
    // were refused above. It is stored dereferenced, so that a variable of type T and a temporary
    // T count as the same element type.
    if (first.IsVoid()) first.AssignDereferenced(element);
    is_uniform = is_uniform && GetComparableFlags(element) == GetComparableFlags(first) &&
                 IsSameType(element.GetTargetPrototype(), first.prototype.get());

    separator = line.AcceptChar(u",}");
    if (separator == 0) return compiler_errors::kUnclosedBrace;
  }

  auto array = std::make_unique<RTMArray>();
  // Elements of mixed types, as in `{1, "a"}`, leave the array without an element prototype, and
  // so untyped.
  if (is_uniform) array->SetElementPrototype(std::move(first.prototype));
  result = {kTypeHasValue, std::move(array)};
  return zamErrSuccess;
}

// The order of the tests decides what a word means when several meanings fit: macro, prefix
// operator, cast, class name, storage word, `parent`, and last a function or variable. The name
// has been read by then, so each branch continues behind it.
ZAMError ExpressionCompiler::CompileName(RTMTypeDescriptor& result, RTMSourceStream& line,
                                         std::u16string_view terminators) {
  const QualifiedName name = ReadQualifiedName(line);
  // Tells a name that was not theirs from one that they compiled, as the two helpers return
  // success in both cases.
  bool handled = false;
  RETURN_IF_ERROR(CompileMacroOperand(result, line, name.Full(), handled));
  if (handled) return zamErrSuccess;

  if (const auto prefix = FindOperator(name.Full(), OperatorPosition::kPrefix)) {
    return CompilePrefix(result, line, *prefix, terminators);
  }
  if (name.Full() == kStaticCast || name.Full() == kDynamicCast) {
    return CompileCast(result, line, name.Full());
  }

  RETURN_IF_ERROR(CompileClassNameCall(result, line, name, handled));
  if (handled) return zamErrSuccess;

  if (const std::optional<RTMStorage> storage = FindStorageClass(name.Last())) {
    return CompileStorageWord(result, line, *storage);
  }
  if (name.Last() == u"parent") return CompileParent(result);
  return CompileCallOrVariable(result, line, RTMStorage::kAutomatic, name);
}

ZAMError ExpressionCompiler::CompilePrefix(RTMTypeDescriptor& result, RTMSourceStream& line,
                                           const RTMOperatorToken& prefix,
                                           std::u16string_view terminators) {
  // `new` is followed by a type and not by an expression, so it leaves before an operand is
  // compiled. The parsed type is handed on in `result`.
  if (prefix.kind == RTMOperatorKind::kNew) {
    RETURN_IF_ERROR(state_.Types().ParseTypeDescriptor(result, line));
    return CompileObjectCreation(result, line);
  }

  // The operand comes first, since the operator works on what is on the stack. With prefix level
  // 14, `-a * b` negates a alone because `*` has 13, while `-a.b` negates the member because `.`
  // has 15.
  RETURN_IF_ERROR(CompileExpression(result, line, GetPrefixBindingLevel(prefix), terminators));
  if (prefix.kind == RTMOperatorKind::kUnary) return EmitUnaryOperator(result, prefix.unary);
  if (prefix.kind == RTMOperatorKind::kSpecial) return EmitSpecialOperator(result, prefix.special);
  return u"単項演算子で内部エラーが発生しました。";
}

// `result` holds the target type from the start, and the operand gets a descriptor of its own. A
// static_cast is settled by ConvertValue from the two types, whereas a dynamic_cast puts the name
// of its target into the code for the cast at run time.
ZAMError ExpressionCompiler::CompileCast(RTMTypeDescriptor& result, RTMSourceStream& line,
                                         std::u16string_view word) {
  const bool is_dynamic = word == kDynamicCast;
  if (!line.AcceptChar(u"<")) return state_.Fail(word, u" に '<' 記号が見つかりません。");
  RETURN_IF_ERROR(is_dynamic ? state_.Types().ResolveTypeName(result, ReadToken(line).text)
                             : state_.Types().ParseTypeDescriptor(result, line));
  if (!line.AcceptChar(u">")) return state_.Fail(word, u" に閉じ '>' 記号が見つかりません。");
  if (!line.AcceptChar(u"(")) return state_.Fail(word, u" に '(' 記号が見つかりません。");

  RTMTypeDescriptor operand;
  RETURN_IF_ERROR(CompileEnclosed(operand, line, u')'));
  if (!is_dynamic) return ConvertValue(result, operand, Conversion::kExplicit);

  if (operand.IsVoid()) return compiler_errors::kConversionFromVoid;
  EmitInstruction(Code(), opExOperate2, RTMSpecialOperation::kCast);
  // Belongs to the instruction just emitted, so nothing may come between them. The name must also
  // be formatted before the next line turns `result` into a reference.
  Code().EmitConstString(result.FormatTypeName());
  result.AssignReferenceTo(result);
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::CompileStorageWord(RTMTypeDescriptor& result, RTMSourceStream& line,
                                                RTMStorage storage) {
  RTMTypeDescriptor self;
  if (storage == RTMStorage::kThis && state_.Blocks().FindLocalVariable(u"this", &self) < 0) {
    return compiler_errors::kNoThis;
  }
  // With a dot the name is looked for in this storage alone, and without one the container itself
  // becomes the operand.
  if (line.AcceptChar(u".")) {
    return CompileCallOrVariable(result, line, storage, QualifiedName(ReadToken(line).text));
  }

  EmitLoad(Code(), storage, RTMSelector::kContainer);
  if (storage == RTMStorage::kThis) {
    // Keeps the type declared for `this`. A const `this` stays const, though its access rises to
    // private.
    result = {WithPrivateAccess(self.flags), std::move(self.prototype)};
  } else {
    result = DynamicType();
  }
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::CompileParent(RTMTypeDescriptor& result) {
  RTMTypeDescriptor self;
  if (state_.Blocks().FindLocalVariable(u"this", &self) < 0) return kNoParent;
  const RTMClassInfo* class_info = ClassOf(self);
  // With no class known for `this`, `parent` is loaded as a member by name at run time.
  if (!class_info) {
    EmitLoadByName(Code(), RTMStorage::kThis, u"parent");
    result = DynamicType();
    return zamErrSuccess;
  }

  const std::span<const RTMBaseClass> bases = class_info->GetBaseClasses();
  // With several bases `parent` would be ambiguous. With exactly one, the lookup of the cast below
  // settles everything at compile time.
  if (bases.size() > 1) return u"複数派生のクラスで parent は使用できません。";
  if (bases.empty() || !bases[0].class_info) return kNoParent;
  RTMClassInfo* base = bases[0].class_info;
  const RTMCastInfo* cast = class_info->LookupCastInfo(base->GetFullName());
  if (!cast) return u"親クラスへのキャスト情報が見つかりません";

  // `this` itself is loaded, and EmitBaseCast then makes the base out of it. The result type is
  // set in between and passes on the constness of `this`.
  EmitLoad(Code(), RTMStorage::kThis, RTMSelector::kContainer);
  result = VariableType(InstanceType(base).prototype, WithPrivateAccess(self.flags));
  return EmitBaseCast(*cast, *class_info, self, kAccessPublic);
}

ZAMError ExpressionCompiler::CompileCallOrVariable(RTMTypeDescriptor& result, RTMSourceStream& line,
                                                   RTMStorage storage, const QualifiedName& name) {
  if (line.AcceptChar(u"(")) return CompileFunctionCall(result, line, storage, name);
  return EmitVariableLoad(result, storage, name.Full());
}

// Without a storage word the nearest meaning wins: local, member, global, data, external.
ZAMError ExpressionCompiler::EmitVariableLoad(RTMTypeDescriptor& result, RTMStorage storage,
                                              std::u16string_view name) {
  // A void `result` means that nothing was found yet, so the first hit closes all later places. An
  // untyped variable counts as a hit too, because VariableType makes it a dynamic reference and
  // not void. An explicit storage word opens its own place alone.
  const auto looks_in = [&](RTMStorage place) {
    return result.IsVoid() && (storage == place || storage == RTMStorage::kAutomatic);
  };

  if (looks_in(RTMStorage::kStack)) EmitLocalLoad(result, storage, name);
  if (looks_in(RTMStorage::kThis)) RETURN_IF_ERROR(EmitOwnMemberLoad(result, storage, name));
  if (looks_in(RTMStorage::kGlobal)) EmitTableLoad(result, RTMStorage::kGlobal, name);
  if (looks_in(RTMStorage::kData)) EmitTableLoad(result, RTMStorage::kData, name);
  // True for names without a storage word only, so `global.x` does not fall back on external
  // names.
  if (looks_in(RTMStorage::kAutomatic) && state_.Symbols().IsExternalName(name)) {
    EmitLoadByName(Code(), RTMStorage::kGlobal, name);
    result = DynamicType();
  }

  if (!result.IsVoid()) return zamErrSuccess;
  return state_.Fail(u"定義されていない変数名 '", name, u"' が指定されています。");
}

void ExpressionCompiler::EmitLocalLoad(RTMTypeDescriptor& result, RTMStorage storage,
                                       std::u16string_view name) {
  RTMTypeDescriptor declared;
  const int32_t index = state_.Blocks().FindLocalVariable(name, &declared);
  // Leaving `result` void is how a miss is reported, and EmitVariableLoad then tries the next
  // place.
  if (index < 0) return;

  // A throw may come before some locals of the Try block exist, which shifts all later indexes.
  if (storage == RTMStorage::kAutomatic && state_.Blocks().FindBlock(RTMBlockState::kCatch)) {
    EmitLoadByName(Code(), RTMStorage::kStack, name);
  } else {
    EmitLoadByIndex(Code(), RTMStorage::kStack, index);
  }
  result = VariableType(std::move(declared.prototype), declared.flags | kOperandIsLocal);
}

// Success with `result` still void means that there is no such member and the search may go on.
// After an explicit `this.` a missing member is an error instead.
ZAMError ExpressionCompiler::EmitOwnMemberLoad(RTMTypeDescriptor& result, RTMStorage storage,
                                               std::u16string_view name) {
  const bool is_explicit = storage == RTMStorage::kThis;
  RTMTypeDescriptor self;
  if (state_.Blocks().FindLocalVariable(u"this", &self) < 0) return zamErrSuccess;

  const RTMClassInfo* class_info = ClassOf(self);
  // The members are unknown here, so any name might be one. The load by name sets `result`, which
  // means that a plain name is no longer looked for among globals, data and external names; hence
  // the warning.
  if (!class_info) {
    EmitLoadByName(Code(), RTMStorage::kThis, name);
    result = DynamicType();
    if (is_explicit) return zamErrSuccess;
    return state_.Warn(JoinTexts(u"定義されていない変数名 '", name,
                                 u"' が指定されていますが、動的に名前を解決します。"
                                 u"this オブジェクトのメンバであれば明示してください。"));
  }

  const int32_t slot = class_info->FindMemberIndex(name);
  if (slot < 0) {
    if (!is_explicit) return zamErrSuccess;
    return state_.Fail(class_info->GetFullName(), u" クラスに ", name,
                       u" メンバ変数が見つかりません。");
  }
  const RTMTypeDescriptor& member = class_info->GetMembers()[static_cast<size_t>(slot)];
  // A hidden member ends the search with an error, and a global of the same name is not tried.
  if (member.GetAccess() == kAccessHidden) return u"private なメンバへアクセスできません。";

  EmitLoadByIndex(Code(), RTMStorage::kThis, slot);
  // The prototype is duplicated because the class keeps its own. Through a const `this` the member
  // becomes const as well.
  result = VariableType(DuplicateObject(member.prototype.get()),
                        member.flags | (self.flags & kTypeConst));
  return zamErrSuccess;
}

void ExpressionCompiler::EmitTableLoad(RTMTypeDescriptor& result, RTMStorage table,
                                       std::u16string_view name) {
  SymbolTable& symbols = state_.Symbols();
  // Describes the load that is emitted next, so no other code may be emitted between here and
  // EmitLoadByIndex.
  const uint32_t operand = NextLoadOperand(Code());
  RTMTypeDescriptor declared;
  const int32_t index = table == RTMStorage::kGlobal
                            ? symbols.FindGlobalVariable(name, operand, &declared)
                            : symbols.FindDataTable(name, operand, &declared);
  if (index < 0) return;

  EmitLoadByIndex(Code(), table, index);
  result = VariableType(std::move(declared.prototype), declared.flags);
}

}  // namespace pimora
