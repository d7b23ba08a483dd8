/*
 * Plays a volume curve on a worker thread, which evaluates the curve at each tick and hands the
 * result to `apply_`. The thread reads `points_` without a lock, so the curve may only be replaced
 * once the thread has ended. Start, Cancel and Finish therefore take `control_` and go through
 * CancelLocked(), which waits for the thread, before they go on.
 */
#include "host/graphics/resource/volume_envelope.h"

#include <algorithm>
#include <array>

#include "image/engine_thread.h"
#include "platform/threads/wait.h"

namespace pimora {
namespace {

constexpr uint32_t kTickMilliseconds = 66;
constexpr int32_t kFullProgress = 0x10000;

}  // namespace

class VolumeEnvelope::EThread final : public EOXNThread {
 public:
  EThread(VolumeEnvelope& envelope, int32_t duration) : envelope_(envelope), duration_(duration) {}

  // The wait belongs here, because Run() still uses `cancelled_`, which is destroyed right after
  // this body.
  ~EThread() override {
    cancelled_.Set();
    WaitForExit().Ignore();
  }

 protected:
  void OnBeginThread() override {
    EOXNThread::OnBeginThread();
    StartProgress(duration_, kFullProgress);
  }

  uint32_t Run() override {
    int32_t progress = 0;
    // The volume is applied before the test, so even a very short curve is applied once, and the
    // pass that sees full progress applies the end.
    do {
      progress = GetProgress();
      envelope_.apply_(Evaluate(envelope_.points_, double{1} * progress / kFullProgress));
    } while (progress < kFullProgress && !cancelled_.Wait(kTickMilliseconds));
    envelope_.active_ = false;
    return 0;
  }

 private:
  VolumeEnvelope& envelope_;
  const int32_t duration_;
  platform::Event cancelled_;
};

VolumeEnvelope::VolumeEnvelope(std::function<void(StereoVolume)> apply)
    : apply_(std::move(apply)) {}

VolumeEnvelope::~VolumeEnvelope() { Cancel(); }

StereoVolume VolumeEnvelope::Evaluate(std::span<const StereoVolume> points, double time) {
  constexpr size_t kStride = kSegmentPoints - 1;
  const size_t segments = (points.size() - 1) / kStride;
  const double position = time * static_cast<double>(segments);
  // At time 1 the position equals the number of segments, and the cap keeps it in the last one
  // with `done` at 1. With 7 points and time 0.75 the position is 1.5: segment 1, points 3 to 6,
  // halfway.
  const size_t segment = std::min(static_cast<size_t>(position), segments - 1);

  const double done = position - static_cast<double>(segment);
  const double rest = 1 - done;
  const std::array<double, kSegmentPoints> weights = {rest * rest * rest, 3 * rest * rest * done,
                                                      3 * rest * done * done, done * done * done};
  double left = 0;
  double right = 0;
  for (size_t index = 0; index < kSegmentPoints; ++index) {
    left += points[segment * kStride + index].left * weights[index];
    right += points[segment * kStride + index].right * weights[index];
  }
  return {static_cast<float>(left), static_cast<float>(right)};
}

ZAMError VolumeEnvelope::Start(std::vector<StereoVolume> points, int32_t milliseconds) {
  if (points.size() < kSegmentPoints) return zamErrGeneral;
  const std::scoped_lock lock(control_);
  CancelLocked();
  // A negative duration is over before it starts, so it ends the curve at once as 0 does instead
  // of leaving a thread that never reaches the end.
  if (milliseconds <= 0) {
    apply_(points[kSegmentPoints - 1]);
    return zamErrSuccess;
  }

  points_ = std::move(points);
  // Set before the thread begins, since a short curve may clear it before BeginThread() returns.
  active_ = true;
  thread_ = std::make_unique<EThread>(*this, milliseconds);
  const ZAMError result = thread_->BeginThread();
  if (result.Failed()) CancelLocked();
  return result;
}

void VolumeEnvelope::Cancel() {
  const std::scoped_lock lock(control_);
  CancelLocked();
}

void VolumeEnvelope::CancelLocked() {
  thread_.reset();
  active_ = false;
}

void VolumeEnvelope::Finish() {
  const std::scoped_lock lock(control_);
  // Read first, because CancelLocked() clears it. If the curve ends by itself in between, its end
  // is merely applied twice.
  const bool was_active = active_;
  CancelLocked();
  if (was_active) apply_(Evaluate(points_, 1));
}

}  // namespace pimora
