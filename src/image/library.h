// Start and end of the graphics and codec layer, and the task that each engine thread opens.
//
// The first oxnInitializeLibrary() must come before other threads use the library, and the last
// oxnCloseLibrary() after they have stopped. The oxn functions are exported to plug-ins.
#pragma once

#include <cstdint>
#include <memory>

#include "image/image_heap.h"

namespace pimora {

extern "C" {

int32_t oxnGetLibraryVersion();

// Counted. The first call detects the processor and opens a task on the calling thread; the call
// that balances it closes that task and reports the image buffers that were never released.
void oxnInitializeLibrary();
void oxnCloseLibrary();

// Counted for each thread. They do nothing while the library is stopped.
void oxnInitializeTask();
void oxnCloseTask();

// Enabling replaces the whole flags word of base/processor.h; 0 detects it afresh.
void oxnEnableProcessorType(uint32_t flags);
void oxnDisableProcessorType(uint32_t flags);
uint32_t oxnGetEnabledProcessorType();

}  // extern "C"

// For worker threads that run kernels without opening a task.
void InitializeImageLibraryTask();

// What a higher layer keeps for the length of a thread's task: its render context.
class TaskResource {
 public:
  virtual ~TaskResource() = default;
};

// The calling thread's slot, emptied when its last task closes or the thread ends. Starts a stopped
// library, for good.
std::unique_ptr<TaskResource>& GetTaskResource();

}  // namespace pimora
