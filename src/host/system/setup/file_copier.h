// The installer's copy thread, and the progress that it reports.
//
// It copies one file at a time. From Copy() until the finished event the two files belong to the
// thread. The lock guards the progress only, and is never held over input or output.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "base/io/file_object.h"
#include "image/engine_thread.h"

namespace pimora {

struct CopyProgress {
  uint64_t file_length = 0;
  uint64_t file_copied = 0;
  uint64_t total_size = 0;
  uint64_t total_copied = 0;  // Never starts again.
  // Of the last copy: zamErrPending while it runs, zamErrAborted when it failed or was cancelled.
  ZAMError status = zamErrSuccess;
  std::u16string message;
};

class FileCopier {
 public:
  struct Job {
    ZAMFileObject* source;
    ZAMFileObject* destination;
    // Called on the copy thread however the copy went, the source first. False: what was read was
    // damaged.
    std::function<bool()> finish_source;
    // Told whether all of the file was copied from a sound source. False: what was to be kept is
    // lost.
    std::function<bool(bool complete)> finish_destination;
  };

  ~FileCopier() { Stop(); }

  // Fails while the thread runs.
  ZAMError Start();
  // Cancels a copy that is under way, and returns once the thread has ended.
  void Stop();
  bool IsStarted() const { return thread_.IsOpen(); }

  // Only while started and not busy. The progress is that of the new file when this returns.
  void Copy(Job job);
  bool IsBusy() const { return !finished_.IsSet(); }
  platform::Waitable& FinishedEvent() { return finished_; }

  CopyProgress GetProgress() const;
  void SetTotalSize(uint64_t size);
  // Leaves the status as it is.
  void SetMessage(std::u16string message);
  void ReportWriteFailure();

 private:
  void Run(const Job& job, uint64_t length);
  ZAMError CopyBlocks(const Job& job, uint64_t length);
  void SetOutcome(ZAMError outcome);

  mutable std::mutex mutex_;
  CopyProgress progress_;
  std::atomic<bool> cancelled_ = false;
  platform::Event finished_{platform::Event::Mode::kManualReset, true};
  EOXNThread thread_;
};

}  // namespace pimora
