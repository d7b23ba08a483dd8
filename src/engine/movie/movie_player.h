// What the two movie players share. Play() runs on a thread of the caller's and paces the pictures
// by the soundtrack's clock; while it runs, other threads may only stop it and set its volume.
#pragma once

#include "engine/movie/soundtrack.h"
#include "platform/threads/wait.h"

namespace pimora {

class MoviePlayer {
 public:
  virtual ~MoviePlayer() = default;

  // From the present position. Success at the end, zamErrTimeout when stopped.
  virtual ZAMError Play() = 0;
  virtual ZAMError RewindMovie() = 0;

  // Ends Play() after its current frame, and every later one too until ClearStop().
  void Stop() { stop_.Set(); }
  void ClearStop() { stop_.Reset(); }

  MovieSoundtrack& GetSoundtrack() { return soundtrack_; }

 protected:
  bool IsStopping() const { return stop_.IsSet(); }
  // Cut short by Stop().
  void Wait(uint32_t milliseconds) { stop_.Wait(milliseconds); }

  // The last step of Play(), which gives its result.
  ZAMError Finish() {
    soundtrack_.Stop();
    return IsStopping() ? zamErrTimeout : zamErrSuccess;
  }

  MovieSoundtrack soundtrack_;

 private:
  platform::Event stop_;
};

}  // namespace pimora
