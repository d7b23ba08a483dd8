// An image sprite that holds child sprites and composes them.
//
// A server whose image it created itself keeps its children's picture in that image, repaints only
// the rectangles that were invalidated since the last Update(), and is then drawn like any image
// sprite. In dynamic mode, which a server without an image is always in, the children are drawn
// straight into the parent's target instead. With an attached or referenced image it shows that
// image and none of its children.
//
// Being a child and being owned are separate. AddSprite() borrows, which suits members and script
// objects; AdoptSprite() also owns. Parent and child may be destroyed in either order.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "sprite/core/image_sprite.h"

namespace pimora {

class ESpriteServer : public EImageSprite {
  ZAM_CLASS(ESpriteServer, EImageSprite);

  ESpriteServer();
  ~ESpriteServer() override;

  // Children, in ascending priority: the first one is on top.

  int32_t GetSpriteCount() const { return static_cast<int32_t>(children_.size()); }
  // Null out of range.
  ESprite* GetSpriteAt(int32_t index) const;
  // -1 for what is not a child.
  int32_t FindSpriteIndex(const ESprite* sprite) const;

  // Of the levels a tree may have, this many are kept for those that the engine adds around what
  // scripts nest: the window sprite above a tree, and a form page's controls, a render sprite or a
  // message's characters below a sprite. Those additions therefore never meet the limit.
  static constexpr int32_t kEngineLevels = 64;
  // Drawing, hit tests and input go down a tree by recursion on the window's thread, and a change
  // is reported up it by recursion on the thread that makes it, so no tree is deeper than this.
  // Each of those stacks holds a drawn chain of more than 20,000 sprites (of between 4,200 and
  // 8,000 where the sanitizers make every frame larger), so this stays well clear of them.
  static constexpr int32_t kDeepestNesting = 2048 + kEngineLevels;

  // Takes the sprite away from any other parent. Null, this server, its ancestors and a sprite that
  // CanNest() refuses are ignored.
  virtual void AddSprite(int32_t priority, ESprite* sprite);
  // Whether the sprite, with all below it, fits under this server within the deepest nesting.
  bool CanNest(const ESprite& sprite) const;
  // The sprite lives until it is deleted or released here, or this server ends, even if it is
  // removed from the children before.
  template <class Sprite>
  Sprite* AdoptSprite(int32_t priority, std::unique_ptr<Sprite> sprite) {
    Sprite* const child = sprite.get();
    adopted_.push_back(std::move(sprite));
    AddSprite(priority, child);
    return child;
  }
  // Removes the sprite and, if it was adopted, hands it back.
  std::unique_ptr<ESprite> ReleaseSprite(ESprite* sprite);

  // Both fail for what is not a child. Deleting removes, and destroys the sprite if it was adopted.
  virtual ZAMError RemoveSprite(ESprite* sprite);
  virtual ZAMError DeleteSprite(ESprite* sprite);
  // These two ask for no repaint.
  virtual void DetachAllSprites();
  virtual void DeleteAllSprites();
  // Removes and destroys every adopted sprite, and leaves the borrowed children where they are.
  void DeleteAdoptedSprites();

  void SetSpritePriority(ESprite* child, int32_t priority) override;
  void AdvanceTime(uint32_t milliseconds) override;

  // Composition.

  bool InvalidateRect(const Rect* rect) override;
  bool InvalidateSpriteRect(const ESprite& child, const Rect* rect) override;
  std::span<const Rect> GetDirtyRects() const { return dirty_rects_; }
  bool IsWhollyDirty() const { return wholly_dirty_; }
  void ClearDirtyRects();

  // Brings the image up to date, with one RedrawRect() for each dirty rectangle.
  virtual void Update();
  virtual void RedrawRect(const Rect& rect);
  virtual void DrawRect(const PIXImageBuffer* image, const Rect& rect,
                        const ESpriteStereoView* view);

  // A server that asked for it is dynamic only while it is neither faded nor transformed.
  virtual bool IsDynamicMode() const;
  // Gives the earlier request.
  bool EnableDynamicMode(bool enable);
  bool IsDynamicModeRequested() const { return dynamic_mode_; }

  // With the fill on, each repainted rectangle starts out in the back colour.
  Pixel GetBackColor() const { return back_color_; }
  void SetBackColor(Pixel color, bool fill);
  bool IsBackFilled() const { return fill_background_; }
  void SetBackFill(bool fill) { fill_background_ = fill; }

