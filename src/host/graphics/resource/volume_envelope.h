// Moves a stereo volume along a curve of cubic Bézier segments, which share the time equally. A
// thread exists only while a curve is running. Script threads may start, end and finish one curve
// at once (saving a sound finishes its curve), so those three take turns.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "base/error.h"

namespace pimora {

struct StereoVolume {
  float left = 1;
  float right = 1;
};

class VolumeEnvelope {
 public:
  // The last point of a segment is the first of the next.
  static constexpr size_t kSegmentPoints = 4;

  // `apply` is called on the envelope's thread too, and must not wait for the owner's.
  explicit VolumeEnvelope(std::function<void(StereoVolume)> apply);
  ~VolumeEnvelope();

  // For `time` from 0 to 1 and at least one segment. Points after the last whole one are unused.
  static StereoVolume Evaluate(std::span<const StereoVolume> points, double time);

  // Fails, and changes nothing, without a whole segment. With no duration it jumps to the end of
  // the first.
  ZAMError Start(std::vector<StereoVolume> points, int32_t milliseconds);
  // Leaves the volume where it has got to.
  void Cancel();
  // Jumps to the end of a running curve.
  void Finish();
  bool IsActive() const { return active_; }

 private:
  class EThread;

  void CancelLocked();

  const std::function<void(StereoVolume)> apply_;
  // Held by Start, Cancel and Finish. Never taken by the curve's thread, which they may wait for.
  std::mutex control_;
  std::vector<StereoVolume> points_;
  std::atomic<bool> active_ = false;
  std::unique_ptr<EThread> thread_;
};

}  // namespace pimora
