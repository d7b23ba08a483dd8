// The four call instructions, tail calls and throws.
//
// A method can load a saved context, which ends its own object and its arguments. So after a call
// nothing is touched that was found before it.
#include "script/object/runtime/locks.h"
#include "script/vm/calls/modules.h"
#include "script/vm/image/execution_image.h"
#include "script/vm/interpreter/interpreter.h"
#include "script/vm/interpreter/locals.h"

namespace pimora {
namespace {

constexpr ZAMError kNoReceiver = u"メンバ関数の呼び出しに this オブジェクトが見つかりません。";

std::u16string_view ReceiverTypeName(RTMObject& receiver) {
  const RTMObject* value = FinalValue(&receiver);
  const std::u16string_view name = (value ? *value : receiver).GetTypeName();
  return name.empty() ? u"<unknow>" : name;
}

}  // namespace

ZAMError Interpreter::PopArguments(uint32_t count) {
  constexpr ZAMError kMissingArgument = u"関数呼出し命令で引数が取得できませんでした。";
  ValueList& arguments = context_.PendingArguments();
  arguments.Clear();
  if (count > stack_.Elements().size()) return kMissingArgument;

  arguments.Resize(count);
  for (size_t position = count; position-- > 0;) {
    if (!arguments.Set(position, stack_.PopObject())) return kMissingArgument;
  }
  return zamErrSuccess;
}

// ---- opCall.

ZAMError Interpreter::Call() {
  const auto kind = code_.Read<RTMCallKind>();
  const auto count = code_.Read<uint32_t>();
  const InternedName name = ReadNameOperand();
  RETURN_IF_ERROR(code_.Result());
  RETURN_IF_ERROR(PopArguments(count));

  const RTMReturnMode mode = code_.PeekReturnMode();
  if (mode == RTMReturnMode::kThrow) return Throw();
  if (mode == RTMReturnMode::kTailCall && !ReturnEndsNestedRun()) return TailCall(kind, name);
  return CallByName(kind, name.View());
}

ZAMError Interpreter::Throw() {
  if (context_.ThrowException().Succeeded()) return zamErrSuccess;
  // Only an interrupted run can catch. The values wait until the failure has reached it.
  if (const size_t frame_count = context_.FindTryFrame(0)) {
    CopyThrownLocals(context_, stack_.FrameAt(frame_count - 1));
    context_.escaping_exception_.emplace(std::move(context_.PendingArguments()));
  }
  return kUnhandledException;
}

// The callee could not end such a run in this function's place, so the call is an ordinary one.
bool Interpreter::ReturnEndsNestedRun() const {
  const size_t floor = context_.FrameFloor();
  return floor > 0 && stack_.FrameCount() - stack_.SearchRange() <= floor;
}

ZAMError Interpreter::TailCall(RTMCallKind kind, InternedName name) {
  ValueList& arguments = context_.PendingArguments();
  for (size_t position = 0; position < arguments.size(); ++position) {
    ValuePtr argument = arguments.Take(position);
    RETURN_IF_ERROR(CopyIfLocal(context_, argument));
    arguments.Set(position, std::move(argument));
  }
  CopyDoomedArguments(context_, stack_.SearchBase());

  UnwindToCallBoundary();
  ValuePtr return_address = stack_.PopObject();
  if (!return_address) {
    context_.SetResult(context_.NewInteger());
    context_.FinishRun();
    return zamErrSuccess;
  }
  RETURN_IF_ERROR(ResumeCaller(std::move(return_address)));
  // The function that made the call has been left, so the call cannot be undone: a wait that a
  // pause ends gives its answer.
  repeatable_ = false;
  return CallByName(kind, name.View());
}

ZAMError Interpreter::CallMethodByName(uint32_t argument_count, InternedName name,
                                       MethodCache& cache) {
  RETURN_IF_ERROR(PopArguments(argument_count));
  return CallByName(RTMCallKind::kMember, name.View(), &cache);
}

ZAMError Interpreter::CallByName(RTMCallKind kind, std::u16string_view name, MethodCache* cache) {
  ValueList& arguments = context_.PendingArguments();
  int32_t index = 0;

  if (kind == RTMCallKind::kMember) {
    RTMObject* receiver = arguments.At(0);
    if (!receiver) {
      return context_.ComposeError(
          JoinTexts({u"メンバ関数 ", name, u" の呼び出しで、this オブジェクトが不正です。"}));
    }
    const ZAMError found =
        cache ? RTMReference::FindMemberFunctionOf(*receiver, context_, index, name, *cache)
              : receiver->FindMemberFunction(context_, index, name);
    if (found.Failed()) {
      return context_.ComposeError(
          JoinTexts({ReceiverTypeName(*receiver), u"::", name, u" 関数が見つかりません。"}));
    }
    return CallMethod(*receiver, index, name);
  }

  if (kind == RTMCallKind::kAutomatic) {
    RTMObject* self = stack_.FindThis();
    if (self && self->FindMemberFunction(context_, index, name).Succeeded()) {
      arguments.Insert(0, context_.NewReference(self));
      return CallMethod(*self, index, name, true);
    }
  }
  return CallFunction(name);
}

// A built-in function may ask for its call to be made again, as a host method may.
ZAMError Interpreter::CallFunction(std::u16string_view name) {
  const size_t height = stack_.Elements().size();
  context_.repeat_call_ = false;
  const ZAMError error = context_.CallFunctionByName(name);
  if (!std::exchange(context_.repeat_call_, false)) return error;
  if (error.Succeeded() && repeatable_) {
    UndoCallToRepeat(height, false);
  } else {
    context_.ForgetRepeatRequest();
    context_.DropPendingArguments();
  }
  return error;
}

ZAMError Interpreter::CallMethod(RTMObject& object, int32_t index, std::u16string_view name,
                                 bool added_receiver) {
  const std::u16string_view type_name = ReceiverTypeName(object);
  const uint32_t next_instruction = context_.program_counter_;
  const size_t height = stack_.Elements().size();

  context_.repeat_call_ = false;
  const ZAMError error = object.CallMemberFunction(context_, index, context_.PendingArguments());
  if (error == kUnhandledException && context_.escaping_exception_) return error;
  if (error.Failed()) {
    return context_.ComposeError(
        JoinTexts({type_name, u"::", name, u" の呼び出し\n", error.Text()}));
  }
  if (std::exchange(context_.repeat_call_, false)) {
    if (!repeatable_) {
      context_.ForgetRepeatRequest();
    } else {
      UndoCallToRepeat(height, added_receiver);
      return zamErrSuccess;
    }
  }
  // A script method has only been started, and its opEnter is still to take the arguments.
  if (context_.program_counter_ == next_instruction) context_.DropPendingArguments();
  return zamErrSuccess;
}

// ---- opExCall.

ZAMError Interpreter::ExtendedCall() {
  const auto count = code_.Read<uint32_t>();
  const bool is_supported = code_.Read<uint8_t>() == 0;
  const auto target = code_.Read<RTMCallTarget>();
  const uint32_t address = target == RTMCallTarget::kAddress ? code_.Read<uint32_t>() : 0;
  const InternedName name = target == RTMCallTarget::kName ? ReadNameOperand() : InternedName();
  RETURN_IF_ERROR(code_.Result());
  RETURN_IF_ERROR(PopArguments(count));

  if (!is_supported) return u"未サポートの Call 命令です。";
  if (target == RTMCallTarget::kAddress) return context_.EnterFunction(address);
  if (target == RTMCallTarget::kName) return CallFunction(name.View());
  return u"サポートされない呼び出し関数型です。";
}

// ---- opCallMember and opCallNativeMember. Both leave the arguments pending.

ZAMError Interpreter::BeginMemberCall(MemberCallOperands& operands) {
  const auto count = code_.Read<uint32_t>();
  operands.class_index = code_.Read<uint32_t>();
  operands.function_index = code_.Read<uint32_t>();
  RETURN_IF_ERROR(code_.Result());
  RETURN_IF_ERROR(PopArguments(count));
  return count > 0 ? zamErrSuccess : kNoReceiver;
}

ZAMError Interpreter::CallMember() {
  MemberCallOperands operands;
  RETURN_IF_ERROR(BeginMemberCall(operands));
  RTMObject* const given = context_.PendingArguments()[0];
  const auto* given_reference = As<RTMReference>(given);
  const ObjectWindow given_window = given_reference ? given_reference->Window() : ObjectWindow();
  const size_t height = stack_.Elements().size();
  RTMFunctionEntry entry;
  ValuePtr former_receiver;
  {
    // From finding the receiver through the References of the argument until a Reference of the
    // call's own refers to it: another thread that rebinds one of them meanwhile would let it go.
    const ReferenceLock lock;
    RETURN_IF_ERROR(
        given->GetFunctionEntry(context_, entry, static_cast<int32_t>(operands.function_index)));
    former_receiver = AimReceiverAt(entry);
  }
  ZAMError error;
  switch (entry.kind) {
    case FunctionKind::kScript:
      error = context_.EnterFunction(static_cast<uint32_t>(entry.target));
      break;
    case FunctionKind::kIndexed:
    case FunctionKind::kNative:
      context_.repeat_call_ = false;
      error = CallNativeEntry(entry, entry.object);
      if (error.Succeeded() && std::exchange(context_.repeat_call_, false)) {
        // The receiver goes back as it was given. One that was the object itself stays wrapped in
        // the Reference that now owns it, which stands for it in every use.
        ValueList& arguments = context_.PendingArguments();
        if (former_receiver) {
          context_.ReleaseValue(arguments.Take(0));
          arguments.Set(0, std::move(former_receiver));
        } else if (given_reference && arguments[0] == given) {
          static_cast<RTMReference*>(arguments[0])->SetWindow(given_window);
        }
        UndoCallToRepeat(height, false);
      }
      break;
    case FunctionKind::kNaked:
      error = entry.target == 0 ? kBadNativeCall
                                : context_.CallExternalAPI(reinterpret_cast<void*>(entry.target));
      break;
  }
  context_.ReleaseValue(std::move(former_receiver));
  return error;
}

// Makes the first argument a Reference to the part of the object that the function expects. If that
// replaces the argument, the old one is returned: it may own the object, and must outlast the call.
ValuePtr Interpreter::AimReceiverAt(const RTMFunctionEntry& entry) {
  ValueList& arguments = context_.PendingArguments();
  auto* receiver = As<RTMReference>(arguments[0]);
  if (receiver && receiver->Referent() == entry.object) {
    receiver->SetWindow(entry.window);
    return nullptr;
  }

  ValuePtr former = arguments.Take(0);
  std::unique_ptr<RTMReference> reference = former.get() == entry.object
                                                ? WrapInReference(std::exchange(former, nullptr))
                                                : context_.NewReference(entry.object);
  reference->SetWindow(entry.window);
  arguments.Set(0, std::move(reference));
  return former;
}

ZAMError Interpreter::CallNativeMember() {
  MemberCallOperands operands;
  RETURN_IF_ERROR(BeginMemberCall(operands));
  RTMObject* object = FinalValue(context_.PendingArguments()[0]);
  RTMClassInfo* declared = ClassAt(operands.class_index);

  // An instance of a script class holds its native base's object in a member slot.
  const RTMClassInfo* own_class = object ? object->GetClassInfo() : nullptr;
  if (own_class && !own_class->IsNative() && declared && declared->IsNative()) {
    object = object->CastByTypeName(declared->GetFullName());
  }
  if (!object) return kNoReceiver;
  if (!object->GetClassInfo()) RETURN_IF_ERROR(AttachClass(*object, declared));

  const RTMFunctionInfo* function = object->GetClassInfo()->GetFunction(operands.function_index);
  if (!function) return u"関数情報が見つかりませんでした。";
  const size_t height = stack_.Elements().size();
  context_.repeat_call_ = false;
  RETURN_IF_ERROR(CallNativeEntry(function->entry, object));
  if (std::exchange(context_.repeat_call_, false)) UndoCallToRepeat(height, false);
  return zamErrSuccess;
}

// Undone at once, the call leaves the loop at the end of an instruction, as a pause requires.
void Interpreter::UndoCallToRepeat(size_t height, bool added_receiver) {
  while (stack_.Elements().size() > height) context_.ReleaseValue(stack_.PopObject());
  ValueList& arguments = context_.PendingArguments();
  for (size_t position = added_receiver ? 1 : 0; position < arguments.size(); ++position) {
    stack_.PushObject(arguments.Take(position));
  }
  arguments.Clear();
  context_.program_counter_ = instruction_address_;
}

ZAMError Interpreter::AttachClass(RTMObject& object, RTMClassInfo* declared) {
  if (!declared) return u"メンバ関数の呼び出しにクラス情報が見つかりません。";
  RTMClassInfo* actual = declared;
  if (object.GetTypeName() != declared->GetFullName()) {
    actual = context_.image_->FindClass(object.GetTypeName());
    if (!actual) return u"メンバ関数の呼び出しに派生クラス情報が見つかりません。";
    if (!actual->FindCastInfo(declared->GetFullName())) {
      return u"メンバ関数の呼び出しでオブジェクトが派生クラスではありません。";
    }
  }
  object.SetClassInfo(actual);
  return zamErrSuccess;
}

// A native target that came from a file has been read as 0.
ZAMError Interpreter::CallNativeEntry(const RTMFunctionEntry& entry, RTMObject* object) {
  if (!object) return kNoReceiver;
  ValueList& arguments = context_.PendingArguments();
  if (entry.kind == FunctionKind::kIndexed) {
    return object->CallMemberFunction(context_, static_cast<int32_t>(entry.target), arguments);
  }
  if (entry.kind != FunctionKind::kNative || entry.target == 0) return kBadNativeCall;
  auto* handler = reinterpret_cast<NativeMemberHandler*>(entry.target);
  return ZAMError::FromWord(handler(object, &context_, entry.target, &arguments));
}

}  // namespace pimora
