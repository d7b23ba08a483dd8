// Paints one primitive at a time for a render context. Image quads go to the 2D rasteriser; all the
// rest becomes flat polygons for the span driver. It never changes a primitive.
#pragma once

#include <vector>

#include "engine/render3d/geometry/face_geometry.h"
#include "engine/render3d/spans/span_driver.h"

namespace pimora {

class PrimitivePainter {
 public:
  explicit PrimitivePainter(OXN_RENDER_CONTEXT& context) : context_(context), driver_(context) {}

  ZAMError Prepare(const OXN_PRIMITIVE& primitive);
  void PrepareNothing() { task_ = Task::kNothing; }
  void Forget() { task_ = Task::kUnprepared; }
  ZAMError Draw();

 private:
  enum class Task { kUnprepared, kNothing, kImageQuad, kPolygon, kMesh };

  struct ProjectedVertex {
    PointF point;
    uint32_t outside = 0;  // A bit for each bound that the vertex is beyond.
  };

  ZAMError PrepareImageQuad(const OXN_PRIMITIVE& primitive);
  void DrawMesh();
  void ProjectMesh();
  void DrawFace(std::span<const uint32_t> corners, uint32_t number);
  void ClipFace(std::span<const uint32_t> corners, const E3DVector& face_normal);
  void AddCorner(PointF point, const E3DVector& normal, E3DColorPair colors);

  OXN_RENDER_CONTEXT& context_;
  SpanDriver driver_;
  Task task_ = Task::kUnprepared;
  const OXN_PRIMITIVE* primitive_ = nullptr;

  std::vector<ProjectedVertex> projected_;  // The mesh's vertices.
  // The face in hand.
  std::vector<FaceVertex> unclipped_;
  std::vector<FaceVertex> clipped_;
  std::vector<PointF> points_;
  std::vector<E3DVertex> normals_;
  std::vector<E3DColorPair> colors_;
};

}  // namespace pimora
