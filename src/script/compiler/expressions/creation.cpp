// Making objects. An instance of a script class is made from its prototype and then has a
// constructor called on it; everything else takes its one initial value by assignment.
#include "script/compiler/compilation.h"
#include "script/compiler/expressions/expression_compiler.h"
#include "script/compiler/expressions/operand_types.h"
#include "script/compiler/instructions.h"
#include "script/compiler/messages.h"
#include "script/compiler/names/symbol_table.h"
#include "script/compiler/names/type_parser.h"
#include "script/object/values/hash.h"

namespace pimora {
namespace {

// Null unless the arguments settle it.
const RTMFunctionInfo* FindConstructor(const RTMClassInfo& class_info, RTMTypeList arguments) {
  // A constructor is looked up as a function that bears the class's own short name, among that
  // class's own functions. The list may also hold candidates when the lookup is not settled, so
  // front() is taken only after a true result; no match and several equal matches both come out as
  // null.
  RTMOverloadList found;
  const bool is_settled =
      class_info.FindOverloads(found, class_info.GetName(), arguments, {.own_class_only = true});
  return is_settled ? found.front() : nullptr;
}

}  // namespace

// A type's name as an operand makes an object, just as "new" does.
ZAMError ExpressionCompiler::CompileClassNameCall(RTMTypeDescriptor& result, RTMSourceStream& line,
                                                  const QualifiedName& name, bool& handled) {
  // The name is tried first from inside the current class, then exactly as written. A type nested
  // in the current class therefore hides an outer one of the same name.
  const SymbolTable& symbols = state_.Symbols();
  std::optional<std::u16string> type_name;
  // In a member function of A, the name B::C is first sought in scope A joined with B. A bare name
  // may reach protected types here, while one written with a scope gets public access only.
  if (const auto own_class = state_.Blocks().GetCurrentFunctionScope(); !own_class.empty()) {
    type_name = symbols.ResolveScopedName(JoinScope(own_class, name.Scope()), name.Last(),
                                          name.HasScope() ? kAccessPublic : kAccessProtected);
  }
  if (!type_name) type_name = symbols.ResolveScopedName(name.Scope(), name.Last(), kAccessPublic);

  // False together with success means that the name is no type. Nothing has been read from the
  // line or emitted by then, so the caller is free to try another meaning.
  handled = type_name.has_value();
  if (!handled) return zamErrSuccess;
  RETURN_IF_ERROR(state_.Types().ResolveTypeName(result, *type_name));
  return CompileObjectCreation(result, line);
}

// On success the new object is on top of the stack, whichever way it was initialised. Its type is
// not handed back, because the caller already holds it in `type`.
ZAMError ExpressionCompiler::CompileObjectCreation(const RTMTypeDescriptor& type,
                                                   RTMSourceStream& line) {
  if (type.IsVoid()) return compiler_errors::kMisusedVoid;
  RTMTypeDescriptor object;
  // Loading the prototype as a constant yields the new object. `object` receives its type and
  // serves below as the receiver of the constructor call.
  RETURN_IF_ERROR(EmitConstantLoad(object, *type.prototype));
  // A container with an element type is finished here. A "(" after it is not read and stays in the
  // line for the caller.
  if (!type.HasNoElementType()) return zamErrSuccess;

  RTMClassInfo* class_info = type.GetClassInfo();
  if (class_info && class_info->IsAbstract()) {
    return state_.Fail(class_info->GetFullName(), u" 抽象クラスを生成しようとしています。");
  }
  // Without parentheses a class gets its default constructor if it has one. The target is
  // kObjectOnTop because the object must outlive the call as the value of the expression.
  if (!line.AcceptChar(u"(")) {
    if (!class_info) return zamErrSuccess;
    return EmitDefaultConstruction(*class_info, ConstructionTarget::kObjectOnTop);
  }
  // A null class_info goes along too: CompileInitialValue then skips the search for a constructor
  // and simply assigns.
  if (!class_info || class_info->IsNative()) return CompileInitialValue(class_info, line);

  const RTMFunctionInfo* constructor = nullptr;
  RETURN_IF_ERROR(CompileMemberFunctionCall(constructor, line, *class_info, object,
                                            class_info->GetName(), Receiver::kNewObject));
  // `constructor` is null when the call was left to be resolved by name, and then no return type
  // is known. A declared result would lie above the new object, so it is freed to bring the object
  // back to the top.
  if (constructor && !constructor->GetReturnType().IsVoid()) {
    RETURN_IF_ERROR(state_.Warn(u"構築関数の返り値が定義されています。"));
    Code().EmitOpcode(opFree);
  }
  return zamErrSuccess;
}

// Reads from after "(" to after ")", and assigns to the new object on top of the stack.
ZAMError ExpressionCompiler::CompileInitialValue(const RTMClassInfo* native_class,
                                                 RTMSourceStream& line) {
  RTMTypeDescriptor value;
  RETURN_IF_ERROR(CompileEnclosed(value, line, u')'));
  // A void expression leaves nothing on the stack, and the store below needs a value above the
  // object.
  if (value.IsVoid()) return compiler_errors::kVoidRightSide;

  const RTMTypeDescriptor arguments[] = {AsArgument(value)};
  // The constructor found here is not called. It only shows that the class accepts a value of this
  // type; the store does the work.
  if (native_class && !FindConstructor(*native_class, arguments)) {
    return state_.Fail(native_class->GetFullName(), u" 型の適合する構築関数がみつかりません。");
  }
  EmitInstruction(Code(), opStore, kPlainAssignment);
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::EmitNewVariable(RTMStorage storage, std::u16string_view name,
                                             RTMObject& prototype) {
  // The instruction is followed by its operands in a fixed order: storage, declared type, name.
  EmitInstruction(Code(), opNew, storage);
  EmitDeclaredType(prototype);
  Code().EmitConstString(name);

  // Only a stack variable goes on to receive the contents of its prototype: an Array its element
  // type and elements, a Hash its element type.
  if (storage != RTMStorage::kStack) return zamErrSuccess;
  if (const auto* array = As<RTMArray>(&prototype)) return EmitArrayConstant(*array);
  if (const auto* hash = As<RTMHash>(&prototype)) return EmitHashConstant(*hash);
  return zamErrSuccess;
}

// Replaces the `source` on top of the stack by an object built from it.
ZAMError ExpressionCompiler::EmitConstructFromValue(RTMClassInfo& class_info,
                                                    const RTMTypeDescriptor& source) {
  const RTMTypeDescriptor arguments[] = {AsArgument(source)};
  // The search comes before any code is emitted, and its failure can name the source type in the
  // message.
  if (!FindConstructor(class_info, arguments)) {
    return state_.Fail(class_info.GetFullName(), u" クラスには ", source.FormatTypeName(),
                       u" に一致する構築関数が見つかりませんでした。");
  }

  // The stack goes from "source" to "source, object", and the swap makes it "object, source", the
  // order that the store and a constructor's operands need.
  RETURN_IF_ERROR(EmitNewInstance(class_info));
  EmitSwapWithTop(Code(), 1);
  if (!IsScriptClass(class_info)) {
    EmitInstruction(Code(), opStore, kPlainAssignment);
    return zamErrSuccess;
  }
  // Entry 1 is the object below the source. Loading it gives "object, source, object", and the
  // swap gives "object, object, source". The constructor consumes the upper two and leaves the
  // finished object.
  EmitLoadStackEntry(Code(), 1);
  EmitSwapWithTop(Code(), 1);
  return EmitConstructorCall(class_info, arguments);
}

ZAMError ExpressionCompiler::EmitNewInstance(const RTMClassInfo& class_info) {
  // A builtin class is made by loading its prototype, as in CompileObjectCreation. Any other class
  // is named by its index in the target, so it must be registered there before this runs.
  if (IsBuiltinClass(class_info)) {
    RTMTypeDescriptor type;
    RETURN_IF_ERROR(state_.Types().ResolveTypeName(type, class_info.GetFullName()));
    RTMTypeDescriptor loaded;
    return EmitConstantLoad(loaded, *type.prototype);
  }

  const int32_t class_index = state_.Target().FindClassIndex(class_info.GetFullName());
  if (class_index < 0) return u"内部エラー：構築するオブジェクトのクラス情報が見つかりません。";
  EmitLoadImmediate(Code(), RTMOperandType::kClassObject);
  Code().EmitClassIndex(static_cast<uint32_t>(class_index));
  return zamErrSuccess;
}

bool ExpressionCompiler::HasDefaultConstructor(const RTMClassInfo& class_info) {
  // Native and builtin classes answer false, so EmitDefaultConstruction emits nothing for them.
  return IsScriptClass(class_info) && FindConstructor(class_info, {});
}

ZAMError ExpressionCompiler::EmitDefaultConstruction(RTMClassInfo& class_info,
                                                     ConstructionTarget target) {
  // Having no default constructor is not an error: the object keeps the state its prototype gave
  // it. With kReferenceOnTop the caller must therefore not count on the reference having been
  // consumed, unless HasDefaultConstructor is true.
  if (!HasDefaultConstructor(class_info)) return zamErrSuccess;
  // The constructor call consumes what it is called on, so an object that must stay is loaded a
  // second time first.
  if (target == ConstructionTarget::kObjectOnTop) EmitLoadStackEntry(Code(), 0);
  return EmitConstructorCall(class_info, {});
}

ZAMError ExpressionCompiler::CompileVariableConstruction(RTMClassInfo& class_info,
                                                         RTMSourceStream& line) {
  // The second reference goes below the arguments and is consumed with them, which leaves the
  // variable on top.
  EmitLoadStackEntry(Code(), 0);
  ArgumentTypes arguments;
  // No prototype is passed because the constructor depends on the argument types. The values are
  // compiled as written and adapted once EmitConstructorCall has chosen.
  RETURN_IF_ERROR(CompileArguments(arguments, nullptr, line));
  return EmitConstructorCall(class_info, arguments);
}

// Consumes a reference to the object and the arguments above it.
ZAMError ExpressionCompiler::EmitConstructorCall(RTMClassInfo& class_info, RTMTypeList arguments) {
  const RTMFunctionInfo* constructor = FindConstructor(class_info, arguments);
  if (!constructor) {
    return state_.Fail(class_info.GetFullName(),
                       u" クラスに適合する構築関数が見つかりませんでした。");
  }
  // A native class has no call emitted for it. With no arguments, the reference is all there is to
  // remove from the stack.
  if (class_info.IsNative()) {
    if (!arguments.empty()) return u"Native なクラスの構築関数の引数が複数指定されています。";
    Code().EmitOpcode(opFree);
    return zamErrSuccess;
  }

  const RTMTypeDescriptor object = InstanceType(&class_info);
  RETURN_IF_ERROR(EmitMemberCallWithOperands({class_info, object, *constructor}, arguments));
  if (constructor->GetReturnType().IsVoid()) return zamErrSuccess;
  // The result would otherwise stay on top of whatever the caller expects to find there.
  Code().EmitOpcode(opFree);
  return state_.Warn(u"デフォルトの構築関数に返り値が定義されています。");
}

}  // namespace pimora
