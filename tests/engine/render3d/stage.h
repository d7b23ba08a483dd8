// A small target with a depth buffer, and shapes to put in front of it. The view's scale is the
// target's width, so at a depth of kStageSize one unit is one pixel.
#pragma once

#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/processor.h"
#include "engine/render3d/render_context.h"
#include "support/printers.h"

namespace pimora {

constexpr int32_t kStageSize = 64;

// Positions, normals and data run in parallel, one entry per vertex. Faces is one flat list in
// which the number of corners comes before their indices, as in {4, 0, 1, 2, 3} for a quad.
struct Shape {
  std::vector<E3DVertex> positions;
  std::vector<E3DVertex> normals;
  std::vector<VertexData> data;
  std::vector<uint32_t> faces;

  MeshInput With(const E3DSurfaceAttribute& surface) const {
    // The input keeps the address of the surface, not a copy of it.
    return {kPrimitiveNormals | kPrimitiveTextureCoordinates,
            &surface,
            positions,
            normals,
            data,
            faces};
  }
};

// A parallelogram that faces the way of down x across, with texels from 0 to `texels`.
inline Shape Sheet(E3DVector corner, E3DVector across, E3DVector down, float texels = 15) {
  // The corners go round by way of across and then down. With across along x and down along y, the
  // normal is (0, 0, -1), towards the eye.
  return {{corner, corner + across, corner + across + down, corner + down},
          std::vector<E3DVertex>(4, NormalizeVector(CrossVector(down, across))),
          {VertexData::From(PointF{0, 0}), VertexData::From(PointF{texels, 0}),
           VertexData::From(PointF{texels, texels}), VertexData::From(PointF{0, texels})},
          {4, 0, 1, 2, 3}};
}

// Faces the eye and fills the view.
inline Shape Wall(float z) { return Sheet({-z, -z, z}, {2 * z, 0, 0}, {0, 2 * z, 0}); }

// A grid of rings + 1 lines by 2 * rings + 1 columns. The last column repeats the places of the
// first, a full turn later, so that its texel coordinates can go on counting. With 24 rings that
// makes 1225 vertices and 2304 triangles.
inline Shape Ball(E3DVector center, float radius, uint32_t rings = 24) {
  Shape ball;
  const uint32_t columns = 2 * rings + 1;
  const float step = std::numbers::pi_v<float> / static_cast<float>(rings);
  for (uint32_t i = 0; i < (rings + 1) * columns; ++i) {
    const uint32_t ring = i / columns;
    const PointF grid = {static_cast<float>(i % columns), static_cast<float>(ring)};
    const float waist = std::sin(grid.y * step);
    const E3DVector normal = {waist * std::cos(grid.x * step), -std::cos(grid.y * step),
                              waist * std::sin(grid.x * step)};
    ball.positions.emplace_back(center + normal * radius);
    ball.normals.emplace_back(normal);
    ball.data.push_back(VertexData::From(grid));
    // The first line and the first column have no neighbours before them to form a quad with, and
    // the indices below would wrap around.
    if (ring == 0 || i % columns == 0) continue;
    // Splits the quad that ends at vertex i. With 49 columns, vertex 50 gives the triangles 50,
    // 49, 1 and 49, 0, 1. At a pole one of the two has practically no area, because the vertices
    // of that line share a place.
    ball.faces.insert(ball.faces.end(),
                      {3, i, i - 1, i - columns, 3, i - 1, i - columns - 1, i - columns});
  }
  return ball;
}

// Blue counts the columns and green the lines, in sixteens.
inline ImageRef CoordinateTexture() {
  ImageRef texture = CreateImageBuffer(kImageRgb, 16, 16, 32);
  for (int i = 0; i < 256; ++i) {
    // Texel (10, 4) becomes 0x0040A0, so a colour can be read back as a place.
    SetImagePixel(*texture, i % 16, i / 16, PackBgra(i % 16 * 16, i / 16 * 16, 0, 0));
  }
  return texture;
}

inline ImageRef PlainTexture(Pixel texel, uint32_t format = kImageRgb) {
  ImageRef texture = CreateImageBuffer(format, 16, 16, 32);
  FillImageBuffer(*texture, texel).Ignore();
  return texture;
}

// Both levels hold the same texture, so the choice between them cannot change the picture.
inline E3DSurfaceAttribute Textured(const ImageRef& texture, uint32_t flags = 0) {
  return {.nShadingFlags = kShadingTextured | flags,
          .rgbColorMul = kColorMask,
          .near_level = {texture},
          .far_level = {texture}};
}

// The largest difference in one channel; the top byte does not count.
inline int ColorDistance(Pixel a, Pixel b) {
  return std::max({std::abs(BlueOf(a) - BlueOf(b)), std::abs(GreenOf(a) - GreenOf(b)),
                   std::abs(RedOf(a) - RedOf(b))});
}

// The processor type is set outside the stage and outlives it, so the destructor detects the real
// one again. While two stages exist, the one made last decides.
struct Stage {
  explicit Stage(KernelFamily family = KernelFamily::kSse) {
    DetectProcessorType(family == KernelFamily::kSse ? kProcessorSse | kProcessorSse2
                                                     : kProcessorMmx);
    EXPECT_OK(context.SetTarget(target.get(), nullptr, depth.get()));
    Clear();
  }
  ~Stage() { DetectProcessorType(); }

  void Clear(Pixel color = 0) const {
    EXPECT_OK(FillImageBuffer(*target, color));
    // Without this, depths from the last picture could hide what is drawn next.
    EXPECT_OK(FillImageBuffer(*depth, kClearDepth));
  }
  // The primitive lives on the stage's heap and must not be used after the stage is gone.
  OXN_PRIMITIVE* Make(const PrimitiveInput& input) const {
    return context.ProcessPrimitive(heap.get(), context.CreatePrimitive(heap.get(), input));
  }
  void Draw(const OXN_PRIMITIVE* primitive) {
    ASSERT_NE(primitive, nullptr);
    // DrawPrimitive() takes no argument and draws what was prepared last, so the two calls belong
    // together.
    ASSERT_OK(context.PreparePrimitive(*primitive));
    ASSERT_OK(context.DrawPrimitive());
  }
  void Draw(const PrimitiveInput& input) { Draw(Make(input)); }

  Pixel ColorAt(int32_t x, int32_t y) const { return GetImagePixel(*target, x, y) & kColorMask; }
  float DepthAt(int32_t x, int32_t y) const {
    // A depth pixel holds the bits of a float, not a whole number.
    return std::bit_cast<float>(GetImagePixel(*depth, x, y));
  }
  // Pixel (x, y) is entry y * 64 + x. Unlike ColorAt(), this keeps the top byte.
  std::vector<Pixel> Picture() const {
    std::vector<Pixel> pixels;
    for (int32_t i = 0; i < kStageSize * kStageSize; ++i) {
      pixels.push_back(GetImagePixel(*target, i % kStageSize, i / kStageSize));
    }
    return pixels;
  }

  ImageRef target = CreateImageBuffer(kImageRgb, kStageSize, kStageSize, 32);
  ImageRef depth = CreateImageBuffer(kImageZBuffer, kStageSize, kStageSize, 32);
  StackHeapPtr heap{zamStackHeapCreate()};
  // Declared last and so destroyed first, while the heap and the images are still there.
  OXN_RENDER_CONTEXT context;
};

}  // namespace pimora
