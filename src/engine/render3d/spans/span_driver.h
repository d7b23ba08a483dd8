// Paints flat polygons, one after another, with the kernels of the primitive they belong to: it
// scan-converts each, and takes every line through fetch, per-pixel lighting and write. Its buffers
// only ever grow, so painting does not allocate.
#pragma once

#include <span>
#include <vector>

#include "engine/render3d/render_context.h"
#include "engine/render3d/spans/span_routines.h"
#include "engine/render3d/trace/ray.h"

namespace pimora {

struct ScreenPolygon {
  std::span<const PointF> points;
  std::span<const E3DColorPair> colors;
  std::span<const E3DVertex> normals;  // Needed only for per-pixel lighting.
  E3DPlane plane;
  const TextureFrame* frame = nullptr;  // Null without a texture.
  uint32_t face_number = 0;
};

class SpanDriver {
 public:
  explicit SpanDriver(const OXN_RENDER_CONTEXT& context) : context_(context) {}

  // False when the primitive is invisible, or the target or a texture is of no use.
  bool Begin(const OXN_PRIMITIVE& primitive);
  bool LightsPixels() const { return routines_.lighting != PixelLighting::kNone; }
  void Paint(const ScreenPolygon& polygon);

 private:
  // Each vector, dotted with the ray through a pixel, gives the value of its name there.
  struct Gradients {
    E3DRealVector q;
    E3DRealVector uq = {};
    E3DRealVector vq = {};
    double distance = 0;  // The plane is q . p = distance.
  };

  static Gradients GradientsOf(const ScreenPolygon& polygon);
  bool AttachTextures();
  void ReserveBuffers();
  void NarrowTraceScene();
  bool ScanConvert(const ScreenPolygon& polygon);
  void BeginLine(int32_t y, const OXN_SPAN& ends, const Gradients& gradients);
  void BeginColorRamps(const OXN_SPAN& ends);
  void PlacePixels(int32_t y);
  void LightPixels(int32_t y, const ScreenPolygon& polygon);

  const OXN_RENDER_CONTEXT& context_;
  const OXN_PRIMITIVE* primitive_ = nullptr;
  RenderView view_;
  SpanRoutines routines_;
  SpanState span_;

  OXN_SPAN_LIST spans_;
  std::vector<SpanColors> vertex_colors_;
  std::vector<VertexVector> vertex_normals_;
  std::vector<float> float_buffers_;
  std::vector<Pixel> pixel_buffers_;

  // For per-pixel lighting, from the span's left end on.
  std::vector<E3DVertex> positions_;
  std::vector<E3DVertex> normals_;
  std::vector<E3DColorPair> pairs_;

  // What the primitive's rays can reach.
  TraceScene scene_;
  std::vector<SphereGroup> near_casters_;
  std::vector<SphereGroup> near_targets_;
};

}  // namespace pimora
