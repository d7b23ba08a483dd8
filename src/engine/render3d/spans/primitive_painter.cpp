/*
 * Draws one processed primitive in two steps: Prepare() decides what has to be done and notes it
 * in task_, and Draw() carries it out. Image quads go to the 2D draw context. Polygons and meshes
 * go to the span driver, whose Begin() must succeed before anything is painted. A polygon is
 * handed over as it stands, while a mesh is projected at draw time, and its faces are culled,
 * clipped to the near plane where needed and painted one by one. The point, normal and colour
 * lists are members shared by these steps and refilled for each face.
 */
#include "engine/render3d/spans/primitive_painter.h"

#include "base/math/rounding.h"

namespace pimora {
namespace {

constexpr float kRightAngle = 1.5707964F;
constexpr float kFaceGrazingSine = 1.0F / 256;
// The largest whole number that survives 16 bits of fraction in a signed 32-bit integer: 32767 *
// 65536 fits, 32768 * 65536 does not.
constexpr float kLargestFixedPoint = 32767;

// The bounds that a vertex may be beyond. One before the near plane is on no side of the screen.
constexpr uint32_t kLeft = 0x01;
constexpr uint32_t kRight = 0x02;
constexpr uint32_t kAbove = 0x04;
constexpr uint32_t kBelow = 0x08;
constexpr uint32_t kTooNear = 0x10;

// Sixteen bits of fraction, so 1.5 becomes 98304.
Point ToFixedPoint(PointF point) {
  return {RoundFloatToInt(point.x * 65536), RoundFloatToInt(point.y * 65536)};
}

E3DVector NormalAt(const OXN_PRIMITIVE& mesh, uint32_t vertex, const E3DVector& face_normal) {
  if (mesh.vectorAttributes.empty()) return face_normal;
  return mesh.vectorAttributes[vertex];
}

}  // namespace

ZAMError PrimitivePainter::Prepare(const OXN_PRIMITIVE& primitive) {
  // Only the pointer is kept, so the primitive must outlive every Draw() that follows.
  primitive_ = &primitive;
  // Set before anything can fail, so that after an error Draw() refuses instead of repeating the
  // previous primitive.
  task_ = Task::kUnprepared;
  if (primitive.IsImageQuad()) return PrepareImageQuad(primitive);

  // From here on nothing fails. A primitive out of view, or one that the driver declines, stays at
  // kNothing and draws successfully as nothing.
  task_ = Task::kNothing;
  if (primitive.IsMesh()) {
    if (IsMeshInView(primitive, context_) && driver_.Begin(primitive)) task_ = Task::kMesh;
    return zamErrSuccess;
  }
  ScreenExtent extent;
  extent.Include(primitive.screenPoints);
  if (!extent.Misses(context_.GetClip()) && driver_.Begin(primitive)) task_ = Task::kPolygon;
  return zamErrSuccess;
}

ZAMError PrimitivePainter::PrepareImageQuad(const OXN_PRIMITIVE& primitive) {
  if (primitive.texture == nullptr) return zamErrInvalidParam;
  const auto& quad = primitive.quad;
  // Checked before ToFixedPoint(), which would overflow. A quad placed this far out counts as
  // invisible, not as an error.
  if (std::max(std::fabs(quad.position.x), std::fabs(quad.position.y)) > kLargestFixedPoint) {
    task_ = Task::kNothing;
    return zamErrSuccess;
  }

  OXN_DRAW_CONTEXT& draw = context_.GetDrawContext();
  const bool ignores_depth =
      primitive.surface != nullptr && (primitive.surface->nShadingFlags & kShadingNoDepth) != 0;
  // Needs both a depth buffer on the target and a surface that does not opt out. A quad without a
  // surface is tested.
  const bool tests_depth = draw.GetTarget().second != nullptr && !ignores_depth;
  Point corner = ToFixedPoint(quad.position);
  const Point pivot = ToFixedPoint(quad.center);
  const AffineAxes axes = ComputeAffineAxes(corner, &pivot, quad.scale.x, quad.scale.y, quad.angle,
                                            kRightAngle, AngleUnit::kRadians);
  RETURN_IF_ERROR(draw.PrepareDraw(
      {.flags = kDrawFixedPoint | kDrawTransformed | (tests_depth ? kDrawDepthTest : 0),
       .x = corner.x,
       .y = corner.y,
       .image = primitive.texture,
       .transparency = primitive.transparency,
       .z = primitive.center.z,
       .matrix = &axes}));
  // Reached only when the draw context has accepted the quad; an error above leaves kUnprepared in
  // place.
  task_ = Task::kImageQuad;
  return zamErrSuccess;
}

ZAMError PrimitivePainter::Draw() {
  switch (task_) {
    case Task::kUnprepared:
      return zamErrGeneral;
    case Task::kNothing:
      break;
    case Task::kImageQuad:
      return context_.GetDrawContext().Draw();
    case Task::kPolygon:
      driver_.Paint({primitive_->screenPoints, primitive_->colourPairs,
                     primitive_->vectorAttributes, primitive_->plane,
                     primitive_->texture != nullptr ? &primitive_->frame : nullptr});
      break;
    case Task::kMesh:
      DrawMesh();
      break;
  }
  return zamErrSuccess;
}

void PrimitivePainter::DrawMesh() {
  ProjectMesh();
  const std::span<const uint32_t> faces = primitive_->faces;
  uint32_t number = 0;
  // Each face is a corner count followed by that many vertex indices. In {3, 0, 1, 2, 4, 0, 2, 3,
  // 4} the faces start at places 0 and 4. The number advances for skipped faces too, so a face
  // keeps its number in every strip.
  for (size_t place = 0; place < faces.size(); place += 1 + faces[place], ++number) {
    // In a strip most faces end here, so nothing else may come before this.
    const std::span<const uint32_t> corners = faces.subspan(place + 1, faces[place]);
    uint32_t all_outside = ~0U;
    // A bit survives only if all corners are beyond the same bound. Left (0x01) with left and
    // above (0x05) leaves 0x01, and the face is skipped; left with right leaves 0, since the face
    // may cross the screen. A face wholly before the near plane is skipped as well.
    for (const uint32_t vertex : corners) all_outside &= projected_[vertex].outside;
    if (all_outside == 0) DrawFace(corners, number);
  }
}

void PrimitivePainter::ProjectMesh() {
  // Includes the origin of the draw context, so the points can be compared with the clip, which is
  // in target coordinates.
  const RenderView view = context_.GetViewOnTarget();
  const float near_z = context_.GetNearZ();
  const Rect& clip = context_.GetClip();
  const PointF first = {static_cast<float>(clip.left), static_cast<float>(clip.top)};
  // The clip includes its last column and line, whose far edges lie one further on.
  const PointF last = {static_cast<float>(clip.right + 1), static_cast<float>(clip.bottom + 1)};

  const std::span<const E3DVertex> positions = primitive_->positions;
  // Only ever grows, so entries past this mesh's vertices may be left over from another one.
  if (projected_.size() < positions.size()) projected_.resize(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    const PointF point = view.Project(positions[i]);
    const uint32_t sides = (point.x < first.x ? kLeft : 0) | (point.x > last.x ? kRight : 0) |
                           (point.y < first.y ? kAbove : 0) | (point.y > last.y ? kBelow : 0);
    // The point of a vertex that is too near may be meaningless, even infinite. It is never drawn,
    // because ClipFace() projects anew. A vertex exactly on the near plane counts as too near.
    projected_[i] = {point, positions[i].z > near_z ? sides : kTooNear};
  }
}

void PrimitivePainter::DrawFace(std::span<const uint32_t> corners, uint32_t number) {
  const OXN_PRIMITIVE& mesh = *primitive_;
  const KernelFamily family = context_.GetKernelFamily();
  // The first three corners stand for the whole face, so every face needs at least three, and they
  // determine both its plane and its texture mapping.
  const Triangle triangle = {mesh.positions[corners[0]], mesh.positions[corners[1]],
                             mesh.positions[corners[2]]};
  std::optional<E3DPlane> plane =
      PlaneThrough(triangle, family == KernelFamily::kSse ? kFaceGrazingSine : 0);
  if (!plane) return;
  // The first corner's normal decides which side is the front. Meshes without normals use the
  // plane's own.
  const bool front = OrientPlane(*plane, NormalAt(mesh, corners[0], plane->normal));
  if (!front && mesh.Has(kShadingOneSided)) return;

  points_.clear();
  normals_.clear();
  colors_.clear();
  const auto too_near = [&](uint32_t vertex) { return projected_[vertex].outside == kTooNear; };
  // One corner before the near plane is enough to require clipping. Otherwise the points from
  // ProjectMesh() are used again.
  if (std::ranges::any_of(corners, too_near)) {
    ClipFace(corners, plane->normal);
  } else {
    for (const uint32_t vertex : corners) {
      AddCorner(projected_[vertex].point, NormalAt(mesh, vertex, plane->normal),
                mesh.colourPairs[vertex]);
    }
  }

  TextureFrame frame;
  const std::span<const PointF> texels = mesh.texture_coordinates;
  if (!texels.empty()) {
    // Solved from the original corners, not the clipped ones, so clipping does not shift the
    // texture.
    frame =
        SolveTextureFrame(triangle, {texels[corners[0]], texels[corners[1]], texels[corners[2]]},
                          mesh.texture_scale, family);
  }
  driver_.Paint({points_, colors_, normals_, *plane, texels.empty() ? nullptr : &frame, number});
}

void PrimitivePainter::ClipFace(std::span<const uint32_t> corners, const E3DVector& face_normal) {
  const OXN_PRIMITIVE& mesh = *primitive_;
  unclipped_.clear();
  for (const uint32_t vertex : corners) {
    unclipped_.push_back(
        {mesh.positions[vertex], NormalAt(mesh, vertex, face_normal), mesh.colourPairs[vertex]});
  }
  // Each edge yields at most one kept corner and one crossing with the near plane, hence two
  // entries per corner.
  clipped_.resize(2 * corners.size());
  const int weight_bits = context_.GetKernelFamily() == KernelFamily::kSse ? 9 : 8;
  const RenderView view = context_.GetViewOnTarget();
  for (const FaceVertex& vertex :
       ClipToNearPlane(unclipped_, context_.GetNearZ(), weight_bits, clipped_)) {
    AddCorner(view.Project(vertex.position), vertex.normal, vertex.colors);
  }
}

void PrimitivePainter::AddCorner(PointF point, const E3DVector& normal, E3DColorPair colors) {
  points_.push_back(point);
  colors_.push_back(colors);
  // The normals are either one for each point or none at all, and the driver receives them in that
  // form.
  if (driver_.LightsPixels()) normals_.emplace_back(normal);
}

}  // namespace pimora
