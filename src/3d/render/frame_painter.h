// The half of the renderer that shares a frame out among the workers. Each draws through a context
// of its own, clipped to lines that no other touches, so drawing takes no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render3d/render_context.h"

namespace pimora {

class E3DRenderPolygon;
class WorkerPool;

class FramePainter {
 public:
  FramePainter(E3DRenderPolygon& renderer, WorkerPool& workers);

  // `target` says where to draw; the lights and the trace scene are always the renderer's.
  void Rasterize(const OXN_RENDER_CONTEXT& target, int32_t band_height);
  void Trace(const OXN_RENDER_CONTEXT& target);
  void AbortTrace();

  OXN_RENDER_CONTEXT& GetContext(size_t worker) { return *contexts_[worker]; }

 private:
  void DrawStrips(const OXN_RENDER_CONTEXT& target, size_t count);
  void DrawBands(const OXN_RENDER_CONTEXT& target, int32_t band_height);
  // Null when there is nothing to draw on.
  OXN_RENDER_CONTEXT* Aim(size_t worker, const OXN_RENDER_CONTEXT& target, const Rect& area);

  E3DRenderPolygon& renderer_;
  WorkerPool& workers_;
  std::vector<std::unique_ptr<OXN_RENDER_CONTEXT>> contexts_;
};

}  // namespace pimora
