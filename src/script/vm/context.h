// One running instance of the virtual machine: an image, a program counter and a run state on top
// of the stack and the pools of RTMValueContext. The application has one and each script thread has
// a child of it.
//
//   context.SetEnvironment(&environment);
//   RETURN_IF_ERROR(context.LoadImage(image, true));
//   ZAMError error = context.CallFunction(main_address, arguments);
//   context.Terminate(true);  // Before the image goes.
//
// Script calls never recurse in C++: between two instructions all of a run is in the stack, the
// pending arguments and the counter, and so can be saved. The exception is a *nested run*, in which
// native code needs a script function's answer in the middle of an instruction.
//
// Only the members under "For any thread" may be used by another thread while the loop runs.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/io/file_object.h"
#include "platform/threads/wait.h"
#include "script/object/value_context.h"
#include "script/vm/run_control.h"

struct RTMServiceTable;

namespace pimora {

class FastLoop;
struct MethodCache;
class RTMEnvironment;
class RTMExecutionImage;
class RTMStructure;
class ScriptThread;
class ScriptThreadList;
class UXCFile;
struct ServiceBlock;

// Flag of WaitForObject.
inline constexpr uint32_t kWaitInterruptible = 1;

class RTMContext : public RTMValueContext {
  ZAM_CLASS(RTMContext, RTMValueContext);

  RTMContext();
  ~RTMContext() override;

  // ---- Binding. The environment and the image are borrowed.

  RTMEnvironment* GetEnvironment() const { return environment_; }
  void SetEnvironment(RTMEnvironment* environment) { environment_ = environment; }
  RTMExecutionImage* GetImage() const { return image_; }

  // Binds the image and starts afresh. With `run` it also starts the plug-ins, prepares the
  // classes, builds the live variables and runs the initialisers.
  ZAMError LoadImage(RTMExecutionImage& image, bool run);
  // For a script thread: shares the parent's environment, image and threads, and runs nothing.
  void BindAsChildOf(const RTMContext& parent);
  // Deletes whatever a run has left, except its result. With `full` it first joins the script
  // threads, and then also deletes the live variables and stops the plug-ins.
  void Terminate(bool full);

  // ---- Running.

  // Runs a script function to its end on copies of the arguments; its value is then GetResult().
  // Inside a host method this is a nested run, whose failure also stops the interrupted run unless
  // that has a try block waiting.
  ZAMError CallFunction(uint32_t address, const ValueList& arguments);
  // The first half of CallFunction, for a call that another thread is to run. Not inside a run.
  ZAMError PrepareCall(uint32_t address, const ValueList& arguments);

  // Runs from the program counter until the function returns, fails or is stopped.
  ZAMError Execute(RunState state);
  // The same in whatever state the context has. A thread's starter sets the state and the thread
  // calls this, so that no pause or stop asked for in between is lost.
  ZAMError ExecuteInCurrentState();
  // One instruction. A failure becomes a script exception, and is returned only if nothing catches.
  ZAMError ExecuteInstruction();
  // The same for an opCall of a method by name at `call_address` whose operands are known, with
  // the program counter already past it.
  ZAMError ExecuteMethodCall(uint32_t call_address, uint32_t argument_count, InternedName name,
                             MethodCache& cache);

  uint32_t GetProgramCounter() const { return program_counter_; }
  void SetProgramCounter(uint32_t address) {
    program_counter_ = address;
    wait_deadline_.reset();
  }

  // What the last function that the host called returned; null if nothing.
  RTMObject* GetResult() const { return result_.get(); }
  // Releases the previous one.
  void SetResult(ValuePtr result);

  void MarkCallBoundary();
  // Sends the pending arguments to the innermost try frame of the current run.
  ZAMError ThrowException();

  // Calls a C function on the pending arguments and pushes its result.
  ZAMError CallExternalAPI(void* function);

  // The context clock: milliseconds since the image was bound, carried through saves.
  uint64_t GetCurrentTime();

  // Through the environment, if there is one. Null on failure.
  std::unique_ptr<ZAMFileObject> OpenFile(std::u16string_view name, ZAMFileOpenFlags mode);

