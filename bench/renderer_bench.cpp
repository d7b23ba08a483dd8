// The polygon renderer beside Mesa's llvmpipe, and beside itself on one thread.

#include "compare.h"
#include "support/ball_scene.h"

namespace pimora::bench {
namespace {

using test::BallScene;

// 50,000 triangles.
constexpr Size kScreen = {1280, 720};
constexpr Size kBalls = {10, 5};

// A whole frame, from the joints to the pixels.
Workload Rasterize(uint32_t thread_mode) {
  // Scene and renderer are made once per run, outside the timed loop. The loop itself builds,
  // clears and renders, so the work on the joints is timed with the pixels.
  return [=](benchmark::State& state) {
    BallScene scene(kScreen, kBalls);
    E3DRenderPolygon renderer;
    bool drawn = scene.Attach(renderer, thread_mode).Succeeded();
    for (auto _ : state) {
      // && stops a frame at its first failing step, and &= keeps that failure: once `drawn` is
      // false, later frames that succeed cannot turn it true again.
      drawn &= scene.Build(renderer, /*asynchronous=*/true).Succeeded() &&
               scene.Clear().Succeeded() && renderer.RenderFrame().Succeeded();
    }
    if (!drawn) state.SkipWithError("the frame was not drawn");
  };
}

// It uses every processor, unless LP_NUM_THREADS says otherwise.
void RasterizeWithMesa(benchmark::State& state) {
  BallScene scene(kScreen, kBalls);
  // No Build call transforms the joints here, so it is done once by hand. Only Draw is timed,
  // which leaves that work out of Mesa's time though it is in ours.
  for (const auto& joint : scene.root.GetSubJoints()) joint->TransformAsRoot();
  test::MesaRenderer mesa(scene);
  mesa.Draw();  // Compiles its shaders.
  for (auto _ : state) mesa.Draw();
}

Workload Trace(uint32_t thread_mode) {
  return [=](benchmark::State& state) {
    // A quarter of each side is 320 x 180, so 57,600 pixels are traced where 921,600 are
    // rasterised.
    BallScene scene({kScreen.width / 4, kScreen.height / 4}, kBalls);
    E3DRenderPolygon renderer;
    bool drawn = scene.Attach(renderer, thread_mode).Succeeded();
    OXN_RENDER_CONTEXT& context = *renderer.GetRenderContext();
    drawn &=
        context.SetTraceParameters({kTraceShadows | kTraceReflection, 1000, 1000, 2}).Succeeded();
    context.SetRenderFlags(kRenderShadows);
    renderer.EnableTracing(true);
    // The scene is built once, before the loop, so the loop times the tracing and not the
    // preparation.
    drawn &= scene.Build(renderer).Succeeded();
    for (auto _ : state) drawn &= renderer.RenderFrame(nullptr, /*traced=*/true).Succeeded();
    if (!drawn) state.SkipWithError("the frame was not drawn");
  };
}

}  // namespace

void RegisterComparisons() {
  constexpr double kFourTimesAsFast = 0.25;  // Meant for eight processors.
  // The limit lets our renderer take up to twice llvmpipe's time, with both free to use every
  // processor.
  Compare("50,000 lit, textured triangles", Rasterize(kRenderOnAllProcessors), "llvmpipe",
          RasterizeWithMesa, 2);
  Compare("rasterising on all threads", Rasterize(kRenderOnAllProcessors), "one thread",
          Rasterize(kRenderOnOneThread), kFourTimesAsFast);
  Compare("tracing on all threads", Trace(kRenderOnAllProcessors), "one thread",
          Trace(kRenderOnOneThread), kFourTimesAsFast);
}

}  // namespace pimora::bench
