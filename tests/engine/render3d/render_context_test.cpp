/*
 * Checks how a render context hands its state to another, how its render flags change the shading
 * flags of a surface, and that threads do not share the context of oxnGetTaskRenderContext(). The
 * copy is the step by which a second context comes to draw into a band of the same target.
 */
#include "engine/render3d/render_context.h"

#include <thread>

#include "base/processor.h"
#include "support/printers.h"

namespace pimora {
namespace {

TEST(RenderContext, CopiesItsStateIntoANarrowerClip) {
  const ImageRef target = CreateImageBuffer(kImageRgb, 40, 20, 32);
  OXN_RENDER_CONTEXT source;
  ASSERT_OK(source.SetTarget(target.get()));
  source.GetDrawContext().SetOrigin({3, 4});
  source.SetRenderFlags(kRenderFilterTextures);
  // The draw context loses its target before the copy, yet the copy still gets one, so it comes
  // from the render context itself.
  ASSERT_OK(source.GetDrawContext().SetTarget(nullptr));

  OXN_RENDER_CONTEXT copy;
  const Rect band = {-5, 10, 100, 14};
  ASSERT_OK(copy.CopyState(source, &band));
  EXPECT_EQ(copy.GetDrawContext().GetTarget().clip, (Rect{0, 10, 39, 14}));
  EXPECT_EQ(copy.GetView(), (RenderView{20, 10, 40}));
  // The view's centre, (20, 10), moved by the origin (3, 4).
  EXPECT_EQ(copy.GetViewOnTarget(), (RenderView{23, 14, 40}));
  EXPECT_EQ(copy.GetRenderFlags(), kRenderFilterTextures);

  const Rect outside = {50, 50, 60, 60};
  EXPECT_EQ(copy.CopyState(source, &outside), zamErrGeneral);
  // Even the failed copy leaves a clip inside the target, the last pixel.
  EXPECT_EQ(copy.GetDrawContext().GetTarget().clip, (Rect{39, 19, 39, 19}));
}

TEST(RenderContext, RenderFlagsForceAndMaskShading) {
  OXN_RENDER_CONTEXT context;
  context.SetRenderFlags(kRenderPixelLighting | kRenderShadows);
  // 0x004 is added, while 0x400 and 0x020 are taken away.
  EXPECT_EQ(context.EffectiveShadingFlags(0x421), 0x005U);
  context.SetRenderFlags(kRenderFilterTextures);
  EXPECT_EQ(context.EffectiveShadingFlags(0x421), 0x401U);

  ClearProcessorType(kProcessorSse2);
  context.SetRenderFlags(kRenderHighPrecision | kRenderSmoothEdges);
  // Detected again before the check: the flag was already dropped when it was set.
  DetectProcessorType();
  EXPECT_EQ(context.GetRenderFlags(), kRenderSmoothEdges);
}

TEST(RenderContext, EachThreadHasItsOwn) {
  const OXN_RENDER_CONTEXT* mine = &oxnGetTaskRenderContext();
  std::thread([mine] { EXPECT_NE(&oxnGetTaskRenderContext(), mine); }).join();
  EXPECT_EQ(&oxnGetTaskRenderContext(), mine);
}

}  // namespace
}  // namespace pimora
