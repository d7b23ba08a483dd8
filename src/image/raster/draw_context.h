// The software 2D renderer. Bind a target, then draw images and shapes into it.
//
// Every drawing has two steps. Preparing validates, clips and chooses the kernels; running moves
// pixels, and may be repeated. Something that is valid but invisible prepares successfully and
// draws nothing, so callers need no special case for it.
//
// A context borrows its images, is cheap enough to make on the stack for one drawing, and belongs
// to one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/error.h"
#include "image/image_buffer.h"
#include "image/raster/draw_param.h"
#include "image/raster/span_list.h"

namespace pimora {

// Shape flags. With neither, the colour is a raw pixel value and is stored as it is.
constexpr uint32_t kShapeBlend = 0x001;   // The colour is premultiplied: 0x00RRGGBB adds light.
constexpr uint32_t kShapeInvert = 0x100;  // A channel of 255 inverts, one of 0 gives grey.

struct DrawTarget {
  const PIXImageBuffer* image = nullptr;
  Rect clip;                               // Inside the image.
  const PIXImageBuffer* second = nullptr;  // The depth buffer.
};

class OXN_DRAW_CONTEXT {
 public:
  OXN_DRAW_CONTEXT();
  virtual ~OXN_DRAW_CONTEXT();
  OXN_DRAW_CONTEXT(const OXN_DRAW_CONTEXT&) = delete;
  OXN_DRAW_CONTEXT& operator=(const OXN_DRAW_CONTEXT&) = delete;

  // Drops whatever was prepared. The clip's corners are put in order and clamped into the target,
  // so a clip outside it becomes a strip along its edge. `second` must have the target's size and
  // 32 bits. After a failure nothing is drawn until a call succeeds.
  virtual ZAMError SetTarget(const PIXImageBuffer* target, const Rect* clip = nullptr,
                             const PIXImageBuffer* second = nullptr);
  const DrawTarget& GetTarget() const { return target_; }

  // kDrawSmooth and kDrawNoSmooth, added to every image draw. Other bits are dropped.
  uint32_t GetFlags() const { return flags_; }
  uint32_t SetFlags(uint32_t flags) { return flags_ = flags & (kDrawSmooth | kDrawNoSmooth); }

  // Added to every coordinate except those of the clip.
  Point GetOrigin() const { return origin_; }
  void SetOrigin(Point origin) { origin_ = origin; }

  // zamErrGeneral for a format or blend mode that cannot be drawn, zamErrInvalidParam for a
  // polygon of fewer than three vertices.
  ZAMError PrepareDraw(const ESpriteDrawParam& param);
  // zamErrNotImplemented unless the last PrepareDraw() succeeded.
  ZAMError Draw();
  // Both steps. Returns whether they succeeded.
  bool DrawImage(const ESpriteDrawParam& param);

  void PrepareLine(Point from, Point to, Pixel color, uint32_t transparency = 0,
                   uint32_t flags = 0);
  void PrepareRectangle(const Rect& rect, Pixel color, uint32_t transparency = 0,
                        uint32_t flags = 0);
  void PrepareEllipse(Point center, Size radii, Pixel color, uint32_t transparency = 0,
                      uint32_t flags = 0);
  void PreparePolygon(std::span<const Point> points, Pixel color, uint32_t transparency = 0,
                      uint32_t flags = 0);

  // Paint the inside or the outline of the prepared shape. False when none was prepared, or when
  // it is to invert a target of fewer than 24 bits.
  bool FillShape();
  bool FrameShape();

 private:
  class ImageDraw;
  class ShapeDraw;

  ShapeDraw& BeginShape(Pixel color, uint32_t transparency, uint32_t flags);

  DrawTarget target_;
  uint32_t flags_ = 0;
  Point origin_;
  // Each is made on first use and keeps its buffers from one drawing to the next.
  std::unique_ptr<ImageDraw> image_draw_;
  std::unique_ptr<ShapeDraw> shape_draw_;
  bool image_prepared_ = false;
  bool shape_prepared_ = false;
};

std::unique_ptr<OXN_DRAW_CONTEXT> CreateDrawContext();

}  // namespace pimora
