// The material of a primitive. Amounts count 256 as 1.0.
#pragma once

#include <cstdint>

#include "engine/render3d/color_pair.h"
#include "image/image_buffer.h"

namespace pimora {

// Shading flags. Model files and scripts hold these as numbers.
constexpr uint32_t kShadingLitMask = 0x000000FF;  // With none of these a surface ignores light.
constexpr uint32_t kShadingLit = 0x00000001;
constexpr uint32_t kShadingTextureAfterLight = 0x00000002;  // Light the colours, then the texel.
constexpr uint32_t kShadingPerPixel = 0x00000004;
constexpr uint32_t kShadingShadows = 0x00000010;
constexpr uint32_t kShadingReflection = 0x00000020;
constexpr uint32_t kShadingRefraction = 0x00000040;
constexpr uint32_t kShadingTracedMask = kShadingShadows | kShadingReflection | kShadingRefraction;
constexpr uint32_t kShadingWrap = 0x00000100;  // Otherwise the texture's edge is repeated.
constexpr uint32_t kShadingAlphaTest = 0x00000200;
constexpr uint32_t kShadingBilinear = 0x00000400;
constexpr uint32_t kShadingTextured = 0x00001000;
constexpr uint32_t kShadingEnvironment = 0x00002000;        // Mirrors its own near texture.
constexpr uint32_t kShadingGlobalEnvironment = 0x00004000;  // Mirrors the view block's image.
constexpr uint32_t kShadingOneSided = 0x00010000;
constexpr uint32_t kShadingNoDepth = 0x00020000;
constexpr uint32_t kShadingNoDepthWrite = 0x00040000;
constexpr uint32_t kShadingCastsNoShadow = 0x01000000;
constexpr uint32_t kShadingHiddenFromRays = 0x04000000;
constexpr uint32_t kShadingBackdrop = 0x08000000;  // Met only by rays that meet nothing else.

// Textures must be full 32-bit buffers. The second is added to the first, weakened by the
// attenuation, where coordinates wrap.
struct TextureLevel {
  ImageRef texture;
  ImageRef texture2;
};

// The fields are in the order in which model files store them.
struct E3DSurfaceAttribute {
  uint32_t nShadingFlags = 0;
  uint32_t reserved1 = 0;
  Pixel rgbColorMul = 0;
  Pixel rgbColorAdd = 0;
  TextureLevel near_level = {};
  float level_distance = 0;  // From this depth on the far level is used...
  uint32_t level_shift = 0;  // ...whose size is the near one's, halved this many times.
  TextureLevel far_level = {};
  uint32_t attenuation = 0;
  uint32_t reserved2 = 0;
  int32_t nAmbient = 0;
  int32_t nDiffusion = 0;
  int32_t nSpecular = 0;
  int32_t specular_width = 0;  // The highlight ends where the cosine falls to this.
  int32_t nTransparency = 0;
  int32_t nDeepness = 0;       // More transparency where the surface is seen head on.
  E3DColorPair emission = {};  // The colours of the surface in the dark.
  int32_t reflectivity = 0;
  float refraction_ratio = 0;

  E3DColorPair Colors() const { return {rgbColorMul, rgbColorAdd}; }
  bool LetsLightThrough() const { return nTransparency != 0 || nDeepness != 0; }
};

}  // namespace pimora
