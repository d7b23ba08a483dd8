// A sprite's life, image and composition.
#include "host/graphics/sprite/sprite.h"

#include <algorithm>
#include <cinttypes>
#include <vector>

#include "base/diagnostics/trace.h"
#include "engine/render3d/render_context.h"
#include "host/graphics/resource/tone_filter.h"
#include "image/holder/animation.h"
#include "image/raster/image_filters.h"
#include "script/object/value_context.h"
#include "sprite/core/tree_lock.h"

namespace pimora {

RTMSprite::RTMSprite() { SetFlags(kSpriteGroupStart | kSpriteTakesTimer); }

RTMSprite::~RTMSprite() {
  // LeaveTree() takes the lock again on the same thread, so this relies on a lock that can be
  // nested.
  const ScopedTreeLock lock;
  LeaveTree();
  RemoveAllChildren();
}

void RTMSprite::LeaveTree() {
  const ScopedTreeLock lock;
  if (!GetParent()) return;
  SetVisible(false);
  GetParent()->RemoveSprite(this).Ignore();
}

void RTMSprite::DetachReferrers(RTMValueContext& context) {
  LeaveTree();
  {
    const ScopedTreeLock lock;
    RemoveAllChildren();
  }
  // Without the lock, since letting go of a value may run its script destructor.
  RTMResource::DetachReferrers(context);
  for (int32_t index = kImageSource; index < kEndOfMembers; ++index) {
    // The qualified name calls this class's own version, even if a derived class overrides it.
    RTMSprite::GetSavedMember(index)->DetachReferrers(context);
  }
}

// As a script value

void* RTMSprite::DynamicCast(std::string_view class_name) {
  if (class_name == kClassName) return this;
  // The result points to the matching base part, whose address may differ from `this`. It must be
  // used only as the class that was asked for.
  void* const part = RTMResource::DynamicCast(class_name);
  return part ? part : EAnimationSprite::DynamicCast(class_name);
}

RTMObject* RTMSprite::CastByTypeName(std::u16string_view type_name) {
  return type_name == kTypeName || type_name == RTMResource::kTypeName ? this : nullptr;
}

void RTMSprite::CopyAppearanceFrom(const RTMSprite& source) {
  const ScopedTreeLock lock;
  // Read before CopyImage() and set after it, so whatever the copying does to the parameters is
  // overwritten, even when the source is this sprite. A source without an image leaves this
  // sprite's image alone.
  const SpriteParam param = source.GetParameter();
  if (source.GetImage()) CopyImage(*source.GetImage());
  SetParameter(param);
}

ValuePtr RTMSprite::Duplicate() {
  auto copy = std::make_unique<RTMSprite>();
  // Only the image and the parameters are copied here. Children, mask, tone filter and links to
  // resources are not.
  copy->CopyAppearanceFrom(*this);
  return copy;
}

ZAMError RTMSprite::Move(RTMValueContext& context, ValuePtr& source) {
  const auto* sprite = CastTo<RTMSprite>(FinalValue(source.get()));
  if (!sprite) return u"Sprite への代入元オブジェクトが Sprite ではありません。";
  CopyAppearanceFrom(*sprite);
  // The source is copied from and then released. On the error above it stays with the caller.
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

ZAMError RTMSprite::UnaryOperate(RTMValueContext&, UnaryOperator) {
  return u"Sprite の定義されていない単項演算子です。";
}

ZAMError RTMSprite::Operate(RTMValueContext&, BinaryOperator, ValuePtr&) {
  return u"Sprite の定義されていない二項演算子です。";
}

ZAMError RTMSprite::Compare(RTMValueContext&, int32_t&, Comparison, RTMObject&) {
  return u"Sprite の定義されていない比較演算子です。";
}

// The image

// The file is read and decoded without the lock, so windows go on meanwhile.
ZAMError RTMSprite::LoadFile(std::u16string_view name, RTMValueContext* context) {
  RETURN_IF_ERROR(RTMResource::LoadFile(name, context));
  const ScopedTreeLock lock;
  if (const auto animation = GetLoadedAnimation()) AttachAnimation(*animation);
  return zamErrSuccess;
}

ZAMError RTMSprite::Release() {
  const ScopedTreeLock lock;
  DeleteControls();
  EAnimationSprite::DeleteImage();
  RTMResource::Release().Ignore();
  alpha_image_ = nullptr;
  form_name_.clear();
  created_ = {};
  // The tone filter, the blend degree and the slope are not reset here, so a filter goes on
  // working on the next image.
  for (RTMReference* link : {&image_source_, &alpha_source_, &form_source_}) {
    link->SetTarget(nullptr);
  }
  control_states_.RemoveAll();
  return zamErrSuccess;
}

void RTMSprite::CreateSprite(const CreatedImage& image) {
  // Releasing comes first because it clears `created_`, which the next call fills. If no image can
  // be made, the sprite is left empty.
  Release().Ignore();
  CreateRecordedImage(image);
}

PIXImageBuffer* RTMSprite::CreateRecordedImage(const CreatedImage& image) {
  const auto format = static_cast<uint32_t>(image.format);
  PIXImageBuffer* const buffer =
      CreateImage(format, image.width, image.height, format == kImageGrey ? 8 : 32);
  // Recorded only on success, so the record never describes an image that could not be made.
  if (buffer) created_ = image;
  return buffer;
}

void RTMSprite::ShowResource(RTMResource& resource, int32_t frame, std::optional<Rect> part) {
  // Must come before Release(), while the sprite still has the picture whose area needs
  // repainting.
  InvalidateRect(nullptr);
  Release().Ignore();
  const auto animation = resource.GetLoadedAnimation();
  if (!animation) return;

  // Set after Release(), which clears this link.
  image_source_.SetTarget(&resource);
  frame_index_ = frame;
  // A negative frame attaches the whole animation, and `part` is then ignored.
  if (frame < 0) return AttachAnimation(*animation);

  const PIXImageBuffer* const image = animation->GetFrameImage(static_cast<uint32_t>(frame));
  if (!image) return;
  frame_part_ = part.value_or(image->Bounds());
  CreateImageReference(image, &frame_part_);
  // A caller who picks a part keeps the present centre. Only a whole frame brings its hot spot
  // along.
  if (part) return;
  SpriteParam param = GetParameter();
  param.ptRevCenter = animation->GetHotSpot();
  SetParameter(param);
}

OXN_RENDER_CONTEXT* RTMSprite::BeginDrawing() {
  // Only an owned image may be drawn on, since a shared one is shown by others too. Callers must
  // expect null.
  if (!GetImage() || GetOwnership() != Ownership::kOwned) return nullptr;
  OXN_RENDER_CONTEXT* const target =
      GetRenderContext() ? GetRenderContext() : &oxnGetTaskRenderContext();
  const E3DVector& screen = *GetScreenPosition();
  const RenderView view = {screen.x, screen.y, screen.z};
  // A context that refuses its target draws nothing, which is all that needs to happen.
  target->SetTarget(GetImage(), nullptr, GetZBuffer().GetImage(), &view).Ignore();
  return target;
}

ImageRef RTMSprite::CapturePicture() {
  const ScopedTreeLock lock;
  // A copy made under the lock, so later repainting does not change what the caller holds.
  // PictureOfResource() shares the image instead.
  return GetImage() ? CopyImageBuffer(*GetImage()) : nullptr;
}

ImageRef PictureOfResource(RTMResource& resource) {
  // The animation has priority, so a sprite that loaded a file gives its animation's image and not
  // the one it is showing.
  if (const auto animation = resource.GetLoadedAnimation()) {
    return ImageRef::Share(animation->GetImage());
  }
  const auto* sprite = CastTo<RTMSprite>(&resource);
  return ImageRef::Share(sprite ? sprite->GetImage() : nullptr);
}

// Fading and filtering

int32_t RTMSprite::GetBlendDegree() const {
  // With a mask the degree is kept apart from the transparency, which then stays as it was.
  // Without one the transparency itself is the answer, as SetParameter() can change it too.
  return FadesByAlphaImage() ? blend_degree_ : static_cast<int32_t>(GetTransparency());
}

void RTMSprite::SetBlendDegree(int32_t degree) {
  if (FadesByAlphaImage()) {
    blend_degree_ = degree;
    InvalidateRect(nullptr);
    return;
  }
  // The degree decides whether the sprite is dynamic, and so which area it covers.
  ChangeAppearance([&] {
    SetTransparency(static_cast<uint32_t>(degree));
    blend_degree_ = degree;
  });
}

void RTMSprite::SetAlphaBuffer(PIXImageBuffer* mask, uint32_t slope) {
  alpha_image_ = ImageRef::Share(mask);
  alpha_slope_ = slope;
  if (mask && slope <= kNoAlphaSlope) {
    PIXImageBuffer* const image = GetImage();
    // Merging writes an alpha for each pixel and needs areas of equal size, so an image that does
    // not fit the mask is replaced by a new one of the mask's size.
    if (!image || image->Dimensions() != mask->Dimensions() || image->bits_per_pixel != 32) {
      CreateImage(kImageRgba, mask->width, mask->height, 32);
    } else if (GetOwnership() == Ownership::kOwned) {  // Others show a shared image too.
      image->format = kImageRgba;
    }
  }
  InvalidateRect(nullptr);
}

void RTMSprite::SetAlphaImage(RTMResource& resource, uint32_t slope) {
  const ImageRef mask = PictureOfResource(resource);
  SetAlphaBuffer(mask.get(), slope);
  // A resource without a picture removes the mask, and the link goes with it.
  alpha_source_.SetTarget(mask ? &resource : nullptr);
}

void RTMSprite::AttachToneFilter(RTMToneFilter* filter) {
  tone_filter_.SetTarget(filter);
  InvalidateRect(nullptr);
}

void RTMSprite::RedrawRect(const Rect& rect) {
  EAnimationSprite::RedrawRect(rect);
  if (!GetImage()) return;
  // The filter and the mask work in place, so they may touch only what was just repainted. Pixels
  // outside `rect` have been through them already and would be changed a second time. The filter
  // runs before the mask, which therefore has the last word on alpha.
  std::optional<PIXImageBuffer> view = CreateSubImage(*GetImage(), Box::From(rect));
  if (!view) return;
  if (auto* filter = CastTo<RTMToneFilter>(tone_filter_.Referent())) filter->ApplyFilter(*view);
  if (FadesByAlphaImage() && alpha_slope_ > 0) MergeAlphaImage(*view, rect);
}

// Each alpha becomes mask * slope + 256 - degree * (slope + 1), held within a byte.
void RTMSprite::MergeAlphaImage(PIXImageBuffer& view, const Rect& rect) const {
  const std::optional<PIXImageBuffer> mask = CreateSubImage(*alpha_image_, Box::From(rect));
  // Sizes differ when `rect` reaches past the edge of one image only. The pixels would not pair
  // up, so the alpha stays as it is.
  if (!mask || mask->Dimensions() != view.Dimensions()) return;
  const auto offset =
      static_cast<int32_t>(256 - static_cast<uint32_t>(blend_degree_) * (alpha_slope_ + 1));
  MergeAlphaChannel(view, &view, &*mask, kAlphaPremultiplied | kAlphaMaskOffset | kAlphaMaskScale,
                    offset, static_cast<int32_t>(alpha_slope_ * 16))
      .Ignore();
}

// As a node

std::optional<Rect> RTMSprite::GetOpaqueRectangle() const {
  // What lies behind a fading sprite shows through, so it must not be skipped as covered.
  return blend_degree_ > 0 ? std::nullopt : EAnimationSprite::GetOpaqueRectangle();
}

bool RTMSprite::IsDynamicMode() const {
  // On a sprite with an image, a degree other than 0 ends dynamic mode.
  return EAnimationSprite::IsDynamicMode() && (blend_degree_ == 0 || !GetImage());
}

void RTMSprite::Draw(OXN_RENDER_CONTEXT& target) {
  try {
    EAnimationSprite::Draw(target);
  } catch (...) {
    zamTrace("RTMSprite::Draw 関数で例外エラーが発生しました。(%" PRIXPTR ")\n",
             reinterpret_cast<uintptr_t>(this));
    // Without the picture, the next repaint does not run into the same image again.
    EAnimationSprite::AttachImage(nullptr);
  }
}

void RTMSprite::AdvanceTime(uint32_t milliseconds) {
  // The activation goes first, so the base class advances with this moment's values in place.
  AdvanceActivation(milliseconds);
  EAnimationSprite::AdvanceTime(milliseconds);
}

namespace {

// Script sprites from `sprite` up to the top of its tree, `sprite` included.
int32_t ScriptLevelsUp(const ESprite& sprite) {
  int32_t levels = 0;
  for (const ESprite* node = &sprite; node != nullptr; node = node->GetParent()) {
    // Other kinds of node are passed over: a script sprite in a plain one in a script sprite makes
    // 2.
    if (CastTo<RTMSprite>(node) != nullptr) ++levels;
  }
  return levels;
}

// The most script sprites on a way from `top` down, `top` included. The tree below may be as deep
// as an old save made it, so the walk keeps a stack of its own.
int32_t ScriptLevelsDown(const ESprite& top) {
  struct Level {
    const ESprite* sprite;
    int32_t above;  // Script sprites above this one, down from `top`.
  };
  int32_t deepest = 0;
  std::vector<Level> pending = {{&top, 0}};
  while (!pending.empty()) {
    const Level next = pending.back();
    pending.pop_back();
    const bool counts = CastTo<RTMSprite>(next.sprite) != nullptr;
    // Each entry carries the count of its own branch, so siblings do not add up. A script sprite
    // with two script children gives 2, not 3.
    const int32_t levels = next.above + (counts ? 1 : 0);
    deepest = std::max(deepest, levels);
    const auto* const server = CastTo<ESpriteServer>(next.sprite);
    if (server == nullptr) continue;
    for (int32_t index = 0; index < server->GetSpriteCount(); ++index) {
      pending.push_back({server->GetSpriteAt(index), levels});
    }
  }
  return deepest;
}

bool IsAbove(const ESprite& upper, const ESprite& sprite) {
  for (const ESprite* ancestor = sprite.GetParent(); ancestor; ancestor = ancestor->GetParent()) {
    if (ancestor == &upper) return true;
  }
  return false;
}

}  // namespace

bool RTMSprite::CanNestScriptSprite(const RTMSprite& child) const {
  // These cases are not measured, as a present child adds no depth. Only depth is judged, so true
  // is no promise that a sprite can be put into itself or into its own descendant.
  if (&child == this || child.GetParent() == this || IsAbove(child, *this)) return true;
  // Both counts include their own end. Under a limit of 10, a sprite at level 3 could take a tree
  // of 7 levels but not one of 8.
  return ScriptLevelsDown(child) <= kDeepestScriptNesting - ScriptLevelsUp(*this);
}

// The focus descends only into tab stops.
void RTMSprite::AddSprite(int32_t priority, ESprite* sprite) {
  const ESpriteInterface* const control = sprite ? sprite->AsInterface() : nullptr;
  // Checked at the moment of adding, so a child must have its flag by then for this sprite to
  // become a tab stop here. A null sprite goes on to the base class.
  if (control && control->HasFlags(kSpriteTabStop)) SetFlags(GetFlags() | kSpriteTabStop);
  EAnimationSprite::AddSprite(priority, sprite);
}

}  // namespace pimora
