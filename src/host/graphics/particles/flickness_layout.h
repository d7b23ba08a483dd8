// The one script structure that flat and 3D particles have in common.
#pragma once

#include "host/graphics/particles/particle_param.h"
#include "host/graphics/script_structures.h"

namespace pimora {

template <>
struct ScriptLayout<ParticleFlickness> {
  static void Members(auto& wobble, auto visit) {
    visit(u"rAmplitude", wobble.rAmplitude);
    visit(u"rAmplitudeRange", wobble.rAmplitudeRange);
    visit(u"rFrequency", wobble.rFrequency);
    visit(u"rFrequencyRange", wobble.rFrequencyRange);
  }
};

}  // namespace pimora