  // Writes a whole file where OpenFile would for writing. A file that is there already stays as it
  // was unless all of the new one could be written.
  bool WriteWholeFile(std::u16string_view name, std::span<const uint8_t> bytes);

  // What plug-ins know this context by. Made on first use, and valid as long as the context.
  RTMServiceTable* GetServiceTable();

  // ---- Creating values.

  // Null for an abstract class, or when a member cannot be made.
  ValuePtr CreateClassObject(RTMClassInfo& class_info);
  ZAMError InitializeMembers(RTMStructure& structure, RTMClassInfo& class_info);
  // Runs the constructor of a dynamic structure; if that fails, `object` still holds it.
  ZAMError CreateFromPrototype(ValuePtr& object, RTMObject* prototype);

  // ---- Saving. A save fits only the image that it was made with.

  ZAMError SaveContext(ZAMFileObject& file);
  // Deletes the stack, the pending arguments and the globals, and so perhaps the calling method's
  // own object. The run goes on from the saved counter once that method has pushed its result.
  // A failure after the old state is gone ends the run with the message, whatever the method does.
  ZAMError LoadContext(ZAMFileObject& file);
  // Appends the stack, the globals and the data as CP932 text.
  void DumpContext(EStreamBuffer& out);

  // ---- For any thread.

  RunState GetState() const { return control_.State(); }
  // Takes effect between two instructions. Returns the previous state.
  RunState SetState(RunState state) { return control_.Exchange(state); }
  // Only if the state is `from`: the way to pause or resume without undoing a stop.
  bool ChangeState(RunState from, RunState to) { return control_.Change(from, to); }
  // Waits for the loop to pause or end; zamErrTimeout if it does not.
  ZAMError WaitStopped(uint32_t milliseconds);
  // Sleeps, but no longer than while the state is kRunning.
  void SleepWhileRunning(uint32_t milliseconds) { control_.WaitWhileRunning(milliseconds); }

  // The recursive lock that Suspend holds until the matching Resume.
  ZAMError Lock(uint32_t milliseconds);
  ZAMError Unlock();
  // Pauses the loop. zamErrGeneral if it is stopped, zamErrTimeout if it does not pause in time.
  ZAMError Suspend(uint32_t milliseconds);
  // The first half of Suspend(), for a caller that asks several loops before it waits for any
  // (with WaitStopped()): waits only for the lock. The suspension stands, paused or not, until the
  // matching Resume().
  ZAMError RequestSuspend(uint32_t milliseconds);
  ZAMError Resume();

  // Success when `object` (which may be null) is ready, zamErrAborted when the wait is
  // kWaitInterruptible and the interrupt is set, otherwise zamErrTimeout.
  ZAMError WaitForObject(platform::Waitable* object, uint32_t milliseconds, uint32_t flags);
  void SetInterrupt() { interrupt_.Set(); }
  void ResetInterrupt() { interrupt_.Reset(); }
  // For a host method on the loop's thread whose wait has just given `wait_result`. A pause ends
  // such a wait so that the loop can reach the end of an instruction; it is not the script's
  // business. So the interpreter then undoes the call and makes it again when the loop goes on,
  // and a save or dump taken meanwhile records the loop before the call. A stop still ends it.
  void RepeatCallIfPaused(ZAMError wait_result) {
    repeat_call_ = wait_result == zamErrAborted && GetState() != RunState::kStopped;
    if (!repeat_call_) wait_deadline_.reset();
  }
  // For a host method called from outside the loop's instructions, which nothing can make again.
  void ForgetRepeatRequest() {
    repeat_call_ = false;
    wait_deadline_.reset();
  }
  // The time limit for the wait of such a method, which calls this before it waits: `milliseconds`
  // when the call is made, and what is left of that when it is made again after a pause, so that
  // pauses in quick succession cannot keep the wait from timing out. Only this process counts: a
  // wait that a loaded save makes again has its whole limit once more.
  uint32_t RepeatableWaitLimit(uint32_t milliseconds);

