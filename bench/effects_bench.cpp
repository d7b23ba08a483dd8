// Particles beside pygame, and full-screen effects beside the nearest thing that pixman does.
#include <pixman.h>

#include <array>
#include <memory>

#include "compare.h"
#include "engine/render3d/render_context.h"
#include "host/graphics/effects/mesh_effects.h"
#include "host/graphics/particles/particle_system.h"
#include "host/graphics/sprite/sprite.h"
#include "image/holder/animation.h"

namespace pimora::bench {
namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
// As in particles.py. So many that starting Python hardly counts.
constexpr int kParticleFrames = 400;

using PixmanImage = std::unique_ptr<pixman_image_t, decltype(&pixman_image_unref)>;

// Neighbouring pixels differ, so the picture is not a flat area, and each call yields the same
// one. Both sides of a comparison therefore work on equal input.
ImageRef MakeScreen() {
  ImageRef image = CreateImageBuffer(kImageRgb, kWidth, kHeight, 32);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) SetImagePixel(*image, x, y, (x * 7919U) ^ (y * 104729U));
  }
  return image;
}

void OurParticles(benchmark::State& state) {
  const auto spark = std::make_shared<PIXAnimation>();
  FillImageBuffer(*spark->CreateImage(kImageRgba, 16, 16, 32), 0x80804020).Ignore();
  ParticleSystem system(1);
  system.images = {{spark, {8, 8}}};
  system.param = {.rGenWidth = kWidth / 2.0,
                  .rGenHeight = kHeight / 2.0,
                  .rGenAngleRange = 360,
                  .rGenVelocity = 1,
                  .rZoom = 1};
  // Created once, before timing starts. Later iterations carry on from the state that the earlier
  // ones left.
  system.CreateParticles(10000, {kWidth / 2.0F, kHeight / 2.0F});

  const ImageRef screen = MakeScreen();
  OXN_DRAW_CONTEXT context;
  context.SetTarget(screen.get()).Ignore();
  // One iteration is a whole run of kParticleFrames frames, to be set against one complete run of
  // the Python script.
  for (auto _ : state) {
    for (int frame = 0; frame < kParticleFrames; ++frame) {
      system.AdvanceTime(16, {});
      // Clears the previous frame; Draw() blends, so without this the particles would pile up on
      // the screen.
      FillImageBuffer(*screen, 0).Ignore();
      system.Draw(context, {.nFlags = kDrawBlend});
    }
  }
}

Workload OurEffect(const EffectParam& param) {
  return [=](benchmark::State& state) {
    const ImageRef screen = MakeScreen();
    ESpriteServer sprite;
    sprite.AttachImage(MakeScreen().get());
    OXN_RENDER_CONTEXT target;
    target.SetTarget(screen.get()).Ignore();
    target.GetDrawContext().SetFlags(kDrawSmooth);
    const auto effect = CreateImageEffect(sprite, param, 0);
    int32_t degree = 0;
    for (auto _ : state) {
      // Moves on before drawing, so the first pass uses 8. Stepping through the degrees spreads
      // the measurement over the stages of the effect instead of timing a single one.
      degree = (degree + 8) % kFullDegree;
      if (degree == 0) effect->OnImageChanged();  // Each run pays for its blur levels.
      effect->SetDegree(degree);
      effect->Draw(target, *sprite.GetImage(), degree);
    }
  };
}

// A diagonal ramp, the usual shape of a wipe.
ImageRef MakeMask() {
  ImageRef mask = CreateImageBuffer(kImageGrey, kWidth, kHeight, 8);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      // Rises from 0 at the top left to (1279 + 719) * 255 / 2000 = 254 at the bottom right, as
      // the division truncates. The result always fits the 8-bit pixel.
      SetImagePixel(*mask, x, y, static_cast<uint32_t>((x + y) * 255 / (kWidth + kHeight)));
    }
  }
  return mask;
}

// A full-screen picture that fades along its alpha image, degree by degree, over the screen.
void OurWipe(benchmark::State& state) {
  const ImageRef picture_image = MakeScreen();
  ESpriteServer screen;
  screen.CreateImage(kImageRgb, kWidth, kHeight, 32);
  RTMSprite wipe;
  wipe.CreateSprite({kImageRgb, kWidth, kHeight});
  // Ownership passes to `wipe`; the returned pointer is kept just to set the picture up.
  EImageSprite* const picture = wipe.AdoptSprite(0, std::make_unique<EImageSprite>());
  picture->AttachImage(picture_image.get());
  picture->SetVisible(true);
  wipe.SetAlphaBuffer(MakeMask().get(), 16);
  wipe.SetVisible(true);
  screen.AddSprite(0, &wipe);
  int32_t degree = 0;
  for (auto _ : state) {
    // The degree changes before each update, so successive passes draw different stages of the
    // fade.
    degree = (degree + 8) % kFullDegree;
    wipe.SetBlendDegree(degree);
    screen.Update();
  }
}

