// What the machine knows of a script's threads. The Thread class lives in a higher layer.
//
// A ScriptThread is the running half of a Thread value: the system thread and its context. It is
// shared, because it has to outlive the value when a script drops that on the thread itself, or
// while another thread is waiting for it to pause.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/error.h"
#include "platform/threads/wait.h"

namespace pimora {

class RTMContext;
class ScriptThreadList;

// The machine holds no lock while it calls any of these.
class ScriptThread {
 public:
  virtual ~ScriptThread() = default;

  virtual bool IsRunning() const = 0;
  // Whether this is the thread that makes the call.
  virtual bool IsCurrentThread() const { return false; }
  // Suspensions nest. A thread that ends meanwhile counts as suspended.
  virtual ZAMError Suspend(uint32_t milliseconds) = 0;
  // Suspend() in two steps, so that several threads can be asked before any is waited for. The
  // request counts as a suspension at once, whether or not the thread has paused yet, and is undone
  // by Resume() like any other.
  virtual void RequestSuspend() = 0;
  virtual ZAMError WaitSuspended(uint32_t milliseconds) = 0;
  virtual ZAMError Resume() = 0;
  // Asks the thread to stop, then waits for it.
  virtual ZAMError WaitForExit(uint32_t milliseconds) = 0;
  // For one that holds the others and reads their values: a paused thread that is kept does not
  // take its values apart, even once it is stopped, until EndKeeping(). False, keeping nothing,
  // for a thread that runs or is on its way to its end; one that has ended is kept at once.
  virtual bool KeepAtRest() { return true; }
  virtual void EndKeeping() {}

  // By default the first three suspend or resume a running thread.
  virtual void OnBeginSaveContext(RTMContext& context);
  virtual void OnEndSaveContext(RTMContext& context);
  virtual void OnBeginLoadContext(RTMContext& context);
  // Only after a load that succeeded: the moment to restart a restored thread.
  virtual void OnEndLoadContext(RTMContext& context) = 0;

  // The context that this is attached to, or null.
  RTMContext* GetParentContext() const;

 private:
  friend class ScriptThreadList;

  // Both under the runtime lock.
  RTMContext* parent_ = nullptr;
  std::weak_ptr<ScriptThreadList> list_;
};

// The threads of a context and of all its child contexts. They share one list because they share
// the global variables: a save has to hold every one of them, whoever started it.
class ScriptThreadList : public std::enable_shared_from_this<ScriptThreadList> {
 public:
  using Threads = std::vector<std::shared_ptr<ScriptThread>>;

  // Takes the thread out of the list that it was in.
  void Attach(const std::shared_ptr<ScriptThread>& thread, RTMContext& parent);
  static void Detach(ScriptThread& thread);
  // For a context that ends. Its threads stay listed, without a parent.
  void ForgetParent(const RTMContext& parent);

  // The context that made the list, whose loop runs on no script thread; null once it has ended.
  RTMContext* GetHome() const;
  void SetHome(RTMContext* home);

  // Newest first.
  Threads Snapshot() const;

  // Set while no thread holds the others for a dump; a wait for it takes it.
  platform::Event& HoldingTurn() { return holding_turn_; }

  // Visits every thread once, outside the lock, including those that are attached meanwhile by
  // threads not yet visited. Returns the visited ones.
  template <typename Visitor>
  Threads VisitAll(Visitor visit) const {
    Threads visited;
    for (size_t next = 0; next < visited.size() || AddNewcomers(visited); ++next) {
      visit(*visited[next]);
    }
    return visited;
  }

 private:
  // False when there is none.
  bool AddNewcomers(Threads& known) const;

  std::vector<std::weak_ptr<ScriptThread>> threads_;  // Oldest first; under the runtime lock.
  platform::Event holding_turn_{platform::Event::Mode::kAutoReset, true};
  RTMContext* home_ = nullptr;  // Under the runtime lock.
};

}  // namespace pimora