  // Handed to the draw context and the render context before each repaint.
  uint32_t GetDrawFunctionFlags() const { return draw_function_flags_; }
  void SetDrawFunctionFlags(uint32_t flags) { draw_function_flags_ = flags; }
  uint32_t GetRenderFunctionFlags() const { return render_function_flags_; }
  void SetRenderFunctionFlags(uint32_t flags) { render_function_flags_ = flags; }

  // 3D. Creating the image centres the projection on it.

  const E3DVector* GetScreenPosition() const override { return &screen_position_; }
  void SetScreenPosition(const E3DVector& position) { screen_position_ = position; }

  // This server's camera if it is enabled, else the nearest ancestor's.
  std::optional<SpriteCamera> Get3DViewCamera() const override;
  // Also enables it.
  void Set3DViewCamera(const SpriteCamera& camera);
  void Enable3DViewCamera(bool enable);
  bool Is3DViewCameraEnabled() const { return camera_enabled_; }
  const SpriteCamera& GetOwnCamera() const { return camera_; }

  void CreateZBuffer();
  void DeleteZBuffer();
  PIXImage& GetZBuffer() { return z_buffer_; }

  // Stereo: the children are composed a second time, for eye 1. Fails without an image.
  ZAMError CreateStereoBuffer(const ESpriteStereoView& view);
  void DeleteStereoBuffer();
  PIXImage& GetStereoBuffer() { return second_image_; }
  const ESpriteStereoView& GetStereoViewInfo() const { return stereo_view_; }
  void SetStereoViewInfo(const ESpriteStereoView& view) { stereo_view_ = view; }

  // As a sprite.

  Rect GetRectangle() const override;
  Rect GetViewRectangle(const ESpriteStereoView& view) const override;
  std::optional<Rect> GetOpaqueRectangle() const override;
  Rect TransformRect(const Rect& rect, const ESpriteStereoView* view) const override;
  void Draw(OXN_RENDER_CONTEXT& target) override;
  void DrawWithView(OXN_RENDER_CONTEXT& target, const ESpriteStereoView& view) override;

  PIXImageBuffer* CreateImage(uint32_t format, int32_t width, int32_t height,
                              int32_t bits_per_pixel, uint32_t creation_flags = 0) override;
  void DeleteImage() override;

 protected:
  // InvalidateRect() for a rectangle, which becomes the area that is going to be repainted.
  bool RecordDirtyRect(Rect& rect);
  // Drops every pointer to a child, which may be half destroyed and must not be called.
  virtual void ForgetChild(ESprite& child);
  void OnImageChanged() override;
  // Null until the image has been composed once.
  OXN_RENDER_CONTEXT* GetRenderContext() const { return render_context_.get(); }

 private:
  friend class ESprite;

  struct Layer {
    ESprite* sprite;
    std::optional<Rect> opaque = std::nullopt;
  };

  size_t InsertionIndex(int32_t priority) const;
  void FollowCamera();
  void MarkWhollyDirty();
  void GrowDynamicBounds(const Rect& rect);
  void BuildDrawOrder();
  bool BindRenderContext(const PIXImageBuffer& image, const Rect& rect);
  size_t FirstOccluder() const;
  size_t FindLayerCovering(const Rect& rect, size_t end) const;
  void DrawChildrenInto(OXN_RENDER_CONTEXT& target, const ESpriteStereoView* view);

  std::vector<ESprite*> children_;
  std::vector<std::unique_ptr<ESprite>> adopted_;
  std::vector<Layer> draw_order_;  // As of the last Update(), topmost first.

  bool wholly_dirty_ = false;
  std::vector<Rect> dirty_rects_;  // Empty while wholly dirty.

  bool fill_background_ = true;
  Pixel back_color_ = 0;
  bool dynamic_mode_ = false;
  Rect dynamic_bounds_;  // Around the children, in this server's coordinates.

  std::unique_ptr<OXN_RENDER_CONTEXT> render_context_;
  uint32_t render_function_flags_;
  uint32_t draw_function_flags_ = kDrawSmooth;

  E3DVector screen_position_ = {0, 0, 1024};
  bool camera_enabled_ = false;
  SpriteCamera camera_;
  PIXImage z_buffer_;

  bool stereo_ = false;
  PIXImage second_image_;
  ESpriteStereoView stereo_view_;
};

}  // namespace pimora
