// Lights as callers describe them, in camera space.
#pragma once

#include <cstdint>

#include "base/math/vector.h"
#include "image/image_buffer.h"

namespace pimora {

// The kind of light, in the low bits of the type.
constexpr uint32_t kLightKindMask = 0xF;
constexpr uint32_t kLightDepthCue = 0;  // Fog, complete at `brightness` beyond `parameter`.
constexpr uint32_t kLightAmbient = 1;
constexpr uint32_t kLightDirectional = 2;
constexpr uint32_t kLightScaledAmbient = 3;  // Counts 255 as full intensity.
constexpr uint32_t kLightPoint = 4;
constexpr uint32_t kLightHasFrame = 0x80000000;

// The shadow map of a directional light: the scene's depths as seen from `origin` along `axis`.
struct E3DLightFrame {
  E3DVector origin = {};
  E3DVector axis = {};
  E3DVector image_origin = {};  // The corner of the map on its image plane.
  E3DVector u_axis = {};        // Offsets in that plane, dotted with these, give column and line.
  E3DVector v_axis = {};
  ImageRef depth_image = {};  // 32-bit floats.
  float bias = 0;
  float slope = 0;  // Further bias where the light grazes the surface.
};

struct E3DLightEntry {
  uint32_t type = 0;
  Pixel color = 0;
  float brightness = 0;
  float parameter = 0;
  E3DVector vector = {};  // The way a directional light travels; where a point light is.
  const E3DLightFrame* frame = nullptr;  // Read only with kLightHasFrame.

  uint32_t Kind() const { return type & kLightKindMask; }
};

}  // namespace pimora
