// Long waits of a script are made in short slices, so that stopping the script ends them.
#pragma once

#include <algorithm>

#include "platform/threads/wait.h"
#include "script/vm/context.h"

namespace pimora {

struct WaitSlicing {
  uint32_t shortest_sliced;  // A wait that is shorter than this is made in one piece.
  uint32_t slice;
};

// Repeats `attempt`, which waits for the milliseconds it is given, until it succeeds, the time is
// up or the script no longer runs. Gives the last result, or zamErrTimeout without any. A pause,
// which a save or a dump on another thread asks for, is not the end of the wait: it gives
// zamErrAborted, so that the method asks for its call to be made again (RepeatableWaitInSlices
// below).
template <class Attempt>
ZAMError WaitInSlices(RTMValueContext& context, uint32_t milliseconds, WaitSlicing slicing,
                      Attempt attempt) {
  if (milliseconds < slicing.shortest_sliced) return attempt(milliseconds);
  const platform::Deadline deadline(milliseconds);
  ZAMError result = zamErrTimeout;
  while (result.Failed() && !deadline.Expired()) {
    const RunState state = MachineOf(context).GetState();
    if (state != RunState::kRunning) return state == RunState::kPaused ? zamErrAborted : result;
    result = attempt(std::min(slicing.slice, deadline.Remaining()));
  }
  return result;
}

// WaitInSlices() for a script method: a call made again after a pause waits only for what was
// left of its time, and a pause never reaches the script as a time-out. A caller that cannot make
// the call again (a plug-in) gets a time-out, as when the script no longer runs: these methods
// answer nothing else for a wait that did not succeed.
template <class Attempt>
ZAMError RepeatableWaitInSlices(RTMValueContext& context, uint32_t milliseconds,
                                WaitSlicing slicing, Attempt attempt) {
  RTMContext& machine = MachineOf(context);
  const ZAMError result =
      WaitInSlices(context, machine.RepeatableWaitLimit(milliseconds), slicing, attempt);
  machine.RepeatCallIfPaused(result);
  return result == zamErrAborted ? zamErrTimeout : result;
}

}  // namespace pimora
