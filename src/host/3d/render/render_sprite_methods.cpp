// What scripts can call on a RenderSprite.
#include "host/3d/color_layout.h"
#include "host/3d/joint/model_joint.h"
#include "host/3d/render/fault_guard.h"
#include "host/3d/render/render_sprite.h"
#include "host/graphics/locked_method.h"
#include "host/graphics/sprite/sprite.h"

namespace pimora {

// Pairs the names that scripts use with the fields of a light. The entry's `parameter` field has
// no name here, so it is not reachable through this layout, though it is saved along with the
// others.
template <>
struct ScriptLayout<E3DLightEntry> {
  static constexpr std::u16string_view kName = u"LightEntry";
  static void Members(auto& light, auto visit) {
    visit(u"nLightType", light.type);
    visit(u"rgbColor", light.color);
    visit(u"rBrightness", light.brightness);
    visit(u"vecLight", light.vector);
  }
};

namespace {

// ---- Set-up.

ZAMError Initialize(RTMRenderSprite& sprite, MethodCall& call, RTMSprite* parent) {
  // A missing parent becomes the script's return value. An argument that call.Read() refuses ends
  // the method with that error instead, before the sprite has been touched.
  if (!parent) return call.Return(ZAMError(zamErrInvalidParam).Code());

  // The defaults have to be in place before the reads below, which put the script's optional
  // arguments over them.
  RTMRenderSprite::Setup setup = {.heap_size = E3DRenderPolygon::kDefaultHeapSize,
                                  .list_capacity = E3DRenderPolygon::kDefaultListCapacity};
  RETURN_IF_ERROR(call.Read(2, setup.priority));
  RETURN_IF_ERROR(call.Read(3, setup.heap_size));
  RETURN_IF_ERROR(call.Read(4, setup.list_capacity));
  RETURN_IF_ERROR(call.Read(5, setup.thread_mode));
  // Without a Rect the clip stays unset, which is a state of its own and not some rectangle that
  // happens to cover everything.
  if (auto* clip = NamedStructureArgument<Rect>(call, 6))
    setup.clip = ReadStructure(clip, kZeroRect);
  // The sprite gets the whole setup in one call, so a failed read above never leaves it half
  // initialized.
  return call.Return(sprite.InitializeOn(*parent, setup).Code());
}

ZAMError Release(RTMRenderSprite& sprite, MethodCall& call) {
  return call.Return(sprite.Release().Code());
}

ZAMError SetZClipRange(RTMRenderSprite& sprite, MethodCall& call, std::optional<float> near_z,
                       std::optional<float> far_z) {
  // An omitted limit goes back to its default and does not keep the sprite's present value. With a
  // near limit of 10 alone the range becomes 10 to 1e9, and with no arguments it is 1 to 1e9.
  return call.Return(sprite.SetZClipRange(near_z.value_or(1), far_z.value_or(1e9F)).Code());
}

ZAMError SetLightEntries(RTMRenderSprite& sprite, MethodCall& call) {
  // What ReadStructure() falls back on for each entry: full brightness and a vector of (1, 1, 1).
  constexpr E3DLightEntry kDefaults = {.color = kColorMask, .brightness = 1, .vector = {1, 1, 1}};
  const auto* array = As<RTMArray>(call.Value(1));
  if (!array) return u"1 番目の引数に Array 型が指定されていません。";

  std::vector<E3DLightEntry> lights;
  // Empty elements, and those that do not cast to a LightEntry with a vecLight member, are passed
  // over without an error. The list can therefore be shorter than the array: of three elements
  // with an empty one in the middle, two lights are passed on and the third element becomes the
  // second light.
  for (RTMObject* element : array->Elements()) {
    RTMObject* const value = FinalValue(element);
    if (!value) continue;
    auto* light = CastTo<RTMStructure>(value->CastByTypeName(ScriptLayout<E3DLightEntry>::kName));
    if (light && light->GetMember(u"vecLight")) lights.push_back(ReadStructure(light, kDefaults));
  }
  // The list is passed on even when nothing in the array was usable, so an empty array reaches the
  // sprite as an empty list and not as an error.
  return call.Return(sprite.SetLightEntries(std::move(lights)).Code());
}

ZAMError GetSortingFlags(RTMRenderSprite& sprite, MethodCall& call) {
  // Scripts get the flags as a signed number, so a set top bit comes back as a negative value.
  return call.Return(static_cast<int32_t>(sprite.GetSortingFlags()));
}

ZAMError SetSortingFlags(RTMRenderSprite& sprite, MethodCall& call, uint32_t flags) {
  sprite.SetSortingFlags(flags);
  return call.Return();
}

// ---- The camera.

// Arguments 1 to 3.
ZAMError ReadView(const MethodCall& call, RTMRenderSprite::ViewKey& view) {
  // Both vectors are checked before `view` is written, so a call that lacks one leaves it as it
  // was. Each has a message of its own that says which argument is wrong.
  const RTMStructure* const eye = NamedStructureArgument<E3DVector>(call, 1);
  if (!eye) return u"1 番目の引数に Vector 構造体が指定されていません。";
  const RTMStructure* const target = NamedStructureArgument<E3DVector>(call, 2);
  if (!target) return u"2 番目の引数に Vector 構造体が指定されていません。";
  // Assigning the whole key also resets the roll, so the read that follows starts from the default
  // and not from an earlier value.
  view = {ReadStructure<E3DVector>(eye), ReadStructure<E3DVector>(target)};
  return call.Read(3, view.roll);
}

ZAMError SetViewPoint(RTMRenderSprite& sprite, MethodCall& call) {
  RTMRenderSprite::ViewKey view;
  RETURN_IF_ERROR(ReadView(call, view));
  sprite.SetViewPoint(view);
  return call.Return();
}

ZAMError SetEndOfViewCurve(RTMRenderSprite& sprite, MethodCall& call) {
  RTMRenderSprite::ViewKey view;
  uint32_t curve_mode = 0;
  RETURN_IF_ERROR(ReadView(call, view));
  // The sprite is changed only after the last argument has been read. A bad curve mode thus leaves
  // the old curve in place.
  RETURN_IF_ERROR(call.Read(4, curve_mode));
  sprite.SetEndOfViewCurve(view, curve_mode);
  return call.Return();
}

ZAMError SetViewOnCurve(RTMRenderSprite& sprite, MethodCall& call, double progress) {
  sprite.SetViewOnCurve(progress);
  return call.Return();
}

ZAMError BeginViewAnimation(RTMRenderSprite& sprite, MethodCall& call, int32_t duration) {
  // A negative duration counts as 0. Cast as it is, -1 would turn into 4294967295.
  sprite.BeginViewAnimation(static_cast<uint32_t>(std::max(duration, 0)));
  return call.Return();
}

ZAMError FlushViewAnimation(RTMRenderSprite& sprite, MethodCall& call) {
  sprite.FlushViewAnimation();
  return call.Return();
}

ZAMError IsViewAnimation(RTMRenderSprite& sprite, MethodCall& call) {
  return call.Return(sprite.IsViewAnimation());
}

// ---- A scene that is built by hand.

// After a fault the script gets 0.
template <class Action>
ZAMError ReturnGuarded(RTMRenderSprite& sprite, MethodCall& call, const char* method,
                       Action action) {
  const std::string message = std::string("Occured exception in RTMRenderSprite::") + method + " ";
  // Starts as success and is overwritten only when the action returns. A fault in between skips
  // the assignment, while an ordinary failure still reaches the script as its code.
  ZAMError result = zamErrSuccess;
  RunGuarded(&sprite, message.c_str(), [&] { result = action(); });
  return call.Return(result.Code());
}

ZAMError AddModel(RTMRenderSprite& sprite, MethodCall& call, RTMModelJoint* joint) {
  if (!joint) return u"1 番目の引数にジョイントオブジェクトが指定されていません。";
  // Only here does a missing adder count as white.
  const std::optional<E3DColorPair> colors = ColorArgument(call, 2, {kColorMask, kColorMask});
  uint32_t transparency = 0;
  RETURN_IF_ERROR(call.Read(3, transparency));
  // The arguments are read before the guard is entered, so their errors are reported in the usual
  // way. The lambda may hold references to these locals because it has finished by the time
  // ReturnGuarded() returns.
  return ReturnGuarded(sprite, call, "AddModel", [&] {
    return sprite.AddModel(*joint, colors ? &*colors : nullptr, transparency);
  });
}

ZAMError PrepareRendering(RTMRenderSprite& sprite, MethodCall& call) {
  return ReturnGuarded(sprite, call, "PrepareRendering", [&] { return sprite.SetContextView(); });
}

ZAMError FlushAllPolygon(RTMRenderSprite& sprite, MethodCall& call) {
  return ReturnGuarded(sprite, call, "FlushAllPolygon", [&] { return sprite.FlushAllPolygon(); });
}

// ---- A scene that follows a root joint.

ZAMError AttachRootJoint(RTMRenderSprite& sprite, MethodCall& call, RTMModelJoint* joint) {
  // No joint is not an error here, unlike in AddModel(): the argument may be left out, and the
  // sprite is then given null.
  sprite.SetRootJoint(joint);
  return call.Return();
}

ZAMError UpdateRendering(RTMRenderSprite& sprite, MethodCall& call) {
  return call.Return(sprite.UpdateRendering().Code());
}

ZAMError FlushActivation(RTMRenderSprite& sprite, MethodCall& call) {
  sprite.FlushActivation();
  return call.Return();
}

ZAMError IsActivation(RTMRenderSprite& sprite, MethodCall& call) {
  return call.Return(sprite.IsActivation());
}

MethodTable MakeMethods() {
  // The numbers count the sprite itself, which is argument 0. Initialize() reads up to argument 6
  // and so allows 7, and needs 2 because of the parent. A method that gains an argument needs its
  // limit raised here too.
  return MethodTable(
      {
          LockedMethod<Initialize>(u"Initialize", 2, 7),
          LockedMethod<Release>(u"Release", 1),
          LockedMethod<SetViewPoint>(u"SetViewPoint", 3, 4),
          LockedMethod<SetEndOfViewCurve>(u"SetEndOfViewCurve", 3, 5),
          LockedMethod<SetViewOnCurve>(u"SetViewOnCurve", 1, 2),
          LockedMethod<BeginViewAnimation>(u"BeginViewAnimation", 1, 2),
          LockedMethod<FlushViewAnimation>(u"FlushViewAnimation", 1),
          LockedMethod<IsViewAnimation>(u"IsViewAnimation", 1),
          LockedMethod<FlushActivation>(u"FlushActivation", 1),
          LockedMethod<IsActivation>(u"IsActivation", 1),
          LockedMethod<SetZClipRange>(u"SetZClipRange", 1, 3),
          LockedMethod<SetLightEntries>(u"SetLightEntries", 2),
          LockedMethod<GetSortingFlags>(u"GetSortingFlags", 1),
          LockedMethod<SetSortingFlags>(u"SetSortingFlags", 1, 2),
          LockedMethod<AddModel>(u"AddModel", 2, 4),
          LockedMethod<PrepareRendering>(u"PrepareRendering", 1),
          LockedMethod<FlushAllPolygon>(u"FlushAllPolygon", 1),
          LockedMethod<AttachRootJoint>(u"AttachRootJoint", 1, 2),
          LockedMethod<UpdateRendering>(u"UpdateRendering", 1),
      },
      {.unknown_name = u"RenderSprite の定義されていないメンバ関数を呼び出そうとしています。",
       .bad_index = u"RenderSprite の定義されていないメンバ関数を呼び出そうとしました。"});
}

}  // namespace

const MethodTable& RTMRenderSprite::Methods() {
  // Built on the first call, once even if several threads arrive together, and then shared by all
  // render sprites. The returned reference stays valid until the process ends.
  static const MethodTable table = MakeMethods();
  return table;
}

}  // namespace pimora
