/*
 * Binds a target and hands each drawing to one of two workers, one for images and one for shapes,
 * each made on first use. A drawing is prepared against the bound target, clip and origin, then
 * run, and a flag for each worker guards the running step. Binding a target clears both flags, so
 * whatever was prepared has to be prepared again.
 */
#include "image/raster/draw_context.h"

#include "image/raster/image_draw.h"
#include "image/raster/shape_draw.h"

namespace pimora {
namespace {

// Orders the corners before clamping, so a clip from 120 to 90 in a target 100 wide becomes 90 to
// 100. Empty bounds leave early, because std::clamp needs a lower limit that is not above the
// upper one.
Rect ClampInto(const Rect& clip, const Rect& bounds) {
  if (bounds.IsEmpty()) return {};
  const auto column = [&](int32_t x) { return std::clamp(x, bounds.left, bounds.right); };
  const auto line = [&](int32_t y) { return std::clamp(y, bounds.top, bounds.bottom); };
  return {column(std::min(clip.left, clip.right)), line(std::min(clip.top, clip.bottom)),
          column(std::max(clip.left, clip.right)), line(std::max(clip.top, clip.bottom))};
}

}  // namespace

// Defined here because destroying the unique_ptr members needs the complete ImageDraw and
// ShapeDraw, which the header just declares.
OXN_DRAW_CONTEXT::OXN_DRAW_CONTEXT() = default;
OXN_DRAW_CONTEXT::~OXN_DRAW_CONTEXT() = default;

std::unique_ptr<OXN_DRAW_CONTEXT> CreateDrawContext() {
  return std::make_unique<OXN_DRAW_CONTEXT>();
}

ZAMError OXN_DRAW_CONTEXT::SetTarget(const PIXImageBuffer* target, const Rect* clip,
                                     const PIXImageBuffer* second) {
  // Cleared before the checks, so that a refused target cannot leave an older drawing ready to
  // run.
  image_prepared_ = false;
  shape_prepared_ = false;
  const bool usable =
      target != nullptr && (second == nullptr || (second->Dimensions() == target->Dimensions() &&
                                                  second->bits_per_pixel == 32));
  if (!usable) {
    target_ = {};
    return zamErrGeneral;
  }
  const Rect bounds = target->Bounds();
  target_ = {target, ClampInto(clip != nullptr ? *clip : bounds, bounds), second};
  return zamErrSuccess;
}

ZAMError OXN_DRAW_CONTEXT::PrepareDraw(const ESpriteDrawParam& param) {
  if (!image_draw_) image_draw_ = std::make_unique<ImageDraw>();
  // The context's flags join a copy. A kDrawNoSmooth set on the context thus beats a kDrawSmooth
  // in `param`.
  ESpriteDrawParam with_flags = param;
  with_flags.flags |= flags_;
  const ZAMError result = image_draw_->Prepare(with_flags, target_, origin_);
  image_prepared_ = result.Succeeded();
  return result;
}

ZAMError OXN_DRAW_CONTEXT::Draw() {
  if (!image_prepared_) return zamErrNotImplemented;
  image_draw_->Run();
  return zamErrSuccess;
}

bool OXN_DRAW_CONTEXT::DrawImage(const ESpriteDrawParam& param) {
  return PrepareDraw(param).Succeeded() && Draw().Succeeded();
}

OXN_DRAW_CONTEXT::ShapeDraw& OXN_DRAW_CONTEXT::BeginShape(Pixel color, uint32_t transparency,
                                                          uint32_t flags) {
  if (!shape_draw_) shape_draw_ = std::make_unique<ShapeDraw>();
  shape_draw_->Begin(target_, origin_, color, transparency, flags);
  shape_prepared_ = true;
  return *shape_draw_;
}

void OXN_DRAW_CONTEXT::PrepareLine(Point from, Point to, Pixel color, uint32_t transparency,
                                   uint32_t flags) {
  BeginShape(color, transparency, flags).TraceLine(from, to);
}

void OXN_DRAW_CONTEXT::PrepareRectangle(const Rect& rect, Pixel color, uint32_t transparency,
                                        uint32_t flags) {
  BeginShape(color, transparency, flags).TraceRectangle(rect);
}

void OXN_DRAW_CONTEXT::PrepareEllipse(Point center, Size radii, Pixel color, uint32_t transparency,
                                      uint32_t flags) {
  BeginShape(color, transparency, flags).TraceEllipse(center, radii);
}

void OXN_DRAW_CONTEXT::PreparePolygon(std::span<const Point> points, Pixel color,
                                      uint32_t transparency, uint32_t flags) {
  BeginShape(color, transparency, flags).TracePolygon(points);
}

// The flag is tested first because shape_draw_ is null until a shape has been begun. It stays set,
// so one shape can be both filled and framed.
bool OXN_DRAW_CONTEXT::FillShape() { return shape_prepared_ && shape_draw_->Fill(); }

bool OXN_DRAW_CONTEXT::FrameShape() { return shape_prepared_ && shape_draw_->Frame(); }

}  // namespace pimora
