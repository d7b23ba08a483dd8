/*
 * Paints flat polygons as horizontal spans with correct perspective. Begin settles what holds for
 * a whole primitive: textures, kernels, clip, buffers and, for traced lighting, the scene. Paint
 * may be called only after Begin has returned true, once for each polygon. It scan-converts the
 * polygon, derives gradients that are linear on the screen, and sends each line through the fetch
 * kernels, the optional lighting and the write kernel. These steps share span_, so a line's values
 * last only until the next BeginLine.
 */
#include "engine/render3d/spans/span_driver.h"

#include <bit>

#include "engine/render3d/lighting/channels.h"
#include "engine/render3d/lighting/traced_lighting.h"

namespace pimora {
namespace {

constexpr double kLargestPlaneDistance = 0x1p97;

// The whole pixels between a span's exact ends, and one more.
int32_t LengthOf(const OXN_SPAN& ends) {
  // The exact ends are left and right plus their fractions. From 10.25 to 14.75 gives 4 + 1 = 5,
  // and from 10.75 to 14.25 gives 4. While the ends are in order the result is at least 1, which
  // matters because the callers divide by it.
  return ends.right - ends.left + (ends.right_fraction >= ends.left_fraction ? 1 : 0);
}

E3DVector ToVector(const SpanVector& vector) {
  return {static_cast<float>(vector[0]), static_cast<float>(vector[1]),
          static_cast<float>(vector[2])};
}

}  // namespace

// The primitive is kept by pointer and read again while its polygons are painted, so it must
// outlive them.
bool SpanDriver::Begin(const OXN_PRIMITIVE& primitive) {
  const DrawTarget& target = context_.GetDrawContext().GetTarget();
  if (target.image == nullptr || target.image->bits_per_pixel != 32 ||
      primitive.surface == nullptr || primitive.transparency >= kInvisible) {
    return false;
  }
  primitive_ = &primitive;
  const uint32_t flags =
      primitive.IsPlane() ? primitive.surface->nShadingFlags : primitive.shadingFlags;
  // A plane without a texture is refused, whereas other primitives can do without one.
  if ((flags & kShadingTextured) != 0 ? !AttachTextures() : primitive.IsPlane()) return false;

  view_ = context_.GetViewOnTarget();
  // The selection reads the textures, so it has to come after AttachTextures has checked them.
  routines_ = SelectSpanRoutines(context_, primitive);
  span_.clip = target.clip;
  span_.transparency = static_cast<int32_t>(primitive.transparency);
  span_.fog_density = primitive.fog_density * 256;
  span_.fog_color = primitive.fog_color;
  ReserveBuffers();
  if (routines_.lighting == PixelLighting::kTraced) NarrowTraceScene();
  return true;
}

bool SpanDriver::AttachTextures() {
  if (!IsUsableTexture(primitive_->texture)) return false;
  span_.texture = TextureView::Of(*primitive_->texture);
  if (primitive_->texture2 == nullptr) return true;
  if (!IsUsableTexture(primitive_->texture2)) return false;
  span_.texture2 = TextureView::Of(*primitive_->texture2);
  // Capping the attenuation at 256 keeps the unsigned subtraction from wrapping: 64 gives a weight
  // of 192, and 300 gives 0.
  span_.texture2_weight =
      static_cast<int32_t>(256 - std::min(primitive_->surface->attenuation, 256U));
  return true;
}

void SpanDriver::ReserveBuffers() {
  // Completing the pairs adds a pixel at each end.
  const size_t length = static_cast<size_t>(span_.clip.Width()) + 2 + kSpanPadding;
  // pairs_ is resized last, so its size vouches for the others. Returning here leaves the pointers
  // below valid, since no storage has moved.
  if (pairs_.size() >= length) return;
  float_buffers_.resize(3 * length);
  pixel_buffers_.resize(2 * length);
  positions_.resize(length);
  normals_.resize(length);
  pairs_.resize(length);
  span_.u = float_buffers_.data();
  span_.v = span_.u + length;
  span_.depths = span_.v + length;
  span_.multipliers = pixel_buffers_.data();
  span_.colors = span_.multipliers + length;
}

void SpanDriver::NarrowTraceScene() {
  // Starts again from the context's scene, because scene_ may still hold the lists narrowed for an
  // earlier primitive.
  scene_ = context_.GetTraceScene();
  const OXN_PRIMITIVE& mesh = *primitive_;
  if (!mesh.IsMesh()) return;
  const TraceParameters& parameters = context_.GetTraceParameters();
  if (mesh.Has(kShadingShadows)) {
    // A ray that starts on the mesh and runs for at most the shadow distance stays within this
    // widened sphere.
    CollectSphereGroups(near_casters_, scene_.shadow_casters, mesh.center,
                        mesh.radius + parameters.shadow_distance);
    scene_.shadow_casters = near_casters_;
  }
  if (mesh.Has(kShadingReflection | kShadingRefraction)) {
    CollectSphereGroups(near_targets_, scene_.bounce_targets, mesh.center,
                        mesh.radius + parameters.bounce_distance);
    scene_.bounce_targets = near_targets_;
  }
}

// A ray r meets the frame at O + uU + vV. Dotting that with V x O leaves only u, and with O x U
// only v.
SpanDriver::Gradients SpanDriver::GradientsOf(const ScreenPolygon& polygon) {
  // The sign turns because the plane's own distance stands on the same side as its normal, and
  // that of Gradients on the other. Here uq and vq stay zero.
  if (polygon.frame == nullptr) {
    return {.q = E3DRealVector(polygon.plane.normal), .distance = -polygon.plane.distance};
  }
  const auto& [origin, u_axis, v_axis] = *polygon.frame;
  const E3DRealVector normal = CrossVector(u_axis, v_axis);
  // U . (V x O) equals O . (U x V), so that factor cancels and u is uq / q. With O = (0, 0, 4), U
  // = (1, 0, 0) and V = (0, 1, 0), the ray (2, 0, 1) has q = 1 and uq = 8, so u = 8; and 4 times
  // the ray is indeed (8, 0, 4).
  return {normal, CrossVector(v_axis, origin), CrossVector(origin, u_axis),
          DotVector(origin, normal)};
}

bool SpanDriver::ScanConvert(const ScreenPolygon& polygon) {
  vertex_colors_.clear();
  vertex_normals_.clear();
  if (routines_.uses_ramps) {
    for (const E3DColorPair pair : polygon.colors) {
      vertex_colors_.push_back(std::bit_cast<SpanColors>(pair));
    }
  }
  if (LightsPixels()) {
    for (const E3DVertex& normal : polygon.normals) {
      vertex_normals_.push_back({normal.x, normal.y, normal.z, 0});
    }
  }
  return ScanConvertPolygon(spans_, span_.clip, polygon.points, vertex_colors_, vertex_normals_);
}

void SpanDriver::Paint(const ScreenPolygon& polygon) {
  if (!ScanConvert(polygon)) return;
  const Gradients gradients = GradientsOf(polygon);
  const bool solvable = std::fabs(gradients.distance) < kLargestPlaneDistance;  // NaN is not.
  if (!solvable) return;
  span_.depth_numerator = gradients.distance * view_.scale;

  int32_t y = spans_.first;
  for (const OXN_SPAN& ends : spans_.spans) {
    BeginLine(y, ends, gradients);
    for (const SpanKernel kernel : routines_.fetch) {
      if (kernel == nullptr) break;
      kernel(span_);
    }
    if (LightsPixels()) LightPixels(y, polygon);
    routines_.write(span_);
    // Runs after the write, because edge smoothing compares the depth buffer with the span's own
    // depths.
    if (routines_.post != nullptr) routines_.post(span_);
    ++y;
  }
}

// Every line starts afresh from the gradients, so a pixel does not depend on where a strip began.
void SpanDriver::BeginLine(int32_t y, const OXN_SPAN& ends, const Gradients& gradients) {
  const DrawTarget& target = context_.GetDrawContext().GetTarget();
  span_.ends = &ends;
  // The buffered run is widened to whole pairs: ends of 5 and 8 give an origin of 4 and a count of
  // 6, for columns 4 to 9.
  span_.origin = ends.left & ~1;
  span_.count = (ends.right | 1) + 1 - span_.origin;
  span_.target_line = target.image->Line(y);
  span_.depth_line = target.second != nullptr ? target.second->Line(y) : nullptr;

  const E3DRealVector ray = {span_.origin - double{view_.center_x}, y - double{view_.center_y},
                             view_.scale};
  // One pixel to the right adds 1 to the ray's x alone, so the step of each value is the x of its
  // gradient.
  span_.q = {DotVector(gradients.q, ray), gradients.q.x};
  span_.uq = {DotVector(gradients.uq, ray), gradients.uq.x};
  span_.vq = {DotVector(gradients.vq, ray), gradients.vq.x};
  if (routines_.uses_ramps) BeginColorRamps(ends);
}

void SpanDriver::BeginColorRamps(const OXN_SPAN& ends) {
  // In 32768ths, so that the shift by 8 below leaves 7 fraction bits. A rise of 200 over a length
  // of 4 gives 200 * 8192 >> 8 = 6400, or 50 a pixel.
  const int32_t reciprocal = 32768 / LengthOf(ends);
  // How far the first buffered pixel lies before the one that has the left colour, in 16.16. The
  // family without SSE ignores the fraction, and takes its first step early.
  const int64_t to_left_end = int64_t{ends.left - span_.origin} << 16;
  const bool sse = context_.GetKernelFamily() == KernelFamily::kSse;
  const int64_t lead = to_left_end + (sse ? int64_t{ends.left_fraction} : -0x10000);

  const auto begin = [&](ColorRamp& ramp, size_t first_byte) {
    for (size_t i = 0; i < ramp.start.size(); ++i) {
      const int32_t left = ends.left_colors[first_byte + i];
      ramp.step[i] = ((ends.right_colors[first_byte + i] - left) * reciprocal) >> 8;
      // The product needs 64 bits: a step can reach 32640 and the lead nearly 0x20000.
      ramp.start[i] =
          (left << ColorRamp::kFractionBits) - static_cast<int32_t>((ramp.step[i] * lead) >> 16);
    }
  };
  begin(span_.multiplier_ramp, 0);
  begin(span_.adder_ramp, sizeof(Pixel));
}

// Finds the position and the normal of each pixel of the span.
void SpanDriver::PlacePixels(int32_t y) {
  const OXN_SPAN& ends = *span_.ends;
  const E3DVector left = ToVector(ends.left_vector);
  const E3DVector step = (ToVector(ends.right_vector) - left) / static_cast<float>(LengthOf(ends));
  const float fraction = static_cast<float>(ends.left_fraction) / 65536;
  for (int32_t x = ends.left; x <= ends.right; ++x) {
    const auto i = static_cast<size_t>(x - ends.left);
    const E3DVector ray = {static_cast<float>(x) - view_.center_x,
                           static_cast<float>(y) - view_.center_y, view_.scale};
    // The ray's z is the view's scale, so this scales it to the point whose z is the depth.
    positions_[i] = ray * (span_.depths[x - span_.origin] / view_.scale);
    // The left vector belongs to the exact end, which lies `fraction` to the right of the first
    // pixel's column, so that pixel steps back from it.
    normals_[i] = left + step * (static_cast<float>(i) - fraction);
  }
}

void SpanDriver::LightPixels(int32_t y, const ScreenPolygon& polygon) {
  PlacePixels(y);
  // The lighting buffers begin at the span's left end but the fetched ones at its even origin, so
  // this is 0 or 1.
  const int32_t first = span_.ends->left - span_.origin;
  const int32_t count = span_.ends->right - span_.ends->left + 1;
  Pixel* const multipliers = span_.multipliers + first;
  Pixel* const colors = span_.colors + first;
  E3DColorPair* const pairs = pairs_.data();
  const bool texel_last = routines_.lighting == PixelLighting::kBeforeTexture;
  for (int32_t i = 0; i < count; ++i) {
    pairs[i] = texel_last ? E3DColorPair{span_.multiplier_ramp.At(first + i),
                                         span_.adder_ramp.At(first + i)}
                          : E3DColorPair{multipliers[i], colors[i]};
  }

  const PointsToLight points = {normals_, positions_, {pairs, static_cast<size_t>(count)}};
  if (routines_.lighting == PixelLighting::kTraced) {
    const TraceBlock block = {{}, polygon.plane.normal, {primitive_, polygon.face_number}};
    TracedLighting(context_, scene_)
        .LightPointsTable(*primitive_->surface, points, {}, block,
                          context_.GetTraceParameters().depth);
  } else {
    LightPoints(context_, *primitive_->surface, points, &polygon.plane.normal);
  }

  for (int32_t i = 0; i < count; ++i) {
    if (texel_last) {
      const ChannelPair lit = ChannelPair::Of(pairs[i]);
      // A lit multiplier of 255 becomes a factor of 256, and so does a fetched multiplier of 0.
      // The fetched multiplier itself stays as it is for the write kernel.
      colors[i] = (Scale(Channels::Of(colors[i]), lit.multiplier + 1) +
                   Scale(lit.adder, 256 - Channels::Of(multipliers[i])))
                      .Pack();
    } else {
      // The lighting's multiplier replaces the fetched one, so it now decides how much of the
      // target a blending write keeps.
      multipliers[i] = pairs[i].multiplier;
      colors[i] = pairs[i].adder;
    }
  }
}

}  // namespace pimora
