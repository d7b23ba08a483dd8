// What a script tells a SuperSprite about an effect. Each effect reads only a few of the members.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/math/vector.h"
#include "image/geometry.h"

namespace pimora {

// Saved games hold these numbers.
enum class EffectType : int32_t {
  kNothing = 0,
  kTileImage,
  kFilterWhite,
  kFilterLight,
  kFilterBlack,
  kFilterDark,
  kRasterScroll,
  kWaveCircle,
  kShimmer,
  kMeshWarp,
  kShadingOff,
  kShadingLight,
  kSmashParticle2D,
  kSmashParticle3D,
};

// Ignores case. An unknown name is kNothing.
EffectType FindEffectType(std::u16string_view name);

// Bits of `nFlags`.
constexpr uint32_t kEffectFadesOut = 0x1;       // RasterScroll and ShadingOff, with the degree.
constexpr uint32_t kEffectRepaintsWhole = 0x4;  // A changed pixel may show anywhere.

// An effect has run its course at this degree, though some go on beyond it.
constexpr int32_t kFullDegree = 256;

struct EffectParam {
  EffectType type = EffectType::kNothing;
  uint32_t nFlags = 0;
  int32_t nInterval =
      0;  // Milliseconds from one step to the next; 0: only scripts move the effect.
  int32_t nDegreeStep = 0;

  // Waves.
  int32_t nShakingWidth = 0;
  int32_t nMeshSize = 0;      // Also the side of a smashed piece that has no shape image.
  int32_t nMeshDivision = 0;  // 1 makes the rows of pieces overlap like bricks.
  int32_t nFrequency = 0;

  // Tiles.
  Size sizeView = {};
  Point ptSpeed = {};

  // Smashing.
  int32_t nAlphaRange = 0;
  int32_t nMilliSecPerDegree = 0;  // The flying time that kFullDegree stands for.
  Point ptSmashPoint = {};         // From the middle of the image.
  float rSmashDelay = 0;           // Milliseconds for each pixel from that point.
  float rSmashPower = 0;
  float rRandomPower = 0;
  float rDeceleration = 0;
  E3DVector vVelocity = {};
  E3DVector vGravity = {};
  E3DVector vRevSpeed = {};
  E3DVector vRevRandom = {};
};

// The shapes that a MeshWarp runs through. Every grid lists its points row by row.
struct KeyMeshes {
  Size points = {};  // One more than the cells, in each direction.
  int32_t frame_count = 0;
  std::vector<PointF> base = {};    // Where the points lie on the image.
  std::vector<PointF> frames = {};  // One grid after another.
};

}  // namespace pimora
