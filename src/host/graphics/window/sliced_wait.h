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
// up or the script no longer runs. Gives the last result, or zamErrTimeout without any.
template <class Attempt>
ZAMError WaitInSlices(RTMValueContext& context, uint32_t milliseconds, WaitSlicing slicing,
                      Attempt attempt) {
  if (milliseconds < slicing.shortest_sliced) return attempt(milliseconds);
  const platform::Deadline deadline(milliseconds);
  ZAMError result = zamErrTimeout;
  while (result.Failed() && !deadline.Expired() &&
         MachineOf(context).GetState() == RunState::kRunning) {
    result = attempt(std::min(slicing.slice, deadline.Remaining()));
  }
  return result;
}

}  // namespace pimora
