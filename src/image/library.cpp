/*
 * Keeps a process-wide count of library users and a per-thread count of open tasks. The first user
 * sets up processor detection, tables and heaps, then opens a task; the last one undoes this. Each
 * thread's task owns a resource slot that is emptied when its count returns to zero.
 */
#include "image/library.h"

#include <atomic>

#include "base/diagnostics/crash_handler.h"
#include "base/memory/heap.h"
#include "base/processor.h"
#include "codec/transform/cosine_transform.h"

namespace pimora {
namespace {

constexpr int32_t kLibraryVersion = 199072;

struct EOXNTask {
  int32_t open_count = 0;
  std::unique_ptr<TaskResource> resource;
};

thread_local EOXNTask current_task;

std::atomic<int32_t> library_users{0};

bool IsLibraryStarted() { return library_users.load() > 0; }

void InitializeImageLibrary() {
  DetectProcessorType();
  InitFloatingPointUnit();
  InitTransformTables();
}

void CloseCurrentTask() {
  if (current_task.open_count > 0 && --current_task.open_count == 0) current_task.resource.reset();
}

}  // namespace

int32_t oxnGetLibraryVersion() { return kLibraryVersion; }

void oxnInitializeLibrary() {
  if (++library_users != 1) return;
  InitializeImageLibrary();
  zamGetGlobalHeap();
  oxnGetImageGlobalHeap();
  oxnInitializeTask();
}

void oxnCloseLibrary() {
  if (--library_users != 0) return;
  // Not oxnCloseTask(), which would do nothing now that the user count is 0. The task's resource
  // goes before the heaps close.
  CloseCurrentTask();
  zamFreeGlobalHeap();
  CloseImageHeap();
}

void oxnInitializeTask() {
  // The order of the tests matters: a stopped library must not raise the task count.
  if (!IsLibraryStarted() || ++current_task.open_count != 1) return;
  InitializeImageLibraryTask();
  InstallCrashHandler();
}

void oxnCloseTask() {
  if (IsLibraryStarted()) CloseCurrentTask();
}

void oxnEnableProcessorType(uint32_t flags) { DetectProcessorType(flags); }

void oxnDisableProcessorType(uint32_t flags) { ClearProcessorType(flags); }

uint32_t oxnGetEnabledProcessorType() { return EnabledProcessorType(); }

void InitializeImageLibraryTask() { InitFloatingPointUnit(); }

std::unique_ptr<TaskResource>& GetTaskResource() {
  if (!IsLibraryStarted()) oxnInitializeLibrary();
  return current_task.resource;
}

}  // namespace pimora
