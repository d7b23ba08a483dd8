// RTM_SPRITE_INTERFACE. Locking the tree is left to the plug-in.
#include <bit>

#include "engine/window/window.h"
#include "host/graphics/plugins/interfaces.h"
#include "host/graphics/sprite/sprite.h"
#include "sprite/window/window_sprite.h"

namespace pimora {
namespace {

using Self = RTM_SPRITE_INTERFACE;

RTMSprite& SpriteOf(Self* self) { return OwnerOf<RTMSprite>(self); }

// Plug-ins get the engine's own image headers and screen position.
static_assert(sizeof(RTMImageBuffer) == sizeof(PIXImageBuffer));
// Exported and Imported only change the type of a pointer. If a field moved in one struct alone,
// plug-ins would read the wrong bytes, so the build stops instead.
static_assert(offsetof(RTMImageBuffer, format) == offsetof(PIXImageBuffer, format));
static_assert(offsetof(RTMImageBuffer, first_line) == offsetof(PIXImageBuffer, first_line));
static_assert(offsetof(RTMImageBuffer, width) == offsetof(PIXImageBuffer, width));
static_assert(offsetof(RTMImageBuffer, pitch) == offsetof(PIXImageBuffer, pitch));
// These two constants are written down twice, in the plug-ins' header and in the engine, and must
// stay equal.
static_assert(RTM_IMAGE_VIEW_HEADER == kViewHeaderSize && RTM_IMAGE_RGBA == kImageRgba);
// Guards the cast in GetScreenPosition, which hands out an E3DVector as an RTMVector.
static_assert(offsetof(RTMVector, z) == offsetof(E3DVector, z));

// Nothing is copied: the plug-in works on the very header that the engine uses, and a null stays
// null.
RTMImageBuffer* Exported(PIXImageBuffer* image) { return reinterpret_cast<RTMImageBuffer*>(image); }
PIXImageBuffer* Imported(RTMImageBuffer* image) { return reinterpret_cast<PIXImageBuffer*>(image); }

// ---- The image.

intptr_t GetWindowHandle(Self* self) {
  EWindowSpriteInterface* root = SpriteOf(self).FindWindowSprite();
  // Both steps may come to nothing: the sprite may be under no window sprite, or that one may have
  // no window. Either way the handle is 0.
  return root && root->GetWindow() ? root->GetWindow()->GetHandle() : 0;
}

RTMResult AttachImage(Self* self, RTM_OBJECT* source) {
  const auto* resource = CastTo<RTMResource>(ObjectOf(source));
  // A loaded animation wins. A resource without one is not refused but goes on to the second
  // branch, where it is tried as a sprite, so an object that is both still gives its image.
  if (const auto animation = resource ? resource->GetLoadedAnimation() : nullptr) {
    SpriteOf(self).AttachAnimation(*animation);
  } else {
    auto* sprite = CastTo<RTMSprite>(ObjectOf(source));
    // A source that is no sprite, or has no image, ends as a null image, and the plug-in is still
    // told of success.
    SpriteOf(self).AttachImage(sprite ? sprite->GetImage() : nullptr);
  }
  return RTM_SUCCESS;
}

RTMResult CreateImageReference(Self* self, RTMImageBuffer* image, const RTMRect* part) {
  // The local copy exists because the engine wants its own type. The null test is repeated in the
  // call, so that "no part given" arrives as null and not as an empty rectangle. The pointer is
  // good only during the call.
  const Rect rect = part ? std::bit_cast<Rect>(*part) : Rect();
  SpriteOf(self).CreateImageReference(Imported(image), part ? &rect : nullptr);
  return RTM_SUCCESS;
}

RTMResult CreateImage(Self* self, uint32_t format, int32_t width, int32_t height) {
  // The plug-in does not choose the depth: grey has 8 bits to a pixel and every other format gets
  // 32, even one that is unknown here.
  const int32_t bits_per_pixel = format == kImageGrey ? 8 : 32;
  return SuccessIf(SpriteOf(self).CreateImage(format, width, height, bits_per_pixel)).Word();
}

// ---- Composing.

void SetBackColor(Self* self, uint32_t color, int32_t fill) {
  SpriteOf(self).SetBackColor(color, fill != 0);
}

int32_t EnableDynamicMode(Self* self, int32_t enable) {
  return SpriteOf(self).EnableDynamicMode(enable != 0);
}

const RTMVector* GetScreenPosition(Self* self) {
  // The plug-in gets the pointer that the sprite returns, not a copy of the vector. It must not be
  // used after the sprite is gone.
  return reinterpret_cast<const RTMVector*>(SpriteOf(self).GetScreenPosition());
}

void SetScreenPosition(Self* self, const RTMVector* position) {
  SpriteOf(self).SetScreenPosition({position->x, position->y, position->z});
}

void SetDrawFunctionFlags(Self* self, uint32_t flags) {
  SpriteOf(self).SetDrawFunctionFlags(flags);
}

void SetRenderFunctionFlags(Self* self, uint32_t flags) {
  SpriteOf(self).SetRenderFunctionFlags(flags);
}

int32_t InvalidateRect(Self* self, const RTMRect* part) {
  // As in CreateImageReference, a null part is passed on as null and not as an empty rectangle.
  const Rect rect = part ? std::bit_cast<Rect>(*part) : Rect();
  return SpriteOf(self).InvalidateRect(part ? &rect : nullptr);
}

// ---- Placement.

RTMResult SetVisible(Self* self, int32_t visible) {
  SpriteOf(self).SetVisible(visible != 0);
  return RTM_SUCCESS;
}

// bit_cast copies the bytes as they lie. The compiler checks that the two sizes agree but not the
// order of the fields, so a change to one struct must be made in the other too. The same holds for
// positions and parameters below.
void GetRectangle(Self* self, RTMRect* rect) {
  *rect = std::bit_cast<RTMRect>(SpriteOf(self).GetRectangle());
}

void GetPosition(Self* self, RTMPoint* position) {
  *position = std::bit_cast<RTMPoint>(SpriteOf(self).GetPosition());
}

RTMResult SetPosition(Self* self, int32_t x, int32_t y) {
  SpriteOf(self).SetPosition({x, y});
  return RTM_SUCCESS;
}

void GetParameter(Self* self, RTMSpriteParam* parameter) {
  *parameter = std::bit_cast<RTMSpriteParam>(SpriteOf(self).GetParameter());
}

// The whole record is replaced. To change one field, a plug-in first fills the record with
// GetParameter, or the other fields will be set to whatever it holds.
RTMResult SetParameter(Self* self, const RTMSpriteParam* parameter) {
  SpriteOf(self).SetParameter(std::bit_cast<SpriteParam>(*parameter));
  return RTM_SUCCESS;
}

// ---- The tree.

RTM_OBJECT* GetParent(Self* self) {
  // The qualified name picks ESprite's own GetParent, which gives a node of the tree. FromNode
  // leads from there to the script's sprite, and HandleOf to what the plug-in may hold.
  return HandleOf(RTMSprite::FromNode(SpriteOf(self).ESprite::GetParent()));
}

RTMResult AddSprite(Self* self, int32_t priority, Self* child) {
  // Asked before anything is changed, so a refused child stays where it was.
  if (!SpriteOf(self).CanNestScriptSprite(SpriteOf(child))) return RTM_FAILURE;
  SpriteOf(self).AddSprite(priority, &SpriteOf(child));
  // Success is judged by the outcome: the child must now have this sprite as its parent. A child
  // that was already here therefore counts as added.
  return SuccessIf(SpriteOf(child).ESprite::GetParent() == &SpriteOf(self)).Word();
}

RTMResult RemoveSprite(Self* self, Self* child) {
  return SpriteOf(self).RemoveSprite(&SpriteOf(child)).Word();
}

// ---- Changes over time.

RTMResult BeginAnimation(Self* self, int32_t loops, int32_t first_step, int32_t time,
                         int32_t loop_step, int32_t last_step) {
  return SpriteOf(self).BeginAnimation(loops, first_step, time, loop_step, last_step).Word();
}

RTMResult SetAlphaBuffer(Self* self, RTMImageBuffer* mask, uint32_t slope) {
  SpriteOf(self).SetAlphaBuffer(Imported(mask), slope);
  return RTM_SUCCESS;
}

RTMResult SetBlendDegree(Self* self, int32_t degree) {
  SpriteOf(self).SetBlendDegree(degree);
  return RTM_SUCCESS;
}

template <typename Value>
std::span<const Value> SpanOf(const Value* values, int32_t count) {
  // A null array or a count below 1 gives an empty span. Without the test a count of -1 would turn
  // into the greatest size_t, and the loop would run far past the array.
  return {values, values && count > 0 ? static_cast<size_t>(count) : 0};
}

// Copies a plug-in's array into a curve, passing each value through `convert`; by default the
// values are taken as they are.
template <typename Value, typename Source, typename Convert = std::identity>
RTMSprite::NewCurve<Value> CurveOf(const Source* values, int32_t count, Convert convert = {}) {
  // A null array and an empty one are kept apart: null gives no curve at all, while a real pointer
  // with a count of 0 gives a curve without points.
  if (!values) return std::nullopt;
  std::vector<Value> curve;
  for (const Source& value : SpanOf(values, count)) curve.push_back(convert(value));
  return curve;
}

RTMResult SetBlendingEnvelope(Self* self, const double* degrees, int32_t count) {
  // The second argument has no counterpart in the plug-ins' call, so it is always passed as
  // absent.
  SpriteOf(self).SetTransparencyEnvelope(CurveOf<double>(degrees, count), std::nullopt);
  return RTM_SUCCESS;
}

RTMResult SetBezierCurve(Self* self, const RTMVector2D* points, int32_t point_count,
                         const double* angles, int32_t angle_count, const RTMVector2D* scales,
                         int32_t scale_count) {
  RTMSprite& sprite = SpriteOf(self);
  // Plug-ins give points in the plane, and the depth is filled in from the sprite: {10, 20} at a Z
  // order of 3 becomes {10, 20, 3}. It is read while the arguments are built, before
  // SetMotionCurves runs, so the points do not follow later changes of the Z order.
  const auto at_present_depth = [&](RTMVector2D point) {
    return E3DVector{point.x, point.y, sprite.GetZOrder()};
  };
  const auto as_scale = [](RTMVector2D scale) { return PointF{scale.x, scale.y}; };
  // The three curves are independent: each has its own count, and each may be left out with a null
  // array.
  sprite.SetMotionCurves(CurveOf<E3DVector>(points, point_count, at_present_depth),
                         CurveOf<double>(angles, angle_count),
                         CurveOf<PointF>(scales, scale_count, as_scale));
  return RTM_SUCCESS;
}

RTMResult BeginActivation(Self* self, const int32_t* durations, int32_t count,
                          int32_t repeat_mode) {
  // The span points into the plug-in's own array, which is not copied here. Null durations become
  // an empty span.
  SpriteOf(self).StartActivation(SpanOf(durations, count), repeat_mode);
  return RTM_SUCCESS;
}

// The entries must have exactly the signatures of the table. Lambdas around a bool therefore name
// int32_t as their result, or they would not convert to the slot's function pointer.
// ModifyAnimationFlags ignores its sprite and calls a free function, so its flags are not kept by
// sprite.
constexpr RTM_SPRITE_INTERFACE kEntries = {
    .GetImage = [](Self* self) { return Exported(SpriteOf(self).GetImage()); },
    .GetWindowHandle = GetWindowHandle,
    .AttachImage = AttachImage,
    .CreateImageReference = CreateImageReference,
    .CreateImage = CreateImage,
    .Release = [](Self* self) { return SpriteOf(self).Release().Word(); },
    .SetBackColor = SetBackColor,
    .EnableDynamicMode = EnableDynamicMode,
    .GetZBuffer = [](Self* self) { return Exported(SpriteOf(self).GetZBuffer().GetImage()); },
    .CreateZBuffer = [](Self* self) { SpriteOf(self).CreateZBuffer(); },
    .DeleteZBuffer = kAlwaysSucceeds<RTMSprite, &RTMSprite::DeleteZBuffer>,
    .GetScreenPosition = GetScreenPosition,
    .SetScreenPosition = SetScreenPosition,
    .GetDrawFunctionFlags = [](Self* self) { return SpriteOf(self).GetDrawFunctionFlags(); },
    .GetRenderFunctionFlags = [](Self* self) { return SpriteOf(self).GetRenderFunctionFlags(); },
    .SetDrawFunctionFlags = SetDrawFunctionFlags,
    .SetRenderFunctionFlags = SetRenderFunctionFlags,
    .GetParent = GetParent,
    .IsVisible = [](Self* self) -> int32_t { return SpriteOf(self).IsVisible(); },
    .SetVisible = SetVisible,
    .GetRectangle = GetRectangle,
    .GetPosition = GetPosition,
    .SetPosition = SetPosition,
    .GetTransparency = [](Self* self) { return SpriteOf(self).GetTransparency(); },
    .SetTransparency = [](Self* self, uint32_t value) { SpriteOf(self).SetTransparency(value); },
    .GetParameter = GetParameter,
    .SetParameter = SetParameter,
    .InvalidateRect = InvalidateRect,
    .Update = kAlwaysSucceeds<RTMSprite, &RTMSprite::Update>,
    .GetPriority = [](Self* self) { return SpriteOf(self).GetPriority(); },
    .SetPriority = [](Self* self, int32_t priority) { SpriteOf(self).SetPriority(priority); },
    .AddSprite = AddSprite,
    .RemoveSprite = RemoveSprite,
    .DetachAllSprites = kAlwaysSucceeds<RTMSprite, &RTMSprite::DetachAllSprites>,
    .ModifyAnimationFlags = [](Self*, int32_t set,
                               int32_t clear) { return ModifyAnimationFlags(set, clear); },
    .BeginAnimation = BeginAnimation,
    .EndAnimation = kAlwaysSucceeds<RTMSprite, &RTMSprite::EndAnimation>,
    .IsDuringAnimation = [](Self* self) -> int32_t { return SpriteOf(self).IsDuringAnimation(); },
    .SetAlphaBuffer = SetAlphaBuffer,
    .GetBlendDegree = [](Self* self) { return SpriteOf(self).GetBlendDegree(); },
    .SetBlendDegree = SetBlendDegree,
    .SetBlendingEnvelope = SetBlendingEnvelope,
    .SetBezierCurve = SetBezierCurve,
    .BeginActivation = BeginActivation,
    .FinishActivation = kAlwaysSucceeds<RTMSprite, &RTMSprite::FinishActivation>,
    .CancelActivation = kAlwaysSucceeds<RTMSprite, &RTMSprite::CancelActivation>,
    .IsActivation = [](Self* self) -> int32_t { return SpriteOf(self).IsActivation(); },
};
// Must grow with the table, since an entry that is forgotten above would be null without any
// error: 47 slots are 376 bytes with 8-byte pointers.
static_assert(sizeof(kEntries) == 47 * sizeof(void*));

}  // namespace

TypedInterface SpriteInterface() {
  return TypedInterface::Of<RTMSprite>(u"RTM_SPRITE_INTERFACE", NameMatch::kIgnoreCase, kEntries);
}

}  // namespace pimora
