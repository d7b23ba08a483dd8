// A sound with a place around the listener, who is at the origin with the x axis to the right.
#pragma once

#include "base/math/vector.h"
#include "sound/wave/wave_sound.h"

namespace pimora {

class E3DSoundEffect : public EWaveSound {
  ZAM_CLASS(E3DSoundEffect, EWaveSound);

  using EWaveSound::EWaveSound;

  // Beyond this distance the sound grows fainter.
  void SetReferenceDistance(double distance) { reference_distance_ = distance; }
  // With `track_velocity` the step from the last position becomes the velocity.
  void SetPosition(const E3DVector& position, bool track_velocity);
  void SetVelocity(const E3DVector& velocity) { velocity_ = velocity; }

  // Sets both volumes from the position and the velocity.
  ZAMError UpdateVolume();

 private:
  double reference_distance_ = 1.0;
  E3DVector position_;
  E3DVector velocity_;
};

}  // namespace pimora
