// Reading calls, and choosing the function that they mean.
//
// The arguments decide the overload, and the overload decides the arguments' code. So a list is
// read twice: a preview, whose code is thrown away, and then for real. Calls inside a preview need
// only their result types and skip their second reading, or nested calls would cost 2^depth.
#include "script/compiler/compilation.h"
#include "script/compiler/expressions/expression_compiler.h"
#include "script/compiler/expressions/operand_types.h"
#include "script/compiler/instructions.h"
#include "script/compiler/names/symbol_table.h"

namespace pimora {
namespace {

ZAMError FailWithNoOverload(Compilation& state, std::u16string_view scope,
                            std::u16string_view name) {
  return state.Fail(u"適合する ", scope, u"::", name, u" 関数が見つかりません。");
}

RTMOverloadQuery QueryFor(const RTMTypeDescriptor& object) {
  return {.required_flags = object.IsConst() ? kFunctionConst : 0};
}

}  // namespace

// ---- Arguments

ZAMError ExpressionCompiler::CompileArguments(ArgumentTypes& types,
                                              const RTMPrototypeInfo* prototype,
                                              RTMSourceStream& line) {
  const RTMTypeList parameters = prototype ? prototype->GetArgumentTypes() : RTMTypeList();
  while (!line.AcceptChar(u")")) {
    const size_t index = types.size();
    const RTMTypeDescriptor* parameter = index < parameters.size() ? &parameters[index] : nullptr;
    if (prototype && !parameter && !prototype->HasFlag(kFunctionVariadic)) {
      return u"引数の数が多すぎます。";
    }

    RTMTypeDescriptor argument;
    if (!IsNextOneOf(line, u",")) {
      RETURN_IF_ERROR(CompileExpression(argument, line, 0, u",)"));
      if (argument.IsVoid()) return u"関数の引数として void データを渡しています。";
      if (parameter) RETURN_IF_ERROR(ConvertValue(*parameter, argument, Conversion::kBinding));
    } else if (prototype) {
      RETURN_IF_ERROR(EmitDefaultArgument(*prototype, index));
    } else {
      EmitLoadImmediate(Code(), RTMOperandType::kReference);
      argument = DynamicType(kTypeHasValue);
    }
    types.push_back(parameter ? RTMTypeDescriptor(*parameter) : AsArgument(argument));

    if (!line.AcceptChar(u",") && !IsNextOneOf(line, u")")) {
      return u"関数の引数が、, 記号で区切られていません。";
    }
  }

  for (size_t index = types.size(); index < parameters.size(); ++index) {
    RETURN_IF_ERROR(EmitDefaultArgument(*prototype, index));
    types.push_back(parameters[index]);
  }
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::EmitDefaultArgument(const RTMPrototypeInfo& prototype, size_t index) {
  constexpr ZAMError kNoDefault = u"デフォルト値の無い引数を省略しています。";
  if (index >= prototype.GetArgumentCount()) return kNoDefault;

  const RTMTypeDescriptor& parameter = prototype.GetArgumentTypes()[index];
  RTMObject* value = prototype.GetDefaultValue(index);
  if (!value && parameter.HasValue()) value = parameter.prototype.get();
  if (!value) return kNoDefault;

  RTMTypeDescriptor loaded;
  RETURN_IF_ERROR(EmitConstantLoad(loaded, *value));
  return ConvertValue(parameter, loaded, Conversion::kBinding);
}

// Leaves the read position where it was.
ZAMError ExpressionCompiler::PreviewArguments(ArgumentPreview& preview, RTMSourceStream& line) {
  std::unique_ptr<Compilation::ScratchCode> scratch;
  if (!state_.IsEmittingScratchCode()) scratch = std::make_unique<Compilation::ScratchCode>(state_);

  const int start = line.GetPosition();
  RETURN_IF_ERROR(CompileArguments(preview.types, nullptr, line));
  preview.end = line.GetPosition();
  line.SetPosition(start);
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::EmitArguments(size_t& count, const ArgumentPreview& preview,
                                           const RTMPrototypeInfo* prototype,
                                           RTMSourceStream& line) {
  if (state_.IsEmittingScratchCode()) {
    count = preview.types.size();
    line.SetPosition(preview.end);
    return zamErrSuccess;
  }
  ArgumentTypes types;
  RETURN_IF_ERROR(CompileArguments(types, prototype, line));
  count = types.size();
  return zamErrSuccess;
}

// ---- name(arguments)

// A function of `this`, else a static one of the written scope, else a global one.
ZAMError ExpressionCompiler::CompileFunctionCall(RTMTypeDescriptor& result, RTMSourceStream& line,
                                                 RTMStorage storage, const QualifiedName& name) {
  ArgumentPreview preview;
  RETURN_IF_ERROR(PreviewArguments(preview, line));

  if (storage == RTMStorage::kThis || storage == RTMStorage::kAutomatic) {
    bool handled = false;
    RETURN_IF_ERROR(CompileOwnMemberCall(result, line, storage, name, preview, handled));
    if (handled) return zamErrSuccess;
  }

  if (name.HasScope()) {
    const RTMClassInfo* class_info = state_.Target().FindClass(name.Scope());
    if (!class_info) return state_.Fail(name.Scope(), u" クラスが見つかりません。");
    RTMOverloadList found;
    if (!class_info->FindOverloads(found, name.Last(), preview.types,
                                   {.required_flags = kFunctionStatic})) {
      return FailWithNoOverload(state_, name.Scope(), name.Last());
    }
    return CompileDirectCall(result, line, *found.front(), preview);
  }

  const RTMPrototypeInfo* function = state_.Symbols().FindPrototype(name.Full());
  if (!function) return CompileCallByName(result, line, storage, name, preview);
  if (function->MatchArguments(preview.types) == RTMConversionLevel::kImpossible) {
    return state_.Fail(name.Full(), u" 関数の引数が適合しません。");
  }
  return CompileDirectCall(result, line, *function, preview);
}

ZAMError ExpressionCompiler::CompileOwnMemberCall(RTMTypeDescriptor& result, RTMSourceStream& line,
                                                  RTMStorage storage, const QualifiedName& name,
                                                  const ArgumentPreview& preview, bool& handled) {
  RTMTypeDescriptor self;
  const int32_t self_index = state_.Blocks().FindLocalVariable(u"this", &self);
  RTMClassInfo* own_class = ClassOf(self);
  if (!own_class) return zamErrSuccess;

  const RTMCastInfo* cast = name.HasScope() ? own_class->LookupCastInfo(name.Scope()) : nullptr;
  if (name.HasScope() && (!cast || !cast->class_info)) return zamErrSuccess;
  RTMClassInfo& class_info = cast ? *cast->class_info : *own_class;

  RTMOverloadList found;
  handled = class_info.FindOverloads(found, name.Last(), preview.types, QueryFor(self));
  if (!handled) {
    if (storage == RTMStorage::kAutomatic) return zamErrSuccess;
    return FailWithNoOverload(state_, class_info.GetFullName(), name.Last());
  }

  const RTMFunctionInfo& function = *found.front();
  if (function.GetAccess() == kAccessHidden) {
    return state_.Fail(class_info.GetFullName(), u"::", name.Last(),
                       u" 関数は private な関数です。");
  }
  if (function.HasFlag(kFunctionStatic)) return CompileDirectCall(result, line, function, preview);

  EmitLoadByIndex(Code(), RTMStorage::kStack, self_index);
  if (&class_info != own_class) {
    RETURN_IF_ERROR(EmitBaseCast(*cast, *own_class, self, kAccessPrivate));
    self = VariableType(InstanceType(&class_info).prototype, self.flags);
  }
  size_t count = 0;
  RETURN_IF_ERROR(EmitArguments(count, preview, &function, line));
  result = function.GetReturnType();
  return EmitMemberCall({class_info, self, function, kAccessPrivate, name.HasScope()}, count);
}

ZAMError ExpressionCompiler::CompileDirectCall(RTMTypeDescriptor& result, RTMSourceStream& line,
                                               const RTMPrototypeInfo& function,
                                               const ArgumentPreview& preview) {
  size_t count = 0;
  RETURN_IF_ERROR(EmitArguments(count, preview, &function, line));
  EmitFunctionCall(function, count);
  result = function.GetReturnType();
  return zamErrSuccess;
}

ZAMError ExpressionCompiler::CompileCallByName(RTMTypeDescriptor& result, RTMSourceStream& line,
                                               RTMStorage storage, const QualifiedName& name,
                                               const ArgumentPreview& preview) {
  if (IsStrict()) return state_.Fail(name.Last(), u" 関数は定義されていない関数です。");
  if (storage == RTMStorage::kStack || storage == RTMStorage::kData) {
    return u"関数の呼び出しが不正な記憶クラスを伴っています。";
  }

  const bool has_object = storage == RTMStorage::kThis;
  if (has_object) EmitLoad(Code(), RTMStorage::kThis, RTMSelector::kContainer);
  size_t count = 0;
  RETURN_IF_ERROR(EmitArguments(count, preview, nullptr, line));
  // The kinds of call share their codes with the storages.
  EmitCallByName(Code(), static_cast<RTMCallKind>(storage), count + (has_object ? 1 : 0),
                 name.Full());
  result = DynamicType();
  return zamErrSuccess;
}

// ---- object.name(arguments)

ZAMError ExpressionCompiler::CompileMemberFunctionCall(
    const RTMFunctionInfo*& chosen, RTMSourceStream& line, const RTMClassInfo& class_info,
    const RTMTypeDescriptor& object, std::u16string_view name, Receiver receiver) {
  ArgumentPreview preview;
  RETURN_IF_ERROR(PreviewArguments(preview, line));

  RTMOverloadList found;
  const bool is_settled = class_info.FindOverloads(found, name, preview.types, QueryFor(object));
  chosen = is_settled ? found.front() : nullptr;
  if (IsStrict() && found.size() != 1) {
    if (found.empty()) return FailWithNoOverload(state_, class_info.GetFullName(), name);
    if (!is_settled) return state_.Fail(u"複数の適合する ", name, u" 関数があります。");
    RETURN_IF_ERROR(state_.Warn(u"複数の適合する関数があります。"));
  }

  if (receiver == Receiver::kNewObject) EmitLoadStackEntry(Code(), 0);
  size_t count = 0;
  RETURN_IF_ERROR(EmitArguments(count, preview, chosen, line));
  if (chosen) return EmitMemberCall({class_info, object, *chosen, object.GetAccess()}, count);
  EmitCallByName(Code(), RTMCallKind::kMember, count + 1, name);
  return zamErrSuccess;
}

}  // namespace pimora
