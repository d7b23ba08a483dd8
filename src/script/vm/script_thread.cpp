/*
 * Suspends running threads around saves and loads, and keeps the shared list of threads that such
 * work has to reach. The list holds weak references, so it keeps no thread alive. Functions that
 * work on threads first turn these into owning pointers, and links between threads, lists and
 * contexts change under the runtime lock.
 */
#include "script/vm/script_thread.h"

#include <algorithm>

#include "platform/threads/wait.h"
#include "script/object/runtime/locks.h"

namespace pimora {

void ScriptThread::OnBeginSaveContext(RTMContext& /*context*/) {
  if (IsRunning()) Suspend(platform::kInfinite).Ignore();
}

void ScriptThread::OnEndSaveContext(RTMContext& /*context*/) {
  if (IsRunning()) Resume().Ignore();
}

void ScriptThread::OnBeginLoadContext(RTMContext& /*context*/) {
  // No resume here matches this one. What follows a successful load is left to the derived class's
  // OnEndLoadContext.
  if (IsRunning()) Suspend(platform::kInfinite).Ignore();
}

RTMContext* ScriptThread::GetParentContext() const {
  const RuntimeLock lock;
  return parent_;
}

// Each function declares its Threads before its lock. If it turns out to be a thread's last owner,
// that thread is then destroyed outside the lock.

void ScriptThreadList::Attach(const std::shared_ptr<ScriptThread>& thread, RTMContext& parent) {
  // Leaves the earlier list first, so a thread is never listed twice. Detach takes the lock
  // itself.
  Detach(*thread);
  const RuntimeLock lock;
  thread->parent_ = &parent;
  thread->list_ = weak_from_this();
  threads_.push_back(thread);
}

void ScriptThreadList::Detach(ScriptThread& thread) {
  Threads held;
  const RuntimeLock lock;
  if (const std::shared_ptr<ScriptThreadList> list = thread.list_.lock()) {
    std::erase_if(list->threads_, [&](const std::weak_ptr<ScriptThread>& entry) {
      held.push_back(entry.lock());
      // Also sweeps out entries whose thread is already gone.
      return !held.back() || held.back().get() == &thread;
    });
  }
  // Done even when the list no longer exists.
  thread.parent_ = nullptr;
  thread.list_.reset();
}

void ScriptThreadList::ForgetParent(const RTMContext& parent) {
  const Threads threads = Snapshot();
  const RuntimeLock lock;
  for (const auto& thread : threads) {
    // Threads started by other contexts that share the list keep their parent.
    if (thread->parent_ == &parent) thread->parent_ = nullptr;
  }
  if (home_ == &parent) home_ = nullptr;
}

RTMContext* ScriptThreadList::GetHome() const {
  const RuntimeLock lock;
  return home_;
}

void ScriptThreadList::SetHome(RTMContext* home) {
  const RuntimeLock lock;
  home_ = home;
}

ScriptThreadList::Threads ScriptThreadList::Snapshot() const {
  Threads threads;
  const RuntimeLock lock;
  for (auto entry = threads_.rbegin(); entry != threads_.rend(); ++entry) {
    if (auto thread = entry->lock()) threads.push_back(std::move(thread));
  }
  return threads;
}

bool ScriptThreadList::AddNewcomers(Threads& known) const {
  const size_t known_count = known.size();
  for (auto& thread : Snapshot()) {
    // Appending keeps the visited part in place for VisitAll: with B and A known and C new, the
    // result is B, A, C.
    if (std::ranges::find(known, thread) == known.end()) known.push_back(std::move(thread));
  }
  return known.size() > known_count;
}

}  // namespace pimora
