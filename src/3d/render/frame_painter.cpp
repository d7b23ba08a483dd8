/*
 * Splits the drawing of a frame over the workers by aiming a context for each at the target,
 * clipped to part of its area. Rasterize() chooses between one strip per worker and smaller bands
 * handed out on demand; in both, RenderPart() comes before FinishPart() for the same lines.
 * Trace() aims every context at the whole area and has the workers trace lines with context 0 as
 * the shared keeper.
 */
#include "3d/render/frame_painter.h"

#include <algorithm>
#include <atomic>

#include "3d/render/render_polygon.h"
#include "3d/render/worker_pool.h"

namespace pimora {
namespace {

// Fewer are not worth waking a thread for.
constexpr int32_t kLeastPixelsPerStrip = 4096;

// Counted from the top of the area, and without `end`.
Rect LinesOf(const Rect& area, int64_t first, int64_t end) {
  return area.Intersection({area.left, SaturateCoordinate(area.top + first), area.right,
                            SaturateCoordinate(area.top + end - 1)});
}

}  // namespace

FramePainter::FramePainter(E3DRenderPolygon& renderer, WorkerPool& workers)
    : renderer_(renderer), workers_(workers), contexts_(workers.size()) {
  for (auto& context : contexts_) context = CreateRenderContext();
}

OXN_RENDER_CONTEXT* FramePainter::Aim(size_t worker, const OXN_RENDER_CONTEXT& target,
                                      const Rect& area) {
  OXN_RENDER_CONTEXT& context = GetContext(worker);
  if (context.CopyState(target, &area).Failed()) return nullptr;
  // Comes after CopyState(), so that the renderer's lights and trace scene replace whatever came
  // with the target.
  context.ShareScene(*renderer_.GetRenderContext());
  return &context;
}

void FramePainter::Rasterize(const OXN_RENDER_CONTEXT& target, int32_t band_height) {
  const Rect& area = target.GetClip();
  // At width 640 a strip needs 4096 / 640 = 6 lines; above width 4096 the quotient is 0 and
  // becomes 1. The area must not be empty here, which RenderFrame() sees to.
  const int32_t least_lines = std::max(kLeastPixelsPerStrip / area.Width(), 1);
  const int32_t strips =
      std::clamp(area.Height() / least_lines, 1, static_cast<int32_t>(workers_.size()));
  if (workers_.size() > 1 && band_height > 0 && area.Height() / strips > band_height) {
    DrawBands(target, band_height);
  } else {
    DrawStrips(target, static_cast<size_t>(strips));
  }
}

void FramePainter::DrawStrips(const OXN_RENDER_CONTEXT& target, size_t count) {
  const Rect area = target.GetClip();
  const auto boundary = [&](size_t strip) {
    // Spreads the remainder: 10 lines in 3 strips split at 0, 3, 6 and 10.
    return static_cast<int64_t>(strip * static_cast<size_t>(area.Height()) / count);
  };
  workers_.Run(count, [&](size_t worker) {
    const Rect strip = LinesOf(area, boundary(worker), boundary(worker + 1));
    OXN_RENDER_CONTEXT* context = Aim(worker, target, strip);
    if (context == nullptr) return;
    renderer_.RenderPart(*context, worker);
    workers_.MarkPassed(worker);
    renderer_.FinishPart(*context, worker);
  });
}

void FramePainter::DrawBands(const OXN_RENDER_CONTEXT& target, int32_t band_height) {
  const Rect area = target.GetClip();
  std::atomic<int64_t> next_line = 0;
  const auto take_band = [&](size_t worker) -> OXN_RENDER_CONTEXT* {
    const int64_t first = next_line.fetch_add(band_height);
    if (first >= area.Height()) return nullptr;
    return Aim(worker, target, LinesOf(area, first, first + band_height));
  };

  workers_.Run(workers_.size(), [&](size_t worker) {
    while (auto* context = take_band(worker)) renderer_.RenderPart(*context, worker);
  });
  // Starts a second pass over the same bands. A band may go to another worker this time, so
  // take_band() aims a context at it again.
  next_line = 0;
  workers_.Run(workers_.size(), [&](size_t worker) {
    workers_.MarkPassed(worker);  // All drawing is done.
    while (auto* context = take_band(worker)) renderer_.FinishPart(*context, worker);
  });
}

void FramePainter::Trace(const OXN_RENDER_CONTEXT& target) {
  for (size_t worker = 0; worker < workers_.size(); ++worker) {
    if (Aim(worker, target, target.GetClip()) == nullptr) return;
  }
  OXN_RENDER_CONTEXT& keeper = GetContext(0);
  if (keeper.BeginLineBands().Succeeded()) {
    workers_.Run(workers_.size(),
                 [&](size_t worker) { GetContext(worker).TraceLines(&keeper).Ignore(); });
  }
  renderer_.FinishPart(keeper, 0);
}

void FramePainter::AbortTrace() {
  for (const auto& context : contexts_) context->AbortTrace().Ignore();
}

}  // namespace pimora