// The same picture over the screen through a fixed mask.
void PixmanWipe(benchmark::State& state) {
  // pixman_image_create_bits() uses the given pixels in place instead of copying them. The screens
  // and the mask are declared before the pixman images so that they outlive them.
  const std::array<ImageRef, 2> screens = {MakeScreen(), MakeScreen()};
  const ImageRef mask = MakeMask();
  const PixmanImage source(
      pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                               reinterpret_cast<uint32_t*>(screens[0]->first_line),
                               static_cast<int>(screens[0]->pitch)),
      pixman_image_unref);
  const PixmanImage target(
      pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                               reinterpret_cast<uint32_t*>(screens[1]->first_line),
                               static_cast<int>(screens[1]->pitch)),
      pixman_image_unref);
  const PixmanImage alpha(pixman_image_create_bits(PIXMAN_a8, kWidth, kHeight,
                                                   reinterpret_cast<uint32_t*>(mask->first_line),
                                                   static_cast<int>(mask->pitch)),
                          pixman_image_unref);
  for (auto _ : state) {
    // The x8r8g8b8 source counts as opaque, so the mask alone decides the mix: each pixel becomes
    // source * mask + target * (1 - mask).
    pixman_image_composite32(PIXMAN_OP_OVER, source.get(), alpha.get(), target.get(), 0, 0, 0, 0, 0,
                             0, kWidth, kHeight);
  }
}

// Copies a screen through the filter and transform that `configure` sets.
Workload Pixman(void (*configure)(pixman_image_t*)) {
  return [=](benchmark::State& state) {
    const std::array<ImageRef, 2> screens = {MakeScreen(), MakeScreen()};
    // Wraps an image's own pixels without a copy, so `screens` must stay alive as long as the
    // results. The deleter drops pixman's reference only, not the pixels.
    const auto wrap = [](const ImageRef& image) {
      return PixmanImage(pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                                                  reinterpret_cast<uint32_t*>(image->first_line),
                                                  static_cast<int>(image->pitch)),
                         pixman_image_unref);
    };
    const PixmanImage source = wrap(screens[0]);
    const PixmanImage target = wrap(screens[1]);
    // Both filters sample beyond the picture's edges. Padding repeats the border pixels there,
    // where pixman would otherwise read transparent black.
    pixman_image_set_repeat(source.get(), PIXMAN_REPEAT_PAD);
    configure(source.get());
    for (auto _ : state) {
      // SRC replaces the target without blending, so the cost is that of sampling the source.
      pixman_image_composite32(PIXMAN_OP_SRC, source.get(), nullptr, target.get(), 0, 0, 0, 0, 0, 0,
                               kWidth, kHeight);
    }
  };
}

void BoxBlur(pixman_image_t* image) {
  // A pixman convolution kernel starts with its width and height, followed by the weights: 2 + 3 *
  // 3 = 11 values.
  std::array<pixman_fixed_t, 11> kernel;
  // In 16.16 fixed point each weight is 65536 / 9 = 7281. Nine of them sum to 65529, just below
  // one, so the blur cannot brighten the picture. The fill also covers the two size entries, which
  // is why they are set afterwards.
  kernel.fill(pixman_fixed_1 / 9);
  kernel[0] = kernel[1] = pixman_int_to_fixed(3);
  pixman_image_set_filter(image, PIXMAN_FILTER_CONVOLUTION, kernel.data(), kernel.size());
}

void Shear(pixman_image_t* image) {
  // Maps target positions to source positions in 16.16 fixed point. Each row shifts x by 3000 /
  // 65536, about 0.046 pixels, and each column shifts y by about -0.031. Most samples thus fall
  // between pixels and need real interpolation, and the right end of the top row reads some 39
  // rows above the picture.
  const pixman_transform_t shear = {
      {{pixman_fixed_1, 3000, 0}, {-2000, pixman_fixed_1, 0}, {0, 0, pixman_fixed_1}}};
  pixman_image_set_transform(image, &shear);
  pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
}

}  // namespace

void RegisterComparisons() {
  // The peer's time includes starting Python and loading pygame; the frame count is high to make
  // that share small.
  Compare("10000 particles", OurParticles, "pygame",
          Command("/usr/bin/python3 " SCRIPT_DIR "/particles.py"), 1);
  Compare("wipe", OurWipe, "pixman masked", PixmanWipe, 1.5);
  // Any ratio up to 1.5 meets the target, so ours may take half as long again as the plain 3 by 3
  // convolution.
  Compare("blur", OurEffect({.type = EffectType::kShadingOff}), "pixman 3x3", Pixman(BoxBlur), 1.5);
  Compare(
      "mesh warp",
      OurEffect(
          {.type = EffectType::kWaveCircle, .nShakingWidth = 6, .nMeshSize = 32, .nFrequency = 60}),
      "pixman affine", Pixman(Shear), 1.5);
}

}  // namespace pimora::bench
