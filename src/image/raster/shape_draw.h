// One prepared shape of a draw context: its runs, already clipped, and how to paint them.
#pragma once

#include <array>
#include <vector>

#include "image/raster/draw_context.h"
#include "image/raster/image_filters.h"
#include "image/raster/span_kernels.h"

namespace pimora {

class OXN_DRAW_CONTEXT::ShapeDraw {
 public:
  // Starts an empty shape. Exactly one of the tracing calls follows.
  void Begin(const DrawTarget& target, Point origin, Pixel color, uint32_t transparency,
             uint32_t flags);

  void TraceLine(Point from, Point to);
  void TraceRectangle(const Rect& rect);
  void TraceEllipse(Point center, Size radii);
  void TracePolygon(std::span<const Point> points);

  bool Fill();
  bool Frame();

 private:
  enum class Paint { kPlain, kBlend, kInvert };

  struct Run {
    int32_t left;
    int32_t right;
  };

  // Takes the run of the next line. False once the shape has left the clip for good.
  bool AddRun(int64_t y, int64_t left, int64_t right);

  bool CanPaint() const;
  void PaintRun(int32_t y, Run run);
  void StoreColor(int32_t y, Run run) const;
  void BlendColor(uint8_t* address, size_t count);
  void Invert(uint8_t* address, size_t count) const;

  PIXImageBuffer target_;
  Rect clip_;
  Point origin_;
  int32_t first_line_ = 0;
  std::vector<Run> runs_;

  Paint paint_ = Paint::kPlain;
  Pixel color_ = 0;
  SpanWriter blend_writer_ = nullptr;
  std::vector<Pixel> color_line_;  // Copies of color_, as the source for blend_writer_.
  std::array<ToneTable, 3> inversion_ = {};

  std::vector<PointF> outline_;
  OXN_SPAN_LIST outline_spans_;
};

}  // namespace pimora
