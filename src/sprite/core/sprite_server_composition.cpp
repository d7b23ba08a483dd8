// How a server keeps track of what changed, and repaints it.
#include <algorithm>
#include <utility>

#include "engine/render3d/render_context.h"
#include "sprite/core/draw_geometry.h"
#include "sprite/core/sprite_server.h"

namespace pimora {
namespace {

// One more merges them all.
constexpr size_t kMaxDirtyRects = 32;
// Only the lowest sprites are tested for hiding one another: backgrounds are where that pays.
constexpr size_t kOcclusionDepth = 16;
constexpr Pixel kFarthestDepth = 0x7F000000;
// Inside out on purpose, so that the first rectangle passed to GrowDynamicBounds() replaces it
// entirely: growing by {10, 20, 30, 40} takes the smaller left and top and the larger right and
// bottom, which gives exactly {10, 20, 30, 40}.
constexpr Rect kNoDynamicBounds = {0x7FFF, 0x7FFF, -1, -1};

void Fill(OXN_DRAW_CONTEXT& context, const Rect& rect, Pixel value) {
  context.PrepareRectangle(rect, value);
  context.FillShape();
}

void DrawSprite(ESprite& sprite, OXN_RENDER_CONTEXT& target, const ESpriteStereoView* view) {
  if (view != nullptr) {
    sprite.DrawWithView(target, *view);
  } else {
    sprite.Draw(target);
  }
}

}  // namespace

// Dirty rectangles

bool ESpriteServer::InvalidateRect(const Rect* rect) {
  if (rect != nullptr) {
    // A copy, because RecordDirtyRect() writes back the area it listed, and the caller's rectangle
    // is const.
    Rect area = *rect;
    return RecordDirtyRect(area);
  }
  MarkWhollyDirty();
  InvalidateInParent();
  return true;
}

// Returns false when the area adds nothing new. Otherwise `rect` may come back changed: when an
// image is kept up, it is clipped to that image, and it may have grown to the union of all that
// was listed.
bool ESpriteServer::RecordDirtyRect(Rect& rect) {
  if (rect.IsEmpty()) return false;
  // In either mode, since the end of a fade makes a server dynamic again without notice.
  GrowDynamicBounds(rect);
  if (IsDynamicMode() || GetImage() == nullptr) {
    // An image is not kept up meanwhile, and a fade may bring it back into use at any moment.
    if (GetImage() != nullptr) MarkWhollyDirty();
    InvalidateInParent(&rect);
    return true;
  }
  // The list stays empty while the whole image is marked, so only the parent has to hear of the
  // area.
  if (wholly_dirty_) return InvalidateInParent(&rect);

  Rect area = rect.Intersection(GetImage()->Bounds());
  const auto covers_area = [&area](const Rect& listed) { return listed.Contains(area); };
  // For an area inside a listed one the parent is not told again, since it heard of the listed one
  // when that was added.
  if (area.IsEmpty() || std::ranges::any_of(dirty_rects_, covers_area)) return false;
  // The reverse case: with {0, 0, 10, 10} listed, a new {0, 0, 20, 20} takes its place, so no
  // listed rectangle contains another.
  std::erase_if(dirty_rects_, [&area](const Rect& listed) { return area.Contains(listed); });

  if (area == GetImage()->Bounds()) {
    MarkWhollyDirty();
    InvalidateInParent();
  } else {
    // With 32 already listed, the next one collapses the list into a single bounding rectangle.
    // That can take in places that did not change, so the parent is told the union and not just
    // the new area.
    if (dirty_rects_.size() >= kMaxDirtyRects) {
      for (const Rect& listed : dirty_rects_) area = area.Union(listed);
      dirty_rects_.clear();
    }
    dirty_rects_.push_back(area);
    InvalidateInParent(&area);
  }
  rect = area;
  return true;
}

// In stereo a child shows up in two places, so one change has to dirty the union of its unshifted
// area and its area in each eye. The same rectangles serve for both images.
bool ESpriteServer::InvalidateSpriteRect(const ESprite& child, const Rect* rect) {
  if (!stereo_) return ESprite::InvalidateSpriteRect(child, rect);

  // A child with two composites of its own is drawn unshifted, so that area counts as well.
  Rect area = rect != nullptr ? child.TransformRect(*rect, nullptr) : child.GetRectangle();
  for (const ESpriteStereoView& view : {stereo_view_.FirstEye(), stereo_view_.SecondEye()}) {
    area = area.Union(rect != nullptr ? child.TransformRect(*rect, &view)
                                      : child.GetViewRectangle(view));
  }
  return InvalidateRect(&area);
}

void ESpriteServer::MarkWhollyDirty() {
  wholly_dirty_ = true;
  // The flag stands for everything, so the list is kept empty while it is set. RecordDirtyRect()
  // relies on this and adds nothing until ClearDirtyRects().
  dirty_rects_.clear();
}

void ESpriteServer::ClearDirtyRects() {
  wholly_dirty_ = false;
  dirty_rects_.clear();
}

void ESpriteServer::GrowDynamicBounds(const Rect& rect) {
  Rect& bounds = dynamic_bounds_;
  bounds = {std::min(bounds.left, rect.left), std::min(bounds.top, rect.top),
            std::max(bounds.right, rect.right), std::max(bounds.bottom, rect.bottom)};
}

// Composing into the image

void ESpriteServer::Update() {
  const bool dirty = wholly_dirty_ || !dirty_rects_.empty();
  const bool composes = GetOwnership() == Ownership::kOwned && GetImage() != nullptr;
  // In dynamic mode the children are drawn straight into the target, and with neither a background
  // nor children there is nothing to compose. The marks are cleared below in these cases too.
  if (dirty && composes && !IsDynamicMode() && (fill_background_ || !children_.empty())) {
    BuildDrawOrder();
    // A copy, since drawing a child may invalidate.
    const std::vector<Rect> rects =
        wholly_dirty_ ? std::vector{GetImage()->Bounds()} : dirty_rects_;
    for (const Rect& rect : rects) RedrawRect(rect);
  }
  ClearDirtyRects();
}

// The front of the order is the topmost layer and the back the lowest, so drawing runs from back
// to front. Flat layers keep their places, and only unbroken runs of 3D-placed layers are sorted
// among themselves, lowest Z order first.
void ESpriteServer::BuildDrawOrder() {
  draw_order_.clear();
  for (ESprite* child : children_) draw_order_.push_back({child});

  // A selection sort, because its way with equal depths is part of how scenes look.
  const auto is_flat = [](const Layer& layer) { return !layer.sprite->IsPlaced3D(); };
  const auto depth = [](const Layer& layer) { return layer.sprite->GetZOrder(); };
  auto run_end = draw_order_.begin();
  for (auto layer = draw_order_.begin(); layer != draw_order_.end(); ++layer) {
    if (is_flat(*layer)) continue;
    // Searched for only on entering a new run. Within a run the end found earlier still holds,
    // since swaps never move a layer across it.
    if (run_end <= layer) run_end = std::find_if(layer, draw_order_.end(), is_flat);
    // Equal depths can change places: A, B, C with depths 2, 2, 1 become C, B, A, because C is
    // swapped with A. A stable sort would give C, A, B.
    std::iter_swap(layer, std::ranges::min_element(layer, run_end, {}, depth));
  }

  // Must follow the sorting, as it picks layers by their final index. Layers above this range, and
  // invisible ones, keep no opaque area and so never count as hiding anything.
  for (size_t index = FirstOccluder(); index < draw_order_.size(); ++index) {
    Layer& layer = draw_order_[index];
    if (layer.sprite->IsVisible()) layer.opaque = layer.sprite->GetOpaqueRectangle();
  }
}

size_t ESpriteServer::FirstOccluder() const {
  // 40 layers give 24, so indexes 24 to 39 are tested. With 16 or fewer the result is 0 and all
  // are.
  return draw_order_.size() - std::min(draw_order_.size(), kOcclusionDepth);
}

// The topmost layer before `end` that is known to hide all of `rect`, or else `end`.
size_t ESpriteServer::FindLayerCovering(const Rect& rect, size_t end) const {
  for (size_t index = FirstOccluder(); index < end; ++index) {
    const std::optional<Rect>& opaque = draw_order_[index].opaque;
    if (opaque && opaque->Contains(rect)) return index;
  }
  return end;
}

void ESpriteServer::RedrawRect(const Rect& rect) {
  // Without a second image there is one pass with no view, which also lets DrawRect() skip hidden
  // layers.
  if (!stereo_ || second_image_.GetImage() == nullptr) return DrawRect(GetImage(), rect, nullptr);

  const ESpriteStereoView first_eye = stereo_view_.FirstEye();
  const ESpriteStereoView second_eye = stereo_view_.SecondEye();
  DrawRect(GetImage(), rect, &first_eye);
  DrawRect(second_image_.GetImage(), rect, &second_eye);
}

// Also resets the depth of `rect`.
bool ESpriteServer::BindRenderContext(const PIXImageBuffer& image, const Rect& rect) {
  if (render_context_ == nullptr) render_context_ = CreateRenderContext();
  OXN_RENDER_CONTEXT& target = *render_context_;
  const RenderView view = {screen_position_.x, screen_position_.y, screen_position_.z};

  const PIXImageBuffer* const depth = z_buffer_.GetImage();
  // The depth image is first made the target itself, so that it can be filled like a picture. The
  // call below then makes `image` the target, with this one as its depth.
  if (depth != nullptr && target.SetTarget(depth, &rect, nullptr, &view).Succeeded()) {
    Fill(target.GetDrawContext(), rect, kFarthestDepth);
  }
  if (target.SetTarget(&image, &rect, depth, &view).Failed()) return false;
  target.SetRenderFlags(render_function_flags_);
  target.GetDrawContext().SetFlags(draw_function_flags_);
  return true;
}

void ESpriteServer::DrawRect(const PIXImageBuffer* image, const Rect& rect,
                             const ESpriteStereoView* view) {
  if (image == nullptr || rect.Intersection(image->Bounds()).IsEmpty()) return;
  if (!BindRenderContext(*image, rect)) return;

  size_t end = draw_order_.size();
  if (fill_background_) {
    // Opaque areas are recorded for unshifted positions, so they prove nothing for an eye's view.
    // There the background is filled and each visible layer drawn.
    const size_t cover = view == nullptr ? FindLayerCovering(rect, end) : end;
    if (cover < end) {
      // Drawing starts at the covering layer. What lies below it, the background fill included,
      // would not be seen in `rect`.
      end = cover + 1;
    } else {
      Fill(render_context_->GetDrawContext(), rect, back_color_);
    }
  }

  const size_t first_occluder = FirstOccluder();
  // The order is emptied if a child leaves while it draws.
  for (size_t index = end; index-- > 0 && index < draw_order_.size();) {
    ESprite& sprite = *draw_order_[index].sprite;
    if (!sprite.IsVisible()) continue;
    // The topmost layer of the tested range has none above it there that could hide it, hence the
    // strict comparison. Only the part of the sprite inside `rect` has to be covered.
    const bool hidden = view == nullptr && index > first_occluder &&
                        FindLayerCovering(sprite.GetRectangle().Intersection(rect), index) < index;
    if (!hidden) DrawSprite(sprite, *render_context_, view);
  }
}

// As a sprite

Rect ESpriteServer::GetRectangle() const {
  // The bounds are in the server's own coordinates, so they are moved by its position to reach the
  // parent's.
  return IsDynamicMode() ? dynamic_bounds_.Translated(DrawPositionFloor(GetDrawParam()))
                         : EImageSprite::GetRectangle();
}

Rect ESpriteServer::GetViewRectangle(const ESpriteStereoView& view) const {
  return IsDynamicMode() ? GetRectangle() : EImageSprite::GetViewRectangle(view);
}

// Children that are drawn dynamically are only ever shifted, whatever the matrix says.
Rect ESpriteServer::TransformRect(const Rect& rect, const ESpriteStereoView* view) const {
  return IsDynamicMode() ? rect.Translated(DrawPositionFloor(GetDrawParam()))
                         : EImageSprite::TransformRect(rect, view);
}

std::optional<Rect> ESpriteServer::GetOpaqueRectangle() const {
  const std::optional<Rect> covered = IsDynamicMode() ? std::nullopt : GetPlainlyCoveredRect();
  if (!covered) return std::nullopt;
  if (const std::optional<Rect> opaque = EImageSprite::GetOpaqueRectangle()) return opaque;

  // An image with alpha is still opaque where its lowest child is.
  if (GetOwnership() != Ownership::kOwned || children_.empty()) return std::nullopt;
  const std::optional<Rect> lowest = children_.back()->GetOpaqueRectangle();
  if (!lowest) return std::nullopt;
  // At a fractional position edge pixels may be covered only in part, so just what both roundings
  // share counts. A child from 0 to 100 at 10.5 gives 10 to 110 and 11 to 111, thus 11 to 110.
  return covered->Intersection(lowest->Translated(DrawPositionFloor(GetDrawParam())))
      .Intersection(lowest->Translated(DrawPositionCeiling(GetDrawParam())));
}

void ESpriteServer::Draw(OXN_RENDER_CONTEXT& target) {
  if (IsDynamicMode()) return DrawChildrenInto(target, nullptr);
  // Changes are only noted until now, so the image has to be brought up to date before it is
  // shown.
  Update();
  EImageSprite::Draw(target);
}

void ESpriteServer::DrawWithView(OXN_RENDER_CONTEXT& target, const ESpriteStereoView& view) {
  if (IsDynamicMode()) return DrawChildrenInto(target, &view);
  Update();
  if (stereo_) {
    // Matches RedrawRect(): eye 0 was composed into the server's own image, the other into the
    // second one.
    DrawInPlace(target, view.eye == 0 ? GetImage() : second_image_.GetImage());
  } else {
    EImageSprite::DrawWithView(target, view);
  }
}

void ESpriteServer::DrawChildrenInto(OXN_RENDER_CONTEXT& target, const ESpriteStereoView* view) {
  OXN_DRAW_CONTEXT& context = target.GetDrawContext();
  const Point origin = context.GetOrigin();
  // Children draw in the server's coordinates, so the origin moves for them and is put back at the
  // end for whatever the caller draws next.
  context.SetOrigin(origin + DrawPositionFloor(GetDrawParam()));

  // Measured afresh by each drawing. In stereo only eye 0 resets, so that the second pass adds to
  // the first and the bounds cover both.
  if (view == nullptr || view->eye == 0) dynamic_bounds_ = kNoDynamicBounds;
  // From the lowest child to the topmost, until GetSpriteAt() returns null.
  for (int32_t index = GetSpriteCount() - 1; ESprite* child = GetSpriteAt(index); --index) {
    if (child->IsVisible()) DrawSprite(*child, target, view);
    GrowDynamicBounds(view != nullptr ? child->GetViewRectangle(*view) : child->GetRectangle());
  }
  context.SetOrigin(origin);
}

}  // namespace pimora
