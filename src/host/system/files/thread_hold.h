// Keeps every other script thread, and on a script thread the main loop, paused while a File reads
// the script's values for a save or a dump, so that none of them changes underneath.
#pragma once

#include "script/vm/context.h"

namespace pimora {

// Lets the threads go however the work ends: it may run out of memory, and the main loop and every
// thread would then stay held for ever.
class ThreadHold {
 public:
  // After a successful RTMContext::BeginHoldingThreads().
  explicit ThreadHold(RTMContext& context) : context_(context) {}
  ~ThreadHold() { context_.EndHoldingThreads(); }
  ThreadHold(const ThreadHold&) = delete;
  ThreadHold& operator=(const ThreadHold&) = delete;

 private:
  RTMContext& context_;
};

}  // namespace pimora
