// A renderer's threads. Worker 0 stands for whichever thread calls; the others are made once and
// sleep between tasks. One task runs at a time, on as many workers as are engaged for it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/threads/thread.h"

namespace pimora {

class WorkerPool {
 public:
  using Task = std::function<void(size_t worker)>;

  // Makes fewer when the system refuses threads. Those from `favored` on get the lowest priority.
  WorkerPool(size_t count, size_t favored);
  ~WorkerPool();

  size_t size() const { return workers_.size(); }
  // Of the calling thread; -1 when it is no worker.
  int32_t CurrentIndex() const;

  // Runs the task on workers 0 to engaged - 1, and throws whatever one of them threw.
  void Run(size_t engaged, const Task& task);
  // The same in two halves: the threads set off at once, and worker 0 does its share in Finish().
  void Start(size_t engaged, Task task);
  void Finish();

  // A meeting point within a task. Ending the task counts as passing it.
  void MarkPassed(size_t worker);
  // For all engaged workers but the caller. False on a time-out; negative is no limit.
  bool WaitUntilPassed(int32_t milliseconds);

 private:
  struct Worker {
    std::unique_ptr<platform::Thread> thread;
    uint32_t thread_id = 0;
    std::condition_variable wake;
    bool busy = false;
    bool passed = true;
  };

  void Serve(Worker& worker, size_t index, bool favored);
  void Perform(size_t index);

  mutable std::mutex mutex_;
  std::condition_variable progress_;
  std::vector<std::unique_ptr<Worker>> workers_;
  Task task_;
  std::exception_ptr failure_;
  bool quitting_ = false;
};

}  // namespace pimora
