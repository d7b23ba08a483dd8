// Sprites that draw without an image of their own: vector shapes, and a tone filter over whatever
// lies below it.
#pragma once

#include <span>
#include <vector>

#include "image/raster/draw_context.h"
#include "image/raster/image_filters.h"
#include "sprite/core/sprite.h"

namespace pimora {

class EFilterSprite : public ESprite {
  ZAM_CLASS(EFilterSprite, ESprite);

  // The arguments of BuildToneTable().
  struct Tone {
    int32_t parameter = 0;
    int32_t type = kToneLevels;
  };

  EFilterSprite() { SetToneLevel(0); }

  // In the pixels of the image that is drawn into.
  void SetFilterRect(const Rect& rect);

  void SetToneLevel(int32_t level) { SetToneLevels(level, level, level, level); }
  // For kToneLevels, kToneContrast and kToneOffset.
  void SetToneLevels(int32_t red, int32_t green, int32_t blue, int32_t alpha);
  void SetToneLevels1(int32_t red, int32_t green, int32_t blue, int32_t alpha);
  void SetToneLevels2(int32_t red, int32_t green, int32_t blue, int32_t alpha);
  void SetToneLevelsEx(Tone red, Tone green, Tone blue, Tone alpha);
  void SetToneTables(const ToneTable& red, const ToneTable& green, const ToneTable& blue,
                     const ToneTable& alpha);

  Rect GetRectangle() const override { return rect_; }
  void Draw(OXN_RENDER_CONTEXT& target) override;

 private:
  Rect rect_;
  ToneTable red_ = {};
  ToneTable green_ = {};
  ToneTable blue_ = {};
  ToneTable alpha_ = {};
};

class EShapeSprite : public ESprite {
  ZAM_CLASS(EShapeSprite, ESprite);

  Pixel GetColor() const { return color_; }
  void SetColor(Pixel color);
  uint32_t GetShapeTransparency() const { return transparency_; }
  void SetShapeTransparency(uint32_t transparency);
  // The shape flags of draw_context.h.
  uint32_t GetDrawFlags() const { return draw_flags_; }
  void SetDrawFlags(uint32_t flags);

  bool IsVisible() const override { return HasVisibleFlag() && transparency_ < kInvisible; }

 private:
  Pixel color_ = kAlphaMask;
  uint32_t transparency_ = 0;
  uint32_t draw_flags_ = kShapeBlend;
};

// A strip of lines from each point to the next.
class ELineSprite : public EShapeSprite {
  ZAM_CLASS(ELineSprite, EShapeSprite);

  void SetPoints(std::span<const Point> points);

  Rect GetRectangle() const override { return bounds_; }
  void Draw(OXN_RENDER_CONTEXT& target) override;

 private:
  Rect bounds_;
  std::vector<Point> points_;
};

class ERectangleSprite : public EShapeSprite {
  ZAM_CLASS(ERectangleSprite, EShapeSprite);

  void SetRect(const Rect& rect);

  Rect GetRectangle() const override { return rect_; }
  void Draw(OXN_RENDER_CONTEXT& target) override;

 private:
  Rect rect_ = {0, 0, 0, 0};
};

class EEllipseSprite : public EShapeSprite {
  ZAM_CLASS(EEllipseSprite, EShapeSprite);

  void SetCenter(Point center);
  // Signs do not matter.
  void SetRadius(Size radii);

  Rect GetRectangle() const override;
  void Draw(OXN_RENDER_CONTEXT& target) override;

 private:
  Point center_;
  Size radii_;
};

class EPolygonSprite : public EShapeSprite {
  ZAM_CLASS(EPolygonSprite, EShapeSprite);

  // Fewer than three points make no polygon.
  void SetPoints(std::span<const Point> points);

  Rect GetRectangle() const override { return bounds_; }
  void Draw(OXN_RENDER_CONTEXT& target) override;

 private:
  Rect bounds_;
  std::vector<Point> vertices_;
};

}  // namespace pimora
