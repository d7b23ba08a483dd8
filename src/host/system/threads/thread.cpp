#include "host/system/threads/thread.h"

#include "host/system/threads/thread_runner.h"
#include "script/object/method_table.h"
#include "script/object/runtime/vendral_script.h"

namespace pimora {

RTMThread::RTMThread() : runner_(std::make_shared<ThreadRunner>(*this)) {}

RTMThread::RTMThread(RTMValueContext& context) : RTMThread() {
  if (auto* parent = CastTo<RTMContext>(&context)) runner_->AttachContext(*parent);
}

RTMThread::~RTMThread() {
  if (runner_->WaitForExit(platform::kInfinite) == zamErrPending) {
    // The runner lives until its instruction ends, and stays listed so that it can be awaited.
    SetCurrentScriptThread(nullptr);
    return;
  }
  RTMContext::DetachThread(*runner_);
}

// ---- Operators and elements.

ValuePtr RTMThread::Duplicate() { return std::make_unique<RTMThread>(); }

ZAMError RTMThread::Move(RTMValueContext&, ValuePtr&) {
  return u"定義されていない Thread への代入です";
}

ZAMError RTMThread::UnaryOperate(RTMValueContext&, UnaryOperator) {
  return u"定義されていない Thread の単項演算子です";
}

ZAMError RTMThread::Operate(RTMValueContext&, BinaryOperator, ValuePtr&) {
  return u"定義されていない Thread の演算子です";
}

ZAMError RTMThread::Compare(RTMValueContext&, int32_t&, Comparison, RTMObject&) {
  return u"定義されていない Thread の比較です";
}

ZAMError RTMThread::GetElementIndexByName(int32_t& element_index, std::u16string_view name) {
  if (name != u"stack") return u"定義されていないメンバへの参照です";
  element_index = kStack;
  return zamErrSuccess;
}

ZAMError RTMThread::CheckElementIndex(int32_t& element_index, int32_t index) {
  element_index = index;
  return zamErrSuccess;
}

RTMObject* RTMThread::GetElement(int32_t element_index) {
  return element_index == kStack ? GetSavedMember(kStack) : nullptr;
}

// ---- Starting.

ZAMError RTMThread::BeginWithProcedure(RTMContext& caller, ValueList& arguments) {
  // A temporary would end with this call. Owned by a Reference, it passes on to the thread.
  if (!As<RTMReference>(arguments[1])) arguments.Set(1, RTMReference::Owning(arguments.Take(1)));

  RTMReferenceTarget procedure;
  if (!caller.GetImage() || arguments[1]->QueryReference(procedure, u"ThreadProcedure").Failed() ||
      !procedure.object) {
    return zamErrGeneral;
  }
  RTMFunctionEntry body;
  RETURN_IF_ERROR(
      procedure.object->GetFunctionEntry(caller, body, procedure.window.function_offset));
  if (body.kind != FunctionKind::kScript) return zamErrGeneral;

  ValueList self;
  self.Push(caller.NewReference(body.object, body.window));
  return runner_->Begin(caller, static_cast<uint32_t>(body.target), self, procedure);
}

ZAMError RTMThread::BeginWithName(RTMContext& caller, std::u16string_view name,
                                  ValueList& arguments) {
  const std::optional<uint32_t> address = caller.FindFunction(name);
  if (!address) return zamErrGeneral;
  return runner_->Begin(caller, *address, arguments.Extract(2, arguments.size() - 2), {});
}

// ---- Methods.

ZAMError RTMThread::ScriptBeginThread(MethodCall& call) {
  RTMContext& caller = MachineOf(call.Context());
  const RTMObject* procedure = call.Value(1);
  if (procedure && procedure->Type() == TypeCode::kObject) {
    return call.ReturnResult(BeginWithProcedure(caller, call.Arguments()));
  }
  std::u16string_view name;
  RETURN_IF_ERROR(call.Read(1, name));
  return call.ReturnResult(BeginWithName(caller, name, call.Arguments()));
}

ZAMError RTMThread::ScriptIsThreadRunning(MethodCall& call) {
  return call.Return(runner_->IsRunning());
}

ZAMError RTMThread::ScriptGetThreadResult(MethodCall& call) {
  uint32_t timeout = platform::kInfinite;
  RETURN_IF_ERROR(call.Read(1, timeout));
  const std::shared_ptr<ThreadRunner> runner = runner_;  // This may be dropped during the wait.
  RTMContext& context = MachineOf(call.Context());
  const ZAMError waited = context.WaitForObject(
      &runner->Ended(), context.RepeatableWaitLimit(timeout), kWaitInterruptible);
  context.RepeatCallIfPaused(waited);
  if (waited.Failed()) return call.ReturnReference(nullptr);
  RTMObject* result = runner->Context().GetResult();
  if (const auto* reference = As<RTMReference>(result)) {
    return call.ReturnReference(reference->Referent());
  }
  return call.Return(result ? result->Duplicate() : nullptr);
}

ZAMError RTMThread::ScriptSetExceptionHandler(MethodCall& call, std::u16string_view name) {
  runner_->SetHandlerName(name);
  return call.Return();
}

const MethodTable& RTMThread::Methods() {
  static const MethodTable table(
      {
          Method<&RTMThread::ScriptBeginThread>(u"BeginThread", 2, kAnyArgumentCount),
          Method<&RTMThread::ScriptIsThreadRunning>(u"IsThreadRunning", 1),
          Method<&RTMThread::ScriptGetThreadResult>(u"GetThreadResult", 1, 2),
          Method<&RTMThread::ScriptSetExceptionHandler>(u"SetExceptionHandler", 2),
      },
      {.unknown_name = u"定義されていない Thread のメンバ関数への参照です",
       .bad_index = u"定義されていない Thread のメンバ関数を呼び出しています"});
  return table;
}

}  // namespace pimora
