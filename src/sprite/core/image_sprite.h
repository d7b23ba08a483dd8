// A sprite that shows one image: moved, scaled, rotated and sheared, or placed in 3D around its
// parent's screen position. A SpriteParam says how, and a draw block is derived from it after every
// change.
//
// Images are shared. A sprite keeps a counted buffer alive for as long as it shows it, attached or
// not, so whoever supplied the image may release it at any time. Only a view is merely borrowed.
#pragma once

#include "image/holder/image.h"
#include "sprite/core/sprite.h"
#include "sprite/core/sprite_param.h"

namespace pimora {

class OXN_DRAW_CONTEXT;

class EImageSprite : public ESprite, public PIXImage {
  ZAM_CLASS(EImageSprite, ESprite, PIXImage);
  using ESprite::IsKindOf;

  EImageSprite() { UpdateDrawParameters(); }

  // Placement. Every setter has the old and the new area repainted.

  const SpriteParam& GetParameter() const { return param_; }
  void SetParameter(const SpriteParam& param);
  virtual Point GetPosition() const { return param_.ptDstPos; }
  virtual void SetPosition(Point position);
  uint32_t GetTransparency() const { return param_.nTransparency; }
  void SetTransparency(uint32_t transparency);
  float GetZOrder() const override { return param_.rZOrder; }
  virtual void SetZOrder(float z);
  virtual float GetZScale() const { return param_.rZScale; }
  virtual void SetZScale(float scale);

  // What is handed to the rasteriser: the position is 16.16 and that of the image's corner, and the
  // matrix is null while the sprite is untransformed. See draw_geometry.h.
  const ESpriteDrawParam& GetDrawParam() const { return placement_.draw; }
  // The same, shifted sideways for one eye.
  ESpriteDrawParam GetStereoDrawParam(const ESpriteStereoView& view) const;
  Point ParentToLocal(Point point) const;

  // The image. These also set the draw flags that suit its format; attaching and referring keep the
  // other bits of `nFlags`, while the rest clear them.

  void AttachImage(PIXImageBuffer* buffer) override;
  void CreateImageReference(const PIXImageBuffer* source, const Rect* rect = nullptr) override;
  PIXImageBuffer* CreateImage(uint32_t format, int32_t width, int32_t height,
                              int32_t bits_per_pixel, uint32_t creation_flags = 0) override;
  PIXImageBuffer* CopyImage(const PIXImageBuffer& source, uint32_t creation_flags = 0) override;
  ZAMError LoadImage(ZAMFileObject& file, const ImageProgress& progress = {}) override;
  void DeleteImage() override;

  // As a sprite.

  bool IsVisible() const override;
  bool IsPlaced3D() const override { return (param_.nFlags & kSpritePlaced3D) != 0; }
  // Reaches one pixel past the last column and row.
  Rect GetRectangle() const override { return placement_.bounds; }
  Rect GetViewRectangle(const ESpriteStereoView& view) const override;
  std::optional<Rect> GetOpaqueRectangle() const override;
  Rect TransformRect(const Rect& rect, const ESpriteStereoView* view) const override;
  void Draw(OXN_RENDER_CONTEXT& target) override;
  void DrawWithView(OXN_RENDER_CONTEXT& target, const ESpriteStereoView& view) override;

 protected:
  // After any of the image operations, and before the repaint is asked for.
  virtual void OnImageChanged() {}

  void UpdateDrawParameters() const;
  // The pixels that the image covers completely, if they are drawn as they are.
  std::optional<Rect> GetPlainlyCoveredRect() const;
  // Draws another image of the same size where this sprite's would go.
  void DrawInPlace(OXN_RENDER_CONTEXT& target, const PIXImageBuffer* image);

 private:
  struct Placement {
    ESpriteDrawParam draw;
    AffineAxes axes;
    Rect bounds;
  };

  template <class Change>
  void ChangePlacement(Change change);
  template <class Change>
  void ChangeImage(Change change);
  void AdaptFlagsToSharedImage();
  void ResetFlagsForNewImage();
  SpriteParam Projected() const;

  SpriteParam param_;
  // In 3D it depends on the ancestors' camera too, so it is renewed whenever the sprite is looked
  // at.
  mutable Placement placement_;
  ImageRef attached_;
};

}  // namespace pimora
