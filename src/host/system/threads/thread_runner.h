// The running half of a script Thread: a system thread, and the child context that it drives.
//
// One run is the function, then the exception handler if that failed, then the clearing of the
// stack. Others can hold the run only while the interpreter is between two instructions, so the
// context may be read from outside when IsAtRest(), and at no other time.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/threads/thread.h"
#include "script/vm/context.h"
#include "script/vm/script_thread.h"

namespace pimora {

class RTMThread;

class ThreadRunner final : public ScriptThread, public std::enable_shared_from_this<ThreadRunner> {
 public:
  explicit ThreadRunner(RTMThread& owner) : owner_(&owner) {}

  RTMContext& Context() { return context_; }
  // The ThreadProcedure part that the thread was last started with; empty if it was by name.
  RTMReference& Procedure() { return procedure_; }

  std::u16string GetHandlerName() const;
  void SetHandlerName(std::u16string_view name);

  // Not while the thread runs.
  void AttachContext(RTMContext& parent);

  // Runs the function at `address` on copies of the arguments, as a child of `caller`. Changes
  // nothing, and fails, while the thread runs.
  ZAMError Begin(RTMContext& caller, uint32_t address, const ValueList& arguments,
                 const RTMReferenceTarget& procedure);
  // The context holds a loaded run, which is to go on when the whole load has succeeded.
  void MarkRestored();

  // Ready whenever the thread is not running.
  platform::Waitable& Ended() { return ended_; }
  bool IsCurrentThread() const override;
  bool IsAtRest() const;
  // As a save records it.
  int32_t GetSuspendCount() const;

  // On the thread itself the last four do not wait, and give zamErrPending.
  bool IsRunning() const override;
  ZAMError Suspend(uint32_t milliseconds) override;
  // A suspension that misses its time stays asked, so a request is one that waits for nothing.
  void RequestSuspend() override { Suspend(0).Ignore(); }
  ZAMError WaitSuspended(uint32_t milliseconds) override;
  ZAMError Resume() override;
  ZAMError WaitForExit(uint32_t milliseconds) override;
  bool KeepAtRest() override;
  void EndKeeping() override;

  void OnBeginSaveContext(RTMContext& /*context*/) override { Hold(); }
  void OnEndSaveContext(RTMContext& /*context*/) override { LetGo(); }
  void OnBeginLoadContext(RTMContext& /*context*/) override { Hold(); }
  void OnEndLoadContext(RTMContext& context) override;

 private:
  using Lock = std::unique_lock<std::mutex>;
  using Failure = std::optional<std::u16string>;

  // ---- Starting. Claim() makes the thread count as running, and Launch() or Finish() follows.
  bool Claim();
  Failure BindParameters();
  ZAMError Launch(Failure failure);
  void Finish();

  // ---- On the thread.
  void Run(Failure failure);
  ZAMError RunLoop();
  void CallHandler(std::u16string_view message);

  // ---- Pausing.
  void Hold();
  void LetGo();
  bool WantsPause() const { return suspend_count_ > 0 || held_; }
  ZAMError Pause(Lock& lock, uint32_t milliseconds);
  void ContinueUnlessWanted();

  RTMThread* const owner_;  // Gone once it has been dropped on this very thread.
  RTMContext context_;
  RTMReference procedure_;
  platform::Event ended_{platform::Event::Mode::kManualReset, true};

  mutable std::mutex mutex_;  // Guards what follows. No script code runs under it.
  std::condition_variable changed_;
  std::shared_ptr<platform::Thread> thread_;
  std::u16string handler_name_;
  int32_t suspend_count_ = 0;  // Ends with the run.
  // By a save or a load. It also binds an idle thread, which another may start meanwhile.
  bool held_ = false;
  bool running_ = false;
  bool stop_requested_ = false;
  bool restored_ = false;
  int32_t kept_ = 0;        // By readers; the run does not end while there are any.
  bool finishing_ = false;  // While the run's values are taken apart.
};

}  // namespace pimora
