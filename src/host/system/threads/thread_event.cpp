#include "host/system/threads/thread_event.h"

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "script/object/dump_text.h"
#include "script/object/messages.h"
#include "script/object/method_table.h"
#include "script/vm/context.h"

namespace pimora {
namespace {

ZAMError ScriptCreate(RTMThreadEvent& event, MethodCall& call, bool initial) {
  return call.ReturnResult(event.Create(initial));
}

ZAMError ScriptDelete(RTMThreadEvent& event, MethodCall& call) {
  event.Delete();
  return call.Return();
}

ZAMError ScriptWait(RTMThreadEvent& event, MethodCall& call, std::optional<uint32_t> timeout) {
  RTMContext& context = MachineOf(call.Context());
  const uint32_t limit = context.RepeatableWaitLimit(timeout.value_or(platform::kInfinite));
  const ZAMError result = event.Wait(limit, context);
  context.RepeatCallIfPaused(result);
  return call.ReturnResult(result);
}

ZAMError ScriptReset(RTMThreadEvent& event, MethodCall& call) {
  event.Reset();
  return call.Return();
}

ZAMError ScriptSet(RTMThreadEvent& event, MethodCall& call, std::optional<bool> flag) {
  if (!flag.value_or(true)) return ScriptReset(event, call);
  event.Set();
  return call.Return();
}

ZAMError ScriptValue(RTMThreadEvent& event, MethodCall& call) { return call.Return(event.Value()); }

}  // namespace

const MethodTable& RTMThreadEvent::Methods() {
  static const MethodTable table(
      {
          Method<&ScriptCreate>(u"Create", 1, 2),
          Method<&ScriptDelete>(u"Delete", 1),
          Method<&ScriptWait>(u"Wait", 1, 2),
          Method<&ScriptSet>(u"Set", 1, 2),
          Method<&ScriptReset>(u"Reset", 1),
          Method<&ScriptValue>(u"Value", 1),
      },
      {.unknown_name = u"定義されていない ThreadEvent のメンバ関数への参照です",
       .bad_index = u"定義されていない ThreadEvent のメンバ関数を呼び出しています"});
  return table;
}

// ---- Signalling.

void RTMThreadEvent::State::Change(int32_t new_value, bool signalled) {
  value = new_value;
  if (signalled) {
    signal.Set();
  } else {
    signal.Reset();
  }
}

ZAMError RTMThreadEvent::Create(bool initial) {
  const std::scoped_lock lock(state_->mutex);
  if (state_->value != kNotCreated) return zamErrGeneral;
  state_->Change(initial ? 1 : 0, initial);
  return zamErrSuccess;
}

void RTMThreadEvent::Delete() {
  const std::scoped_lock lock(state_->mutex);
  state_->Change(kNotCreated, false);
}

void RTMThreadEvent::Set() { Store(true); }

void RTMThreadEvent::Reset() { Store(false); }

void RTMThreadEvent::Store(bool set) {
  const std::shared_ptr<State> state = state_;  // The thread that this wakes may drop the event.
  const std::scoped_lock lock(state->mutex);
  if (state->value != kNotCreated) state->Change(set ? 1 : 0, set);
}

// An event that does not exist when the wait begins has no handle to wait for: only the context's
// interrupt or the time-out ends the wait, even if the event is created meanwhile.
ZAMError RTMThreadEvent::Wait(uint32_t milliseconds, RTMContext& context) {
  const std::shared_ptr<State> state = state_;
  platform::Waitable* signal = state->value == kNotCreated ? nullptr : &state->signal;
  return context.WaitForObject(signal, milliseconds, kWaitInterruptible);
}

int32_t RTMThreadEvent::Value() const {
  const std::scoped_lock lock(state_->mutex);
  return state_->value;
}

// ---- Operators.

ValuePtr RTMThreadEvent::Duplicate() { return std::make_unique<RTMThreadEvent>(); }

ZAMError RTMThreadEvent::Move(RTMValueContext& context, ValuePtr& source) {
  const auto* flag = As<RTMInteger>(FinalValue(source.get()));
  if (!flag) return u"定義されていない ThreadEvent への代入です";
  Store(flag->Value() != 0);
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

ZAMError RTMThreadEvent::UnaryOperate(RTMValueContext&, UnaryOperator) {
  return u"定義されていない ThreadEvent の単項演算子です";
}

ZAMError RTMThreadEvent::Operate(RTMValueContext&, BinaryOperator, ValuePtr&) {
  return u"定義されていない ThreadEvent の演算子です";
}

ZAMError RTMThreadEvent::Compare(RTMValueContext&, int32_t&, Comparison, RTMObject&) {
  return u"定義されていない ThreadEvent の比較です";
}

// ---- Persistence: i32 value.

ZAMError RTMThreadEvent::Save(ZAMFileObject& file, RTMValueContext&) {
  BinaryWriter out(file);
  out.WriteI32(Value());
  return out.Result(kObjectSaveFailed);
}

ZAMError RTMThreadEvent::Load(ZAMFileObject& file, RTMValueContext&) {
  Delete();
  BinaryReader in(file);
  const int32_t value = in.ReadI32();
  RETURN_IF_ERROR(in.Result(kObjectLoadFailed));
  return value < 0 ? zamErrSuccess : Create(value != 0);
}

ZAMError RTMThreadEvent::DumpObject(EStreamBuffer& out, int, RTMValueContext&) {
  const int32_t value = Value();
  if (value != kNotCreated) DumpText(out, value > 0 ? u"true" : u"false");
  return zamErrSuccess;
}

}  // namespace pimora
