// Sprite trees beside SDL's software renderer, and text beside SDL_ttf.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <memory>

#include "compare.h"
#include "engine/render3d/render_context.h"
#include "platform/modules/fonts/font_catalog.h"
#include "platform/text/unicode.h"
#include "sprite/core/sprite_server.h"
#include "sprite/text/font_image.h"

namespace pimora::bench {
namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int32_t kSpriteCount = 1000;
constexpr int32_t kSide = 64;
constexpr int32_t kFontSize = 24;
constexpr std::u16string_view kLine =
    u"吾輩は猫である。名前はまだ無い。 The quick brown fox jumps over it.";

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

Surface MakeScreen() {
  return {SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_XRGB8888),
          SDL_FreeSurface};
}

ImageRef MakeSoftBall() {
  ImageRef ball = CreateImageBuffer(kImageRgba, kSide, kSide, 32);
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      // The alpha is full up to about 10 pixels from the centre, 140 at a distance of 20, and zero
      // from 32 on, so the ball fades out before it meets the edge.
      const int alpha = SaturateChannel(std::lround(380 - 12 * std::hypot(x - 32, y - 32)));
      // The colours are fractions of alpha, so none exceeds it: 140 gives 140, 70 and 35.
      SetImagePixel(*ball, x, y, PackBgra(alpha, alpha / 2, alpha / 4, alpha));
    }
  }
  return ball;
}

// Each frame moves a sprite 3 right and 2 down, wrapping at the edges. Sprite 14 starts at 1358 %
// 1280 = 78 and 742 % 720 = 22. Both sides use this function, so they draw the same layout.
Point PlaceOf(int32_t index, int32_t frame) {
  return {(index * 97 + frame * 3) % kWidth, (index * 53 + frame * 2) % kHeight};
}

// The result runs from 1 to 359 and is never 0, so no sprite in the rotating test is left upright.
float AngleOf(int32_t index, int32_t frame) {
  return static_cast<float>((index + frame) % 359 + 1);
}

// `moving` is how many sprites change in each timed frame, though all 1000 stay on the screen.
// That shows what the server saves when little or nothing moves.
Workload OurSprites(int32_t moving, bool rotated) {
  return [=](benchmark::State& state) {
    const ImageRef ball = MakeSoftBall();
    ESpriteServer screen;
    screen.CreateImage(kImageRgb, kWidth, kHeight, 32);
    // The vector keeps its size from here on, because the server is given the address of each
    // sprite. It is declared after the screen and the ball, so the sprites are destroyed first.
    std::vector<EImageSprite> sprites(kSpriteCount);
    // Only the first `count` sprites get new parameters before the update. With a count of 0 the
    // update runs alone.
    const auto show_frame = [&](int32_t count, int32_t frame) {
      for (int32_t index = 0; index < count; ++index) {
        sprites[index].SetParameter({.nFlags = kDrawBlend,
                                     .ptDstPos = PlaceOf(index, frame),
                                     .ptRevCenter = {kSide / 2, kSide / 2},
                                     .rRevAngle = rotated ? AngleOf(index, frame) : 0});
      }
      screen.Update();
    };
    for (EImageSprite& sprite : sprites) {
      sprite.AttachImage(ball.get());
      sprite.SetVisible(true);
      // Adding at the current count appends, so the sprites keep the order of their indexes.
      screen.AddSprite(screen.GetSpriteCount(), &sprite);
    }
    int32_t frame = 0;
    // The first picture, with every sprite new, is drawn before the timing starts.
    show_frame(kSpriteCount, frame);
    for (auto _ : state) show_frame(moving, ++frame);
  };
}

Workload SdlSprites(bool rotated) {
  return [=](benchmark::State& state) {
    const ImageRef ball = MakeSoftBall();
    const Surface screen = MakeScreen();
    SDL_Renderer* const renderer = SDL_CreateSoftwareRenderer(screen.get());
    SDL_Texture* const texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                   SDL_TEXTUREACCESS_STATIC, kSide, kSide);
    SDL_UpdateTexture(texture, nullptr, ball->first_line, static_cast<int>(ball->pitch));
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    int32_t frame = 0;
    for (auto _ : state) {
      ++frame;
      // This side clears the screen and draws all the sprites again in each frame.
      SDL_RenderClear(renderer);
      for (int32_t index = 0; index < kSpriteCount; ++index) {
        const Point centre = PlaceOf(index, frame);
        // PlaceOf gives the centre, while SDL wants the upper left corner: 78 and 22 become 46 and
        // -10, and SDL clips what falls outside.
        const SDL_Rect place = {centre.x - kSide / 2, centre.y - kSide / 2, kSide, kSide};
        // A null centre turns the sprite about the middle of its rectangle, the point that
        // ptRevCenter names in OurSprites.
        SDL_RenderCopyEx(renderer, texture, nullptr, &place, rotated ? AngleOf(index, frame) : 0,
                         nullptr, SDL_FLIP_NONE);
      }
      // SDL may queue its drawing, and the flush makes it happen inside the timed frame.
      SDL_RenderFlush(renderer);
    }
    // The renderer draws into `screen`, so it goes before that surface is freed. Its texture goes
    // with it.
    SDL_DestroyRenderer(renderer);
  };
}

void OurText(benchmark::State& state) {
  const ImageRef screen = CreateImageBuffer(kImageRgb, kWidth, kHeight, 32);
  OXN_RENDER_CONTEXT target;
  target.SetTarget(screen.get()).Ignore();
  for (auto _ : state) {
    ERealFontImage text;
    // The font object is made anew in each pass, while SdlText opens its font once, before the
    // loop.
    text.font = EFontObject({.height = -kFontSize, .face = u"IPAGothic"}).CreateFont();
    text.area = screen->Bounds();
    text.line_height = kFontSize;
    text.OutputText(kLine);
    text.DrawCharacters(target);
  }
}

void SdlText(benchmark::State& state) {
  TTF_Init();
  const std::string path = platform::FindFontFile("IPAGothic", false, false).value().path;
  // SDL_ttf counts in points at 72 to the inch by default, so 24 points are 24 pixels.
  TTF_Font* const font = TTF_OpenFont(path.c_str(), kFontSize);
  const std::string line = platform::ToUtf8(kLine);
  const Surface screen = MakeScreen();
  for (auto _ : state) {
    // The blended text carries its own alpha, so the blit below mixes it with the screen. The
    // surface is freed at the end of each pass.
    const Surface text(TTF_RenderUTF8_Blended(font, line.c_str(), {255, 255, 255, 255}),
                       SDL_FreeSurface);
    SDL_BlitSurface(text.get(), nullptr, screen.get(), nullptr);
  }
  TTF_CloseFont(font);
  TTF_Quit();
}

}  // namespace

void RegisterComparisons() {
  Compare("1000 moving sprites", OurSprites(kSpriteCount, false), "SDL2", SdlSprites(false), 1);
  Compare("1000 rotating sprites", OurSprites(kSpriteCount, true), "SDL2", SdlSprites(true), 1);
  // One sprite in 1000 is 0.001 of the movement, and the limit of 0.05 leaves room for the fixed
  // cost of a frame.
  Compare("1 of 1000 moving", OurSprites(1, false), "all moving", OurSprites(kSpriteCount, false),
          0.05);
  Compare("none of 1000 moving", OurSprites(0, false), "all moving",
          OurSprites(kSpriteCount, false), 0.001);
  Compare("a line of text", OurText, "SDL2_ttf", SdlText, 1);
}

}  // namespace pimora::bench
