// One prepared image draw of a draw context: where the source lands and which routine takes it
// there. It keeps copies of the headers, so only the pixels have to outlive the preparation.
#pragma once

#include <optional>
#include <vector>

#include "image/raster/draw_context.h"
#include "image/raster/span_pipeline.h"

namespace pimora {

class OXN_DRAW_CONTEXT::ImageDraw {
 public:
  // `param` already holds the context's flags.
  ZAMError Prepare(ESpriteDrawParam param, const DrawTarget& target, Point origin);
  void Run();

 private:
  enum class Routine {
    kNothing,
    kCopy,
    kCopyIndexes,
    kExpandPalette,
    kComposeCoverage,
    kConvertFormat,
    kLines,        // The span pipeline, line for line.
    kSampledSpans  // The span pipeline along spans_.
  };

  struct CoverageColors {
    Pixel dim;
    Pixel light;
    uint32_t transparency;
    bool adds;
    friend bool operator==(const CoverageColors&, const CoverageColors&) = default;
  };

  // Both return whether anything is visible.
  bool PlaceUpright(const ESpriteDrawParam& param, const Rect& clip, Point origin);
  bool PlaceTransformed(const ESpriteDrawParam& param, const Rect& clip, Point origin);

  bool SelectBlockRoutine(const ESpriteDrawParam& param);
  ZAMError SelectPipeline(const ESpriteDrawParam& param);
  void LoadPalette(bool for_pipeline);
  void LoadCoverageColors(const CoverageColors& wanted);

  void RunUpright(const PIXImageBuffer& source, const Box& written);
  void RunLines(const PIXImageBuffer& target, const PIXImageBuffer& source);
  void RunSampledSpans(const PIXImageBuffer& source);
  void RunConversion(const PIXImageBuffer& target, const PIXImageBuffer& source);

  Routine routine_ = Routine::kNothing;
  PIXImageBuffer target_;
  std::optional<PIXImageBuffer> depth_;
  PIXImageBuffer source_;
  Box source_part_;
  uint32_t transparency_ = 0;
  bool smooth_ = false;

  Point corner_;  // Upright: where source_part_ lands.

  // Transformed: the walk along the first line from column 0, and its change from line to line.
  OXN_SPAN_LIST spans_;
  Rect clip_;
  SampleWalk walk_;
  int64_t line_step_x_ = 0;
  int64_t line_step_y_ = 0;
  std::vector<PointF> outline_;

  ColorTable colors_ = {};
  std::optional<CoverageColors> coverage_;  // What colors_ holds; text repeats it glyph by glyph.
  SpanBuffer span_buffer_;
  SpanComposer composer_;
};

}  // namespace pimora
