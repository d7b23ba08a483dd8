// The lossy encoder's decisions. None of them is part of the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/hux/hux_info.h"

namespace pimora::hux {

// Whether the signal turns much rougher part of the way through. Digital silence does, too.
bool HasTransient(std::span<const float> samples, int32_t threshold);

// The angle, 0 to 3, by which every second pair of `count` is best turned back onto an axis.
int ChooseStereoAngle(const float* left, const float* right, size_t count);

// These two take the spectra, of 2^degree values each, of the channels that share the code.
// Strong bands hide more noise, so they get smaller weights.
uint32_t ChooseWeightCode(std::span<float* const> spectra, int degree,
                          const HUXEncodeParameters& parameters);
uint16_t ChooseStep(std::span<float* const> spectra, int degree, const float* weights,
                    double quality);

}  // namespace pimora::hux
