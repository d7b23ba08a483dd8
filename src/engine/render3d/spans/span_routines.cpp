/*
 * Maps a primitive's flags, colours and textures, together with the render flags and the kernel
 * family, to a SpanRoutines. A RoutineSelector serves a single Select call: one of four branches
 * appends the fetch kernels in the order they must run and adjusts mode_, which starts out solid
 * with the primitive's own transparency and depth mode. The write kernel is looked up last, from
 * whatever mode_ has become by then. The lighting and uses_ramps results tell the span driver
 * which vertex data it has to interpolate.
 */
#include "engine/render3d/spans/span_routines.h"

#include <algorithm>

#include "engine/render3d/spans/fetch_kernels.h"
#include "engine/render3d/spans/write_kernels.h"

namespace pimora {
namespace {

class RoutineSelector {
 public:
  RoutineSelector(const OXN_RENDER_CONTEXT& context, const OXN_PRIMITIVE& primitive)
      : context_(context),
        primitive_(primitive),
        sse_(context.GetKernelFamily() == KernelFamily::kSse),
        has_alpha_(primitive.texture != nullptr && primitive.texture->HasAlpha()),
        mode_{Coverage::kSolid, primitive.transparency != 0, SelectDepthMode()} {}

  SpanRoutines Select() {
    if (primitive_.IsPlane()) {
      SelectForPlane();
    } else if (!primitive_.Has(kShadingTextured)) {
      SelectUntextured();
    } else if (sse_) {
      SelectTextured();
    } else {
      SelectTexturedX87();
    }
    if (LitPerPixel() && primitive_.Has(kShadingRefraction)) {
      mode_ = {Coverage::kSolid, false, mode_.depth};  // Rays have fetched what lies behind.
    }
    routines_.write = SelectWriteKernel(context_.GetKernelFamily(), mode_);
    return routines_;
  }

 private:
  bool RenderFlag(uint32_t flag) const { return (context_.GetRenderFlags() & flag) != 0; }
  bool SurfaceFlag(uint32_t flag) const { return (primitive_.surface->nShadingFlags & flag) != 0; }
  bool LitPerPixel() const { return sse_ && primitive_.Has(kShadingPerPixel); }
  bool Precise() const {
    return sse_ && RenderFlag(kRenderHighPrecision) && mode_.depth != DepthMode::kNone;
  }

  // Called while the constructor is still filling the members, so it may use only context_ and
  // primitive_, which are declared before mode_. Giving kNone when there is no buffer keeps the
  // write kernels from touching a null depth line.
  DepthMode SelectDepthMode() const {
    const bool has_buffer = context_.GetDrawContext().GetTarget().second != nullptr;
    if (!has_buffer || SurfaceFlag(kShadingNoDepth)) return DepthMode::kNone;
    return primitive_.Has(kShadingNoDepthWrite) ? DepthMode::kTestOnly : DepthMode::kTestAndWrite;
  }

  // The longest chains selected here have four kernels, so the array of five keeps a null to end
  // them.
  void Append(SpanKernel kernel) { routines_.fetch[links_++] = kernel; }

  // Must be called once mode_.coverage is final. The smoothing recognises the span's pixels by
  // their stored depth, hence the demand for kTestAndWrite. It asks for the primitive's
  // transparency and not mode_.transparent, which SelectTextured clears for direct lighting.
  void SmoothEdgesIfSolid() {
    const bool solid = mode_.coverage == Coverage::kSolid && primitive_.transparency == 0;
    if (solid && mode_.depth == DepthMode::kTestAndWrite && RenderFlag(kRenderSmoothEdges)) {
      routines_.post = sse_ ? SmoothEdges : SmoothEdgesX87;
    }
  }

  void LetTargetThrough() {
    mode_.coverage = primitive_.Has(kShadingAlphaTest) ? Coverage::kAlphaTest : Coverage::kOver;
  }

  // A plane is always tiled, solid and unlit.
  void SelectForPlane() {
    const bool bilinear =
        sse_ && SurfaceFlag(kShadingBilinear) && RenderFlag(kRenderFilterTextures);
    Append(kernels_.interpolate[true][false]);
    Append(kernels_.sample[true][bilinear]);
    Append((sse_ ? kernels_.shade_texels : kernels_.shade_texels_x87)[false]);
    if (primitive_.fog_density > 0) Append(sse_ ? kernels_.add_fog : kernels_.add_fog_x87);
    routines_.uses_ramps = true;
    mode_.transparent = false;
  }

