// Entering and leaving frames, binding parameters, and returning.
#include "script/object/runtime/locks.h"
#include "script/vm/interpreter/interpreter.h"
#include "script/vm/interpreter/locals.h"

namespace pimora {
namespace {

constexpr ZAMError kNoReturnValue = u"関数の返り値を取得できませんでした。";

// False unless both are Integers, both Reals or both Strings.
bool CopyScalar(RTMObject& parameter, const RTMObject* value) {
  // The exact type match keeps an Integer from being converted to a Real here, and it makes the
  // unchecked casts of the value below sound. A null value stops here too.
  if (!value || value->Type() != parameter.Type()) return false;
  if (auto* integer = As<RTMInteger>(&parameter)) {
    integer->SetValue(As<RTMInteger>(value)->Value());
  } else if (auto* real = As<RTMReal>(&parameter)) {
    real->SetValue(As<RTMReal>(value)->Value());
  } else if (auto* string = As<RTMString>(&parameter)) {
    string->SetText(As<RTMString>(value)->View());
  } else {
    return false;
  }
  return true;
}

}  // namespace

// ---- opEnter and opLeave.

ZAMError Interpreter::Enter() {
  const InternedName name = ReadNameOperand();
  const auto count = code_.Read<int32_t>();
  RETURN_IF_ERROR(code_.Result());
  if (count < kTryFrame) return kBadInstruction;

  // The frame goes on before binding because ArmTryFrame marks the top frame and BindParameters
  // adds variables to it and names it in its error.
  stack_.PushNamespace(name);
  RETURN_IF_ERROR(count == kTryFrame ? ArmTryFrame() : BindParameters(count));
  // Arguments beyond the declared parameters are discarded: with three pending and two parameters,
  // binding removes two and this clears the third. An unnamed frame leaves the pending values
  // alone.
  if (!name.View().empty()) context_.PendingArguments().Clear();
  return zamErrSuccess;
}

ZAMError Interpreter::ArmTryFrame() {
  if (code_.Read<uint8_t>() != 0)
    return u"定義されていない拡張名前空間命令を実行しようとしました。";
  // The target is read and checked before the frame is touched, so a failed read leaves the frame
  // without a catch address.
  const uint32_t catch_address = code_.ReadTarget();
  RETURN_IF_ERROR(code_.Result());

  stack_.TopFrame().catch_address = catch_address;
  stack_.TopFrame().flags |= RTMNamespaceFrame::kCatches;
  return zamErrSuccess;
}

ZAMError Interpreter::BindParameters(int32_t count) {
  for (int32_t position = 0; position < count; ++position) {
    const TypeOperand type = ReadTypeOperand(code_.Read<RTMOperandType>());
    const InternedName name = ReadNameOperand();
    // One check covers the type, the name and any class index, and it comes before any of them is
    // used to create an object.
    RETURN_IF_ERROR(code_.Result());

    ValuePtr parameter;
    if (type.type == RTMOperandType::kClassObject) {
      RTMClassInfo* class_info = ClassAt(type.class_index);
      if (!class_info) return kBadClassOperand;
      parameter = context_.CreateClassObject(*class_info);
    } else {
      parameter = context_.CreateObject(static_cast<TypeCode>(type.type), type.name.View());
    }
    if (!parameter) {
      return context_.ComposeError(
          JoinTexts({stack_.TopFrame().name.View(), u"関数の呼び出しで、引数の型が不正です。"}));
    }

    // Taking the first remaining argument each time pairs arguments with parameters in order. When
    // none is left, the parameter keeps the state it was created in.
    if (ValuePtr argument = context_.PendingArguments().Remove(0)) {
      const bool is_this = position == 0 && name.View() == u"this";
      RETURN_IF_ERROR(BindArgument(parameter, std::move(argument), is_this));
    }
    RETURN_IF_ERROR(stack_.AddVariable(name, std::move(parameter)));
  }
  return zamErrSuccess;
}

ZAMError Interpreter::BindArgument(ValuePtr& parameter, ValuePtr argument, bool is_this) {
  const bool by_reference = As<RTMReference>(parameter.get()) != nullptr;
  enum class Binding { kArgumentItself, kDone, kMove };
  Binding binding = Binding::kMove;
  {
    // Another thread may rebind a Reference on the argument's chain meanwhile, so where it leads
    // and a number copied from there are read under the lock that such a rebinding holds.
    const ReferenceLock lock;
    const RTMObject* value = FinalValue(argument.get());
    // A Reference parameter called this, given an object directly, is replaced by that object
    // instead of being aimed at it.
    if (is_this && by_reference && value == argument.get()) {
      binding = Binding::kArgumentItself;
    } else if ((by_reference && !value) || CopyScalar(*parameter, value)) {
      // Nothing more is to be bound: either the scalar has been copied, or the argument leads to
      // no value and the Reference parameter stays as created.
      binding = Binding::kDone;
    }
  }

  // The lock has ended by now, so destructors run by a release below do not run under it.
  if (binding == Binding::kArgumentItself) {
    // The exchange puts the argument in the caller's pointer, which BindParameters then adds as
    // the variable, and releases the unused parameter.
    context_.ReleaseValue(std::exchange(parameter, std::move(argument)));
  } else if (binding == Binding::kDone) {
    context_.ReleaseValue(std::move(argument));
  } else {
    return parameter->Move(context_, argument);
  }
  return zamErrSuccess;
}

ZAMError Interpreter::Leave() {
  const size_t floor = context_.FrameFloor();
  // Frames up to the floor may not be left. With a floor of 3, a fourth frame can be popped, but
  // at three frames the instruction is refused.
  return floor > 0 && stack_.FrameCount() <= floor ? kBadInstruction
                                                   : stack_.PopNamespace(context_);
}

// ---- opReturn and opExReturn.

ZAMError Interpreter::Return() {
  const auto mode = code_.Read<RTMReturnMode>();
  RETURN_IF_ERROR(code_.Result());
  if (mode == RTMReturnMode::kNoValue) return ReturnToCaller(nullptr);

  ValuePtr value = stack_.PopObject();
  if (!value) return kNoReturnValue;
  // This has to precede ReturnToCaller, which pops the frames that own the function's variables.
  RETURN_IF_ERROR(CopyIfLocal(context_, value));
  return ReturnToCaller(std::move(value));
}

ZAMError Interpreter::ExtendedReturn() {
  const bool has_value = code_.Read<uint8_t>() != 0;
  RETURN_IF_ERROR(code_.Result());
  if (!has_value) return ReturnToCaller(nullptr);

  ValuePtr value = stack_.PopObject();
  // Unlike Return, this hands over the popped value without passing it through CopyIfLocal.
  return value ? ReturnToCaller(std::move(value)) : kNoReturnValue;
}

ZAMError Interpreter::ReturnToCaller(ValuePtr value) {
  {
    // The returned Reference inherits what a variable of the function owned.
    const HeldApart returned(value.get());
    UnwindToCallBoundary();
  }
  // The value was popped earlier and the function's frames are gone, so the next object is the
  // return address. Without one there is no caller, and the value becomes the result of the run.
  ValuePtr return_address = stack_.PopObject();
  if (!return_address) {
    context_.SetResult(std::move(value));
    context_.FinishRun();
    return zamErrSuccess;
  }
  RETURN_IF_ERROR(ResumeCaller(std::move(return_address)));
  if (value) stack_.PushObject(std::move(value));
  return zamErrSuccess;
}

// A negative address says that native code is waiting for the run to end.
ZAMError Interpreter::ResumeCaller(ValuePtr return_address) {
  const auto* integer = As<RTMInteger>(return_address.get());
  if (!integer) return u"関数の復帰アドレスが不正です。";

  const auto address = static_cast<uint32_t>(integer->Value());
  const bool ends_run = integer->Value() < 0;
  // Negating as unsigned wraps without overflow: -120 converts to 4294967176, and 0 minus that
  // gives 120. Zero is not negative, so it resumes at address 0.
  context_.program_counter_ = ends_run ? 0 - address : address;
  if (ends_run) context_.FinishRun();
  context_.ReleaseValue(std::move(return_address));
  return zamErrSuccess;
}

void Interpreter::UnwindToCallBoundary() {
  while (stack_.FrameCount() > context_.FrameFloor() &&
         (stack_.TopFrame().flags & RTMNamespaceFrame::kCallBoundary) == 0) {
    // A failure while popping is ignored so that the return can still go on.
    stack_.PopNamespace(context_).Ignore();
  }
  // The boundary frame stays, since it is the one returned to. For a return inside a try block,
  // the try frame and the function's frame are popped first. Clearing the mark keeps a later
  // return from stopping here again.
  stack_.TopFrame().flags &= ~RTMNamespaceFrame::kCallBoundary;
}

}  // namespace pimora
