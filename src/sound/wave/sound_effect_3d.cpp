/*
 * Turns a position and a velocity into left and right volumes, which change only when
 * UpdateVolume() is called.
 */
#include "sound/wave/sound_effect_3d.h"

namespace pimora {

void E3DSoundEffect::SetPosition(const E3DVector& position, bool track_velocity) {
  if (track_velocity) velocity_ = position - position_;
  position_ = position;
}

ZAMError E3DSoundEffect::UpdateVolume() {
  const double distance = GetVectorLength(position_);
  if (distance == 0) return SetVolume(1, 1);

  const double next_distance = GetVectorLength(position_ + velocity_);
  double scale = distance > reference_distance_ ? reference_distance_ / distance : 1.0;
  // The lesser of distance and reference, over the next distance, and at most 1: reference 2,
  // distance 4, next 8 gives 0.25.
  scale = next_distance > 0 && distance * scale < next_distance ? scale * distance / next_distance
                                                                : 1.0;
  const double side = position_.x / distance;
  return SetVolume(static_cast<float>((1 - side) * scale), static_cast<float>((1 + side) * scale));
}

}  // namespace pimora