  // Attaching does not keep a thread alive.
  void AttachThread(const std::shared_ptr<ScriptThread>& thread);
  static void DetachThread(ScriptThread& thread);
  // Every running thread that shares this context's values, but for the calling one. False when
  // some were still running at the time limit; ResumeThreads() lets those go on as well.
  bool SuspendThreads(uint32_t milliseconds = platform::kInfinite);
  // SuspendThreads() for a dump, on the loop's thread; on a script thread the main loop is held
  // too. One thread holds the others at a time, since two that held each other would wait for
  // ever. One that waits for its turn, for the other threads or for the main loop, can still be
  // paused or stopped; it then holds nothing and gets zamErrAborted, for RepeatCallIfPaused(). A
  // turn ends with EndHoldingThreads().
  ZAMError BeginHoldingThreads();
  void EndHoldingThreads();
  // Runs `work` within one such turn, and ends the turn however `work` ends (it may run out of
  // memory, and every thread would then stay held for ever). Gives what BeginHoldingThreads()
  // gives when that fails, else what `work` gives.
  template <typename Work>
  ZAMError WithThreadsHeld(Work work);
  void ResumeThreads();
  // For a crash report, which must not wait long: holds the threads as SuspendThreads() does, and
  // this context's loop too when `with_own_loop`, with `milliseconds` between them all; runs `work`
  // whether or not they all paused; then lets them all go. A fault while they are being held, or
  // in `work`, is survived, and they are let go all the same.
  void RunWithThreadsHeldBriefly(uint32_t milliseconds, bool with_own_loop, void (*work)(void*),
                                 void* argument);

  // ---- RTMValueContext.

  ValuePtr CreateObject(TypeCode type, std::u16string_view type_name,
                        std::optional<uint32_t>* constructor = nullptr) override;
  ValuePtr CreateExtendedObject(std::u16string_view type_name) override;
  std::unique_ptr<RTMStructure> CreateStructure(std::u16string_view type_name) override;

  RTMGlobal* GetGlobalTable() override;
  RTMGlobal* GetDataTable() override;
  std::optional<uint32_t> FindFunction(std::u16string_view name) override;

  // A function of the image, a built-in function, the executable's export "rtm_" + name, or a
  // plug-in's export, in this order.
  ZAMError CallFunctionByName(std::u16string_view name) override;
  ZAMError EnterFunction(uint32_t address) override;
  ZAMError CallNested(uint32_t address, const ValueList& arguments, ValuePtr& result) override;
  RTMValueContext& GetDestructorContext() override;

 protected:
  // For a derived context's own records, which follow the standard ones in a save. This class
  // writes a record of which program the save belongs to, which LoadContext checks before it
  // changes anything; a derived context writes its records after calling this.
  virtual ZAMError SaveExtraData(UXCFile& container);
  virtual ZAMError LoadExtraData(UXCFile& /*container*/) { return zamErrSuccess; }

 private:
  friend class FastLoop;
  friend class Interpreter;

  // Asks each running thread not in `asked`, but the caller, to pause, and adds it there. False
  // when there was none.
  ZAMError SuspendThreads(const platform::Deadline& deadline, bool unless_interrupted);
  bool AskNewThreadsToPause(std::vector<std::shared_ptr<ScriptThread>>& asked);
  // Pauses another loop from a script thread: success, zamErrGeneral if that loop does not run, or
  // zamErrAborted, holding nothing, once this loop is interrupted.
  ZAMError HoldOtherLoop(RTMContext& loop);
  // Once the others are held: keeps each paused, or waits for its end, so that none that is
  // stopped meanwhile takes its values apart while this thread reads them.
  void KeepThreadsAtRest();
  void EndKeepingThreads();

  // One activation of the loop. Those of nested runs form a stack.
  struct Run {
    Run* outer = nullptr;
    // The frames up to this count belong to the interrupted run, and are out of this one's reach.
    size_t frame_floor = 0;
    bool finished = false;
  };

  // context.cpp
  void Bind(RTMExecutionImage* image);
  ZAMError InitializeClasses(RTMExecutionImage& image);
  ZAMError BindNativeFunctions(RTMClassInfo& class_info);
  static void PrepareDestructors(RTMExecutionImage& image);
  ZAMError BuildLiveTable(RTMGlobal& live, RTMGlobal& prototypes, bool holds_constant_tables);
  ZAMError RunInitializers();
  void JoinThreads();

