// A worker thread with a message queue. By default it dispatches messages until a quit; give it a
// procedure or override Run() for anything else.
//
// Stopping is the owner's business: post a quit or set a flag, then wait. Neither Close() nor the
// destructor does so, and the running thread uses the object until it has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/thread/sync_object.h"
#include "platform/threads/message_queue.h"
#include "platform/threads/thread.h"

namespace pimora {

// 0 when it cannot be found out.
uint32_t zamGetProcessorCount();

class ZAMThread : public ZAMSyncObject {
  ZAM_CLASS(ZAMThread, ZAMObject);

  // Gives the thread's exit code.
  using Procedure = std::function<uint32_t()>;

  // Returns once OnBeginThread() has run on the new thread. Fails while a thread is held, even an
  // ended one: Close() first.
  virtual ZAMError BeginThread(Procedure procedure = nullptr, size_t stack_size = 0);
  void Close() override;

  // zamErrSuccess when it has ended, else zamErrTimeout; zamErrGeneral without a thread.
  ZAMError WaitForExit(uint32_t milliseconds = kInfinite, uint32_t* exit_code = nullptr) const;
  // The same while dispatching the caller's own messages; zamErrAborted when it took a quit.
  ZAMError WaitPumpingMessages(uint32_t milliseconds = kInfinite,
                               const platform::MessageFilter& filter = {}) const;

  // As platform::CurrentThreadId() gives it; 0 without a thread.
  uint32_t GetThreadId() const { return thread_ ? thread_->id() : 0; }
  // Null without a thread.
  std::shared_ptr<platform::MessageQueue> GetMessageQueue() const;
  bool PostQuit() const { return thread_ && thread_->queue()->PostQuit(); }

 protected:
  // These run on the new thread.
  virtual void OnBeginThread() {}
  virtual void OnEndThread() {}
  virtual uint32_t Run();
  virtual void DispatchThreadMessage(const platform::Message& message) { message.Dispatch(); }

  // Asked only after the handle has been signalled.
  virtual uint32_t GetExitCode() const;

 private:
  std::shared_ptr<platform::Thread> thread_;
};

}  // namespace pimora
