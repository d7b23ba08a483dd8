// A Thread is saved with its whole run:
//
//   u32 run state, u32 program counter, i32 suspend count
//   u32 length, u16 name[]     the exception handler
//   payload                    the Reference to the ThreadProcedure
//   value                      the result
//   payload, payload           the stack and the pending arguments
//
// All of it goes through the context that does the saving, not the thread's own, so that References
// can lead from one stack into another. Only a context save holds the threads still; a Thread that
// is saved on the move is saved as an idle one.

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "host/system/threads/thread.h"
#include "host/system/threads/thread_runner.h"
#include "script/object/dump_text.h"
#include "script/object/messages.h"
#include "script/object/runtime/nesting.h"

namespace pimora {

RTMObject* RTMThread::GetSavedMember(int32_t index) {
  RTMContext& child = runner_->Context();
  switch (index) {
    case kStack:
      return &child.GetStack();
    case kArguments:
      return &child.GetArgumentArray();
    case kProcedure:
      return &runner_->Procedure();
    case kResult:
      return child.GetResult();
    default:
      return nullptr;
  }
}

void RTMThread::PrepareSave() {
  if (!runner_->IsAtRest()) return;
  for (int32_t index = 0; index < kMemberCount; ++index) {
    PrepareMember(GetSavedMember(index), index);
  }
}

ZAMError RTMThread::Save(ZAMFileObject& file, RTMValueContext& context) {
  if (!runner_->IsAtRest()) {
    RTMThread idle;
    idle.runner_->SetHandlerName(runner_->GetHandlerName());
    return idle.Save(file, context);
  }
  RTMContext& child = runner_->Context();
  BinaryWriter out(file);
  out.WriteU32(static_cast<uint32_t>(child.GetState()));
  out.WriteU32(child.GetProgramCounter());
  out.WriteI32(runner_->GetSuspendCount());
  out.WriteCountedWideText(runner_->GetHandlerName());
  RETURN_IF_ERROR(out.Result(kObjectSaveFailed));

  RETURN_IF_ERROR(runner_->Procedure().Save(file, context));
  RETURN_IF_ERROR(context.SaveObject(file, child.GetResult()));
  RETURN_IF_ERROR(child.GetStack().Save(file, context));
  return child.GetArgumentArray().Save(file, context);
}

ZAMError RTMThread::Load(ZAMFileObject& file, RTMValueContext& context) {
  RETURN_IF_ERROR(runner_->WaitForExit(platform::kInfinite));
  BinaryReader in(file);
  const auto state = static_cast<RunState>(in.ReadU32());
  const uint32_t program_counter = in.ReadU32();
  in.ReadI32();  // The suspensions were the saver's, and nobody here would undo them.
  const std::u16string handler_name = in.ReadCountedWideText();
  if (in.Failed() || state > RunState::kPaused) return zamErrGeneral;

  RTMContext& child = runner_->Context();
  child.SetProgramCounter(program_counter);
  runner_->SetHandlerName(handler_name);
  RETURN_IF_ERROR(runner_->Procedure().Load(file, context));
  ValuePtr result;
  RETURN_IF_ERROR(context.LoadObject(file, result));
  child.SetResult(std::move(result));
  RETURN_IF_ERROR(child.GetStack().Load(file, context));
  RETURN_IF_ERROR(child.GetArgumentArray().Load(file, context));
  if (state != RunState::kStopped) runner_->MarkRestored();
  return zamErrSuccess;
}

ZAMError RTMThread::CommitAllReference(RTMValueContext& context) {
  if (runner_->IsRunning()) return zamErrSuccess;
  const NestingLevel nesting;
  if (nesting.TooDeep()) return NestingLevel::kTooDeep;
  for (int32_t index = 0; index < kMemberCount; ++index) {
    RTMObject* member = GetSavedMember(index);
    if (member) RETURN_IF_ERROR(member->CommitAllReference(context));
  }
  return zamErrSuccess;
}

ZAMError RTMThread::DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) {
  const bool is_running = runner_->IsRunning();
  DumpText(out, is_running ? u"実行中" : u"停止");
  if (!is_running || !runner_->IsAtRest()) return zamErrSuccess;
  DumpText(out, std::u16string(static_cast<size_t>(level + 1), u'\t') + u"stack ");
  return runner_->Context().GetStack().DumpObject(out, level + 2, context);
}

// This comes just before the end, and a stack cannot be taken apart under a running function.
void RTMThread::DetachReferrers(RTMValueContext& context) {
  const std::shared_ptr<ThreadRunner> runner = runner_;  // Its values may own this Thread.
  RTMObject::DetachReferrers(context);
  if (runner->WaitForExit(platform::kInfinite).Failed()) return;
  runner->Procedure().DetachReferrers(context);
  runner->Context().GetStack().DetachReferrers(context);
  runner->Context().GetArgumentArray().DetachReferrers(context);
}

}  // namespace pimora
