/*
 * Runs one task at a time on a fixed set of threads plus the caller. Start() stores the task,
 * marks the engaged workers busy and wakes them; each thread sleeps in Serve() and calls the task
 * through Perform(). Finish() does worker 0's share on the calling thread, waits until no worker
 * is busy and rethrows a stored failure. Each Start() therefore needs its Finish() before the next
 * task.
 */
#include "3d/render/worker_pool.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "image/library.h"
#include "platform/threads/wait.h"

namespace pimora {

WorkerPool::WorkerPool(size_t count, size_t favored) {
  workers_.push_back(std::make_unique<Worker>());
  workers_[0]->thread_id = platform::CurrentThreadId();
  for (size_t index = 1; index < count; ++index) {
    auto worker = std::make_unique<Worker>();
    // The thread gets its Worker by reference, because workers_ may still be growing while it
    // starts.
    worker->thread = platform::Thread::Start([this, &self = *worker, index, favored] {
      Serve(self, index, index < favored);
      return 0U;
    });
    if (!worker->thread) break;
    worker->thread_id = worker->thread->id();
    workers_.push_back(std::move(worker));
  }
}

WorkerPool::~WorkerPool() {
  {
    const std::scoped_lock lock(mutex_);
    quitting_ = true;
  }
  for (const auto& worker : workers_) {
    worker->wake.notify_one();
    if (worker->thread) worker->thread->ended().Wait();
  }
}

void WorkerPool::Serve(Worker& worker, size_t index, bool favored) {
  InitializeImageLibraryTask();
  platform::SetCurrentThreadPriority(favored ? platform::ThreadPriority::kHighest
                                             : platform::ThreadPriority::kLowest);
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      worker.wake.wait(lock, [&] { return worker.busy || quitting_; });
      // Busy outranks quitting, so a task already handed over is still run.
      if (!worker.busy) return;
    }
    Perform(index);
  }
}

void WorkerPool::Perform(size_t index) {
  std::exception_ptr failure;
  try {
    task_(index);
  } catch (...) {
    failure = std::current_exception();
  }
  const std::scoped_lock lock(mutex_);
  if (failure) failure_ = std::move(failure);
  workers_[index]->busy = false;
  // Set even after a throw, so nobody in WaitUntilPassed() waits for a worker that has failed.
  workers_[index]->passed = true;
  progress_.notify_all();
}

void WorkerPool::Run(size_t engaged, const Task& task) {
  Start(engaged, task);
  Finish();
}

void WorkerPool::Start(size_t engaged, Task task) {
  engaged = std::clamp<size_t>(engaged, 1, size());
  {
    const std::scoped_lock lock(mutex_);
    task_ = std::move(task);
    workers_[0]->thread_id = platform::CurrentThreadId();
    // Workers that are not engaged keep passed set, so a meeting point doesn't wait for them.
    for (size_t index = 0; index < engaged; ++index) {
      workers_[index]->busy = true;
      workers_[index]->passed = false;
    }
  }
  for (size_t index = 1; index < engaged; ++index) workers_[index]->wake.notify_one();
}

void WorkerPool::Finish() {
  Perform(0);
  std::unique_lock lock(mutex_);
  progress_.wait(lock, [&] {
    return std::ranges::none_of(workers_, [](const auto& worker) { return worker->busy; });
  });
  // No worker is still inside the task by now, so it can be released before the failure is thrown.
  task_ = nullptr;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void WorkerPool::MarkPassed(size_t worker) {
  const std::scoped_lock lock(mutex_);
  workers_[worker]->passed = true;
  progress_.notify_all();
}

// The caller is left out of the test but isn't marked: workers that wait for each other must each
// call MarkPassed() first.
bool WorkerPool::WaitUntilPassed(int32_t milliseconds) {
  const uint32_t caller = platform::CurrentThreadId();
  const auto others_passed = [&] {
    return std::ranges::all_of(workers_, [&](const auto& worker) {
      return worker->passed || worker->thread_id == caller;
    });
  };
  std::unique_lock lock(mutex_);
  if (milliseconds >= 0) {
    return progress_.wait_for(lock, std::chrono::milliseconds(milliseconds), others_passed);
  }
  progress_.wait(lock, others_passed);
  return true;
}

int32_t WorkerPool::CurrentIndex() const {
  const std::scoped_lock lock(mutex_);
  for (size_t index = 0; index < size(); ++index) {
    if (workers_[index]->thread_id == platform::CurrentThreadId()) {
      return static_cast<int32_t>(index);
    }
  }
  return -1;
}

}  // namespace pimora
