/*
 * Keeps the start count, the stop actions, the host class table and the two "current" pointers.
 * Release runs the queued actions newest first once the count falls to zero, then empties the
 * class table and clears the context. The context is one pointer for the whole process, while each
 * thread has its own script thread pointer.
 */
#include "script/object/runtime/vendral_script.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "base/text/characters.h"
#include "script/object/runtime/locks.h"

namespace pimora {
namespace {

struct LessNoCase {
  using is_transparent = void;
  bool operator()(std::u16string_view left, std::u16string_view right) const {
    return zamCompareWideStringNoCase(left, right) < 0;
  }
};

std::atomic<int> start_count = 0;
std::vector<std::function<void()>> release_actions;  // Under the runtime lock.
// Filled before any script runs, and only read afterwards.
std::map<std::u16string, HostClassFactory, LessNoCase> host_classes;
std::atomic<RTMContext*> current_context = nullptr;
thread_local RTMThread* current_script_thread = nullptr;

// The lock is dropped before the caller runs the action. An action may queue another through
// AtRelease, and the loop in Release takes that one next.
std::function<void()> TakeLastReleaseAction() {
  const RuntimeLock lock;
  if (release_actions.empty()) return nullptr;
  std::function<void()> action = std::move(release_actions.back());
  release_actions.pop_back();
  return action;
}

}  // namespace

// Method tables and locks set themselves up on first use, so a start has only to be counted.
void EVendralScript::Initialize() { ++start_count; }

void EVendralScript::Release() {
  // After two starts, the first Release leaves 1 and returns, and the second reaches 0 and goes
  // on.
  if (--start_count != 0) return;
  while (const std::function<void()> action = TakeLastReleaseAction()) action();
  host_classes.clear();
  current_context = nullptr;
}

// `action` must not be empty, because Release takes an empty function as the end of the list.
void EVendralScript::AtRelease(std::function<void()> action) {
  const RuntimeLock lock;
  release_actions.push_back(std::move(action));
}

void RegisterHostClass(std::u16string_view type_name, HostClassFactory factory) {
  host_classes.insert_or_assign(std::u16string(type_name), factory);
}

HostClassFactory FindHostClass(std::u16string_view type_name) {
  const auto found = host_classes.find(type_name);
  return found != host_classes.end() ? found->second : nullptr;
}

void SetCurrentContext(RTMContext* context) { current_context = context; }

RTMContext* GetCurrentContext() { return current_context; }

void SetCurrentScriptThread(RTMThread* thread) { current_script_thread = thread; }

RTMThread* GetCurrentScriptThread() { return current_script_thread; }

}  // namespace pimora