  void SelectUntextured() {
    Append(kernels_.interpolate[false][Precise()]);
    Append(kernels_.fill_from_ramps);
    routines_.uses_ramps = true;
    if (LitPerPixel()) {
      routines_.lighting =
          primitive_.Has(kShadingTracedMask) ? PixelLighting::kTraced : PixelLighting::kDirect;
    }
    const auto shows_target = [](E3DColorPair pair) { return (pair.multiplier & kColorMask) != 0; };
    // One vertex whose multiplier has a non-zero colour channel is enough to make the whole
    // primitive blend, since the ramps carry that share across its spans.
    if (mode_.transparent || (LitPerPixel() && primitive_.surface->LetsLightThrough()) ||
        std::ranges::any_of(primitive_.colourPairs, shows_target)) {
      mode_.coverage = Coverage::kOver;
    }
    SmoothEdgesIfSolid();
  }

  PixelLighting LightingOfTexture() const {
    if (!LitPerPixel()) return PixelLighting::kNone;
    if (primitive_.Has(kShadingTracedMask)) return PixelLighting::kTraced;
    return primitive_.Has(kShadingTextureAfterLight) ? PixelLighting::kBeforeTexture
                                                     : PixelLighting::kDirect;
  }

  void SelectTextured() {
    const PixelLighting lighting = routines_.lighting = LightingOfTexture();
    // With kTraced or kBeforeTexture the texels must reach the lighting step unshaded, so these
    // two take keep_texels.
    const bool shaded = primitive_.Has(kShadingLitMask) &&
                        (lighting == PixelLighting::kNone || lighting == PixelLighting::kDirect);
    const bool wraps = primitive_.Has(kShadingWrap);
    // The second texture counts only with shading, wrapping and a first texture without alpha. It
    // then turns off bilinear sampling of the first.
    const bool dual = shaded && wraps && !has_alpha_ && primitive_.texture2 != nullptr;
    Append(kernels_.interpolate[true][Precise()]);
    Append(kernels_.sample[wraps][primitive_.Has(kShadingBilinear) && !dual]);
    Append((shaded ? kernels_.shade_texels : kernels_.keep_texels)[has_alpha_]);
    if (dual) Append(kernels_.add_second_texture);
    // kBeforeTexture needs the ramps although its texels are not shaded, because LightPixels takes
    // its material from them.
    routines_.uses_ramps = shaded || lighting == PixelLighting::kBeforeTexture;

    if (has_alpha_) LetTargetThrough();
    if (lighting == PixelLighting::kDirect) {
      mode_.transparent = false;  // The lighting applies the surface's transparency itself.
      if (primitive_.surface->LetsLightThrough()) LetTargetThrough();
    }
    SmoothEdgesIfSolid();
  }

  // This family goes by the vertex colours, not by whether the surface is lit.
  void SelectTexturedX87() {
    const bool wraps = primitive_.Has(kShadingWrap);
    // Wrapping forces shading even when all the colours are neutral, so the second texture below,
    // which needs wrapping, is always added to shaded texels.
    const bool shaded = wraps || std::ranges::any_of(primitive_.colourPairs, [](E3DColorPair pair) {
                          return pair != kNeutralColors;
                        });
    Append(kernels_.interpolate[true][false]);
    Append(kernels_.sample[wraps][false]);
    Append((shaded ? kernels_.shade_texels_x87 : kernels_.keep_texels)[has_alpha_]);
    if (wraps && !has_alpha_ && primitive_.texture2 != nullptr) Append(kernels_.add_second_texture);
    routines_.uses_ramps = shaded;

    if (has_alpha_) LetTargetThrough();
    if (shaded) SmoothEdgesIfSolid();
  }

  const FetchKernels& kernels_ = GetFetchKernels();
  const OXN_RENDER_CONTEXT& context_;
  const OXN_PRIMITIVE& primitive_;
  bool sse_;
  bool has_alpha_;
  WriteMode mode_;
  SpanRoutines routines_;
  size_t links_ = 0;
};

}  // namespace

SpanRoutines SelectSpanRoutines(const OXN_RENDER_CONTEXT& context, const OXN_PRIMITIVE& primitive) {
  return RoutineSelector(context, primitive).Select();
}

}  // namespace pimora
