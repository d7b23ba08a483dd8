// What the ray tracer may do, and how far.
#pragma once

#include <cstdint>

namespace pimora {

// Trace features.
constexpr uint32_t kTraceShadows = 0x01;
constexpr uint32_t kTraceColoredShadows = 0x02;  // Translucent casters tint the light.
constexpr uint32_t kTraceHasExtraHitRoom = 0x04;
constexpr uint32_t kTraceReflection = 0x10;
constexpr uint32_t kTraceRefraction = 0x20;
constexpr uint32_t kTraceBackdropOnly = 0x40;  // Rays meet only surfaces with kShadingBackdrop.

struct TraceParameters {
  uint32_t flags = 0;
  float shadow_distance = 0;  // A shadow fades with the distance from its caster, and ends here.
  float bounce_distance = 0;
  int32_t depth = 0;           // How many further rays a ray may lead to; shadows need one.
  int32_t extra_hit_room = 0;  // Casters beyond `depth` that a coloured shadow takes in.
};

// The placement code of a traced primitive.
constexpr uint32_t kPlacementInView = 0x1;
constexpr uint32_t kPlacementNoShadow = 0x2;
constexpr uint32_t kPlacementNoRays = 0x4;

}  // namespace pimora