  // context_running.cpp
  ZAMError RunLoop(Run& run);
  ZAMError RunOutermost(Run& run);
  ZAMError RunNested(Run& run);
  // Runs until the run ends or the state changes; one instruction only, unless it is kRunning.
  ZAMError Advance();
  // Ends the innermost run after the current instruction.
  void FinishRun();
  // Ends every run with this message, which no try block can catch.
  ZAMError AbortRun(ZAMError error);
  ZAMError RaiseFailure(ZAMError error);
  // What follows every instruction: the stack's bounds, and the failure raised.
  ZAMError FinishInstruction(ZAMError error);
  // Beside other script threads, an element selection keeps a ReadingHold on its container until
  // the Reference to the element has left its place on the stack, so that a thread that rebinds
  // what led to the container cannot end it, and the element with it, before the element is used
  // (Interpreter::Element()).
  void HoldContainerWhileUsed(std::unique_ptr<ReadingHold> hold, const RTMObject& element);
  void ReleaseContainersUsed();
  size_t FrameFloor() const { return run_ ? run_->frame_floor : 0; }
  // The frame count at which the innermost armed try frame above `floor` is on top, or 0.
  size_t FindTryFrame(size_t floor);

  // context_objects.cpp
  ZAMError CreateNamedFromPrototype(ValuePtr& object, RTMObject& prototype);
  ZAMError CreateArrayFromPrototype(ValuePtr& object, const RTMArray& prototype);
  ZAMError CreateHashFromPrototype(ValuePtr& object, const RTMHash& prototype);

  // context_persistence.cpp
  ZAMError WriteRecords(UXCFile& container);
  ZAMError ReadValueRecords(UXCFile& container);
  void DiscardSavedState();

  std::unique_ptr<ServiceBlock> services_;
  RTMEnvironment* environment_ = nullptr;
  RTMExecutionImage* image_ = nullptr;
  std::span<const uint8_t> code_;
  std::vector<InternedName> constant_names_;  // By constant-string index, filled on first use.
  std::unique_ptr<FastLoop> fast_loop_;       // Made on first use; it knows the bound image's code.

  uint32_t program_counter_ = 0;
  Run* run_ = nullptr;
  ValuePtr result_;
  // What a nested run has thrown towards a try frame of the run that it interrupted.
  std::optional<ValueList> escaping_exception_;
  std::u16string abort_message_;
  bool repeat_call_ = false;  // See RepeatCallIfPaused().
  // Of the wait in the call that the loop is making, or will make again; see RepeatableWaitLimit().
  struct WaitDeadline {
    uint64_t at = 0;            // In platform::RealMilliseconds().
    uint32_t call_counter = 0;  // The program counter during the call, which tells it apart.
  };
  std::optional<WaitDeadline> wait_deadline_;
  RTMContext* held_home_ = nullptr;  // By the dump that this loop's thread is making.
  std::vector<std::shared_ptr<ScriptThread>> kept_threads_;  // See KeepThreadsAtRest().
  struct HeldContainer {
    std::unique_ptr<ReadingHold> hold;
    const RTMObject* element = nullptr;
    size_t position = 0;  // Of the element on the stack.
  };
  std::vector<HeldContainer> held_containers_;  // See HoldContainerWhileUsed().

  uint64_t elapsed_milliseconds_ = 0;
  uint32_t last_tick_ = 0;

  RunControl control_;
  platform::Event interrupt_;
  platform::RecursiveLock suspend_lock_;
  uint32_t suspend_count_ = 0;  // Under suspend_lock_.
  std::shared_ptr<ScriptThreadList> threads_;

  // Destructors run apart, so that they neither see nor disturb the frames being released.
  std::unique_ptr<RTMContext> destructor_context_;
  bool runs_destructors_ = false;
};

// The machine behind the context that a host class was handed. Only a machine creates host objects
// and calls their methods.
inline RTMContext& MachineOf(RTMValueContext& context) { return static_cast<RTMContext&>(context); }

template <typename Work>
ZAMError RTMContext::WithThreadsHeld(Work work) {
  RETURN_IF_ERROR(BeginHoldingThreads());
  struct TurnEnd {
    RTMContext& context;
    ~TurnEnd() { context.EndHoldingThreads(); }
  } const turn_end{*this};
  return work();
}

}  // namespace pimora
