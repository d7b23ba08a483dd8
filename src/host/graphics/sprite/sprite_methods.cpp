// The script methods of Sprite: the short ones, and the table of all.
#include "host/graphics/locked_method.h"
#include "host/graphics/resource/tone_filter.h"
#include "host/graphics/script_structures.h"
#include "host/graphics/sprite/sprite_handlers.h"
#include "script/object/runtime/nesting.h"
#include "sprite/controls/button.h"
#include "sprite/core/draw_geometry.h"

namespace pimora {

// Carries script calls on a sprite over to the sprite engine. MakeTable binds each script name and
// its permitted argument counts to a handler, which receives the sprite, the call and the
// arguments already turned into C++ values. Methods that only pass values along are instances of a
// few small templates, and the others have a handler of their own. Where a handler looks a control
// up with FindSpriteByPath, an empty path finds the sprite itself, and an unknown path gives a
// neutral answer or no action instead of a script error.
template <>
struct ScriptLayout<ESpriteStereoView> {
  static constexpr std::u16string_view kName = u"View3DInfo";
  // `auto&` binds to const and to changeable views alike, so one list can serve both reading and
  // writing. The strings are the names that scripts use and must stay as they are, even if a C++
  // field is renamed.
  static void Members(auto& view, auto visit) {
    visit(u"zFocus", view.zFocus);
    visit(u"xParallax", view.xParallax);
    visit(u"zOffset", view.zOffset);
  }
};

namespace sprite_handlers {
namespace {

using Path = std::u16string_view;

// Stands in for members that a script's structure leaves out. zOffset is not named here, so it
// gets its own default initial value.
constexpr ESpriteStereoView kDefaultStereoView = {.zFocus = 512, .xParallax = 5};

// ---- Handlers for the many methods that only pass a value to or from one operation.

template <auto kOperation>
ZAMError Do(RTMSprite& sprite, MethodCall& call) {
  (sprite.*kOperation)();
  // Whatever the operation itself returns is dropped, so an operation whose result scripts need
  // can't use this template.
  return call.Return();
}

// The getter's return type selects the overload of Return, so changing that type in the engine
// also changes what scripts receive.
template <auto kGetter>
ZAMError Get(RTMSprite& sprite, MethodCall& call) {
  return call.Return((sprite.*kGetter)());
}

// Scripts see flag words as signed.
template <auto kGetter>
ZAMError GetFlagWord(RTMSprite& sprite, MethodCall& call) {
  // The bits stay the same and only the reading changes: 0x80000000 reaches the script as
  // -2147483648. The setters take the word back as uint32_t.
  return call.Return(static_cast<int32_t>((sprite.*kGetter)()));
}

// Values can't be deduced from the setter, so the table spells them out, and they decide how the
// arguments are converted. Set<&Node::SetBackColor, Pixel, bool> takes a Pixel and then a bool,
// which makes three arguments with the sprite.
template <auto kSetter, class... Values>
ZAMError Set(RTMSprite& sprite, MethodCall& call, Values... values) {
  (sprite.*kSetter)(values...);
  return call.Return();
}

// The cast brings getters of different number types to one script type. An unknown path answers 0,
// which a script can't tell from a real 0.
template <auto kGetter>
ZAMError GetOfControl(RTMSprite& sprite, MethodCall& call, Path path) {
  const ESpriteInterface* const control = sprite.FindSpriteByPath(path);
  return call.Return(control ? static_cast<int32_t>((control->*kGetter)()) : 0);
}

// The value comes before the path because the path is the argument that may be left out. An
// unknown path changes nothing and is still a success.
template <auto kSetter>
ZAMError SetOfControl(RTMSprite& sprite, MethodCall& call, int32_t value, Path path) {
  if (ESpriteInterface* const control = sprite.FindSpriteByPath(path)) (control->*kSetter)(value);
  return call.Return();
}

// ---- The image and the view.

ZAMError Release(RTMSprite& sprite, MethodCall& call) {
  // Must come before the release: the area to redraw is the one the image covers now, and
  // afterwards the sprite no longer has that image.
  sprite.InvalidateRect(nullptr);
  return call.ReturnResult(sprite.Release());
}

ZAMError CreateSprite(RTMSprite& sprite, MethodCall& call, int32_t format, int32_t width,
                      int32_t height) {
  // All three are int32_t, so the compiler would not notice a swap. The order is format, width,
  // height.
  sprite.CreateSprite({format, width, height});
  return call.Return();
}

// Not an instance of Set, because scripts get the operation's result here.
ZAMError EnableDynamicMode(RTMSprite& sprite, MethodCall& call, bool enable) {
  return call.Return(sprite.EnableDynamicMode(enable));
}

ZAMError CreateStereoBuffer(RTMSprite& sprite, MethodCall& call) {
  // Argument 0 is the sprite itself, so the first one the script writes is number 1.
  const RTMStructure* const view = NamedStructureArgument<ESpriteStereoView>(call, 1);
  if (!view) return kWrongArgumentType;
  return call.ReturnResult(sprite.CreateStereoBuffer(ReadStructure(view, kDefaultStereoView)));
}

ZAMError SetStereoViewInfo(RTMSprite& sprite, MethodCall& call) {
  const RTMStructure* const view = NamedStructureArgument<ESpriteStereoView>(call, 1);
  if (!view) return kWrongArgumentType;
  // Missing members fall back to the fixed defaults and not to the view in use: a structure that
  // holds only zOffset puts zFocus back to 512 and xParallax to 5. SetParameter does the opposite.
  sprite.SetStereoViewInfo(ReadStructure(view, kDefaultStereoView));
  return call.Return();
}

ZAMError GetScreenPosition(RTMSprite& sprite, MethodCall& call) {
  return ReturnStructure(call, *sprite.GetScreenPosition());
}

ZAMError SetScreenPosition(RTMSprite& sprite, MethodCall& call, float x, float y, float z) {
  sprite.SetScreenPosition({x, y, z});
  return call.Return();
}

// ---- Placement and the tree.

ZAMError GetParent(RTMSprite& sprite, MethodCall& call) {
  // The tree knows its members as engine nodes, so the parent is first turned back into its script
  // object, which a reference can hold.
  return call.ReturnReference(RTMSprite::FromNode(sprite.GetParent()));
}

// In the coordinates of this sprite's parent, like its own rectangle.
ZAMError GetRectangle(RTMSprite& sprite, MethodCall& call, Path path) {
  // The walk starts at the control and climbs to this sprite, changing the rectangle's coordinates
  // at each step. With an empty path the node is the sprite already and the loop never runs.
  const ESpriteInterface* node = sprite.FindSpriteByPath(path);
  // An unknown path answers an empty rectangle.
  Rect rect = node ? node->GetRectangle() : Rect{};
  // For a direct child the loop runs once: its rectangle is in this sprite's coordinates, and the
  // sprite's own draw parameters bring it into those of the sprite's parent. A grandchild takes
  // two rounds, first with the child's parameters and then with the sprite's.
  while (node && node != &sprite) {
    node = node->GetParentInterface();
    // The node is already the parent here, since a rectangle is placed by the parameters of the
    // node that contains it. The test covers a chain that ends without meeting this sprite.
    if (node) rect = TransformDrawRect(node->GetDrawParam(), rect);
  }
  return ReturnStructure(call, rect);
}

ZAMError MovePosition(RTMSprite& sprite, MethodCall& call, int32_t x, int32_t y) {
  // Passes x and y on as the new position, with nothing of the old one added: two calls with (10,
  // 0) ask for x = 10 both times, not 20.
  sprite.SetPosition({x, y});
  return call.Return();
}

ZAMError GetPosition(RTMSprite& sprite, MethodCall& call) {
  return ReturnStructure(call, sprite.GetPosition());
}

ZAMError SetTransparency(RTMSprite& sprite, MethodCall& call, int32_t transparency, Path path) {
  // SetControlTransparency takes the path itself, so there is no lookup here as in SetOfControl.
  sprite.SetControlTransparency(path, transparency);
  return call.Return();
}

ZAMError SetZPosition(RTMSprite& sprite, MethodCall& call, float z, std::optional<float> scale) {
  // SetParameter replaces the whole set, so the present one is read first and only the Z members
  // are changed. Without a scale, rZScale keeps its value.
  SpriteParam param = sprite.GetParameter();
  param.rZOrder = z;
  param.rZScale = scale.value_or(param.rZScale);
  sprite.SetParameter(param);
  return call.Return();
}

ZAMError GetParameter(RTMSprite& sprite, MethodCall& call) {
  RTMStructure* const param = NamedStructureArgument<SpriteParam>(call, 1);
  if (!param) return kWrongArgumentType;
  WriteStructure(*param, sprite.GetParameter());
  // The script gets back the structure it passed in, now filled, and not a new one.
  return call.ReturnReference(param);
}

ZAMError SetParameter(RTMSprite& sprite, MethodCall& call) {
  const RTMStructure* const param = NamedStructureArgument<SpriteParam>(call, 1);
  if (!param) return kWrongArgumentType;
  // Members missing from the structure keep the sprite's present values, so a script can change a
  // few of them without first calling GetParameter.
  sprite.SetParameter(ReadStructure(param, sprite.GetParameter()));
  return call.Return();
}

// Answers 1, which is not the usual truth value.
ZAMError UpdateRect(RTMSprite& sprite, MethodCall& call, RTMStructure* area) {
  // Runs even when no area was given, so ReadStructure has to accept null here.
  const Rect rect = ReadStructure(area, kZeroRect);
  // The argument's presence decides, not its content: without one, nullptr asks for the whole
  // sprite, while a structure of zeros is passed on as a zero rectangle.
  return call.Return(sprite.InvalidateRect(area ? &rect : nullptr) ? 1 : 0);
}

ZAMError AddSprite(RTMSprite& sprite, MethodCall& call, int32_t priority, RTMSprite* child) {
  if (!child) return kWrongArgumentType;
  // Asked before the child leaves its present parent, so that a refusal leaves the tree as it was.
  if (!sprite.CanNestScriptSprite(*child)) return NestingLevel::kTooDeep;
  // Even from this very sprite, so that it is found by the ID it has now.
  if (child != &sprite && child->GetParent()) child->GetParent()->RemoveSprite(child).Ignore();
  sprite.AddSprite(priority, child);
  return call.Return();
}

ZAMError DetachSprite(RTMSprite& sprite, MethodCall& call, RTMSprite* child) {
  if (!child) return kWrongArgumentType;
  // The result is ignored, so a failed removal is no script error. Only a missing child is one.
  sprite.RemoveSprite(child).Ignore();
  return call.Return();
}

// ---- Controls.

ZAMError GetSpriteID(RTMSprite& sprite, MethodCall& call) {
  return call.Return(std::u16string_view(sprite.GetSpriteID()));
}

ZAMError Enable(RTMSprite& sprite, MethodCall& call, bool enable, Path path) {
  sprite.EnableControl(path, enable);
  return call.Return();
}

ZAMError IsEnabled(RTMSprite& sprite, MethodCall& call, Path path) {
  const ESpriteInterface* const control = sprite.FindSpriteByPath(path);
  // An unknown path reads as disabled.
  return call.Return(control && control->IsEnabled());
}

ZAMError GetSpriteText(RTMSprite& sprite, MethodCall& call, Path path) {
  const ESpriteInterface* const control = sprite.FindSpriteByPath(path);
  // The conditional makes a temporary EWideString, which lives until the end of this statement.
  // Keep the view inside the call; stored in a local variable it would dangle.
  return call.Return(std::u16string_view(control ? control->GetSpriteText() : EWideString()));
}

// Answers 1, like UpdateRect.
ZAMError IsHitSprite(RTMSprite& sprite, MethodCall& call, int32_t x, int32_t y, Path id) {
  const ESpriteInterface* const control = sprite.FindSpriteByPath(id, false);
  // A sprite is tested with a point in its parent's coordinates. For this sprite the script's
  // point already is one, while a control in it needs the point in this sprite's own. With the
  // sprite merely shifted to (100, 50), the point (110, 60) is tested as it is without an ID, and
  // as (10, 10) with one.
  const Point point = id.empty() ? Point{x, y} : sprite.ParentToLocal({x, y});
  return call.Return(control && control->IsHitSprite(point) ? 1 : 0);
}

ZAMError GetSpriteAtPoint(RTMSprite& sprite, MethodCall& call, int32_t x, int32_t y) {
  const ESpriteInterface* const child =
      sprite.GetSpriteAtPoint(sprite.ParentToLocal({x, y}), nullptr, false);
  // Answers the bare ID, not a path, and an empty string where no child is hit. A child without an
  // ID looks the same to the script.
  return call.Return(child ? std::u16string_view(child->GetSpriteID()) : u"");
}

ZAMError GetFocus(RTMSprite& sprite, MethodCall& call) {
  std::u16string path;
  // Each node knows only its own focused child, so the chain is followed down to the last one. It
  // starts below this sprite, whose own ID is therefore not part of the path.
  for (const ESpriteInterface* node = sprite.GetFocus(); node; node = node->GetFocus()) {
    const std::u16string_view id = node->GetSpriteID();
    // Nodes without an ID leave no trace, not even a separator: the IDs "form", "" and "ok" give
    // "form\ok", and "" followed by "ok" gives "ok".
    if (!id.empty() && !path.empty()) path += u'\\';
    path += id;
  }
  return call.Return(path);
}

ZAMError SetFocus(RTMSprite& sprite, MethodCall& call, Path path) {
  // An unknown path leaves the focus where it is; null is never passed on.
  if (ESpriteInterface* const control = sprite.FindSpriteByPath(path)) sprite.SetFocus(control);
  return call.Return();
}

ZAMError KillFocus(RTMSprite& sprite, MethodCall& call, Path path) {
  if (ESpriteInterface* const control = sprite.FindSpriteByPath(path)) sprite.KillFocus(control);
  return call.Return();
}

ZAMError MoveFocus(RTMSprite& sprite, MethodCall& call, std::optional<bool> forward) {
  // Moves forward unless the script says otherwise.
  sprite.MoveFocus(forward.value_or(true));
  return call.Return();
}

// The empty path stands for no control here, and not for the sprite.
template <auto kOperation>
ZAMError ChangeCapture(RTMSprite& sprite, MethodCall& call, Path path) {
  ESpriteInterface* const control = sprite.FindSpriteByPath(path);
  // For an empty path the lookup still has to succeed to get past the test, and nullptr is passed
  // in place of what it found. An unknown path does nothing at all.
  if (control) (sprite.*kOperation)(path.empty() ? nullptr : control);
  return call.Return();
}

ZAMError IsButtonChecked(RTMSprite& sprite, MethodCall& call, Path path) {
  // The cast gives null both for an unknown path and for a control that is no button, so both
  // answer false.
  const auto* button = CastTo<EButtonSprite>(sprite.FindSpriteByPath(path));
  return call.Return(button && button->IsChecked());
}

ZAMError CheckButton(RTMSprite& sprite, MethodCall& call, Path path, bool check) {
  if (auto* button = CastTo<EButtonSprite>(sprite.FindSpriteByPath(path)))
    button->SetChecked(check);
  return call.Return();
}

ZAMError GetButtonViewStyle(RTMSprite& sprite, MethodCall& call, Path path) {
  const auto* button = CastTo<EButtonSprite>(sprite.FindSpriteByPath(path));
  // Answers -1 where there is no button, unlike GetOfControl with its 0.
  return call.Return(button ? static_cast<int32_t>(button->GetView()) : -1);
}

// No control has anything to reply.
ZAMError SendCommand(RTMSprite& sprite, MethodCall& call, Path path, std::u16string_view command,
                     RTMString* reply) {
  // The command is sent first, whether or not a reply string was given. The string is emptied only
  // if sending succeeds; otherwise it keeps its old text.
  if (sprite.SendControlCommand(path, command) && reply) reply->SetText({});
  return call.Return();
}

// Uses no sprite, which is why the parameter has no name. It is also the one entry in the table
// that is a plain Method and not a LockedMethod.
ZAMError ChangeAnimationFlags(RTMSprite&, MethodCall& call, int32_t set, int32_t clear) {
  return call.Return(ModifyAnimationFlags(set, clear));
}

// The numbers after a name are the fewest and the most arguments, or the exact count if there is
// just one. They include the sprite, so CreateSprite with its three values has 4. They must be
// kept in step with the handler's parameters.
MethodTable MakeTable() {
  using Text = std::u16string_view;
  using Node = ESpriteInterface;
  // One text answers both an unknown name and a bad index.
  constexpr ZAMError kUndefined = u"Sprite の定義されていないメンバ関数を呼び出そうとしています。";
  return MethodTable(
      {
          LockedMethod<GetImageInfo>(u"GetInfo", 1),
          LockedMethod<GetImageInfo>(u"GetImageInfo", 1),
          LockedMethod<Release>(u"Release", 1),
          LockedMethod<AttachImage>(u"AttachImage", 2, 4),
          LockedMethod<CreateSprite>(u"CreateSprite", 4),
          LockedMethod<Set<&Node::SetBackColor, Pixel, bool>>(u"SetBackColor", 3),
          LockedMethod<EnableDynamicMode>(u"EnableDynamicMode", 2),
          LockedMethod<Do<&Node::CreateZBuffer>>(u"CreateZBuffer", 1),
          LockedMethod<Do<&Node::DeleteZBuffer>>(u"DeleteZBuffer", 1),
          LockedMethod<CreateStereoBuffer>(u"CreateStereoBuffer", 2),
          LockedMethod<SetStereoViewInfo>(u"SetStereoViewInfo", 2),
          LockedMethod<Do<&Node::DeleteStereoBuffer>>(u"DeleteStereoBuffer", 1),
          LockedMethod<Set3DViewCamera>(u"Set3DViewCamera", 3, 4),
          LockedMethod<Set<&Node::Enable3DViewCamera, bool>>(u"Enable3DViewCamera", 2),
          LockedMethod<Get3DViewCamera>(u"Get3DViewCamera", 3, 4),
          LockedMethod<GetScreenPosition>(u"GetScreenPosition", 1),
          LockedMethod<SetScreenPosition>(u"SetScreenPosition", 4),
          LockedMethod<GetFlagWord<&Node::GetDrawFunctionFlags>>(u"GetDrawFunctionFlags", 1),
          LockedMethod<Set<&Node::SetDrawFunctionFlags, uint32_t>>(u"SetDrawFunctionFlags", 2),
          LockedMethod<GetFlagWord<&Node::GetRenderFunctionFlags>>(u"GetRenderFunctionFlags", 1),
          LockedMethod<Set<&Node::SetRenderFunctionFlags, uint32_t>>(u"SetRenderFunctionFlags", 2),

          LockedMethod<GetParent>(u"GetParent", 1),
          LockedMethod<Get<&Node::IsVisible>>(u"IsVisible", 1),
          LockedMethod<Set<&Node::SetVisible, bool>>(u"SetVisible", 2),
          LockedMethod<GetRectangle>(u"GetRectangle", 1, 2),
          LockedMethod<MovePosition>(u"MovePosition", 3),
          LockedMethod<GetPosition>(u"GetPosition", 1),
          LockedMethod<GetOfControl<&Node::GetTransparency>>(u"GetTransparency", 1, 2),
          LockedMethod<SetTransparency>(u"SetTransparency", 2, 3),
          LockedMethod<SetZPosition>(u"SetZPosition", 2, 3),
          LockedMethod<Get<&Node::GetZOrder>>(u"GetZPosition", 1),
          LockedMethod<GetParameter>(u"GetParameter", 2),
          LockedMethod<SetParameter>(u"SetParameter", 2),
          LockedMethod<UpdateRect>(u"UpdateRect", 1, 2),
          LockedMethod<Do<&Node::Update>>(u"Refresh", 1),
          LockedMethod<GetOfControl<&Node::GetPriority>>(u"GetPriority", 1, 2),
          LockedMethod<SetOfControl<&Node::SetPriority>>(u"ChangePriority", 2, 3),
          LockedMethod<AddSprite>(u"AddSprite", 3),
          LockedMethod<DetachSprite>(u"DetachSprite", 2),
          LockedMethod<Do<&RTMSprite::RemoveAllChildren>>(u"DetachAllSprite", 1),
          LockedMethod<DrawImage>(u"DrawImage", 3, 5),
          LockedMethod<FillRect>(u"FillRect", 3, 5),
          LockedMethod<DrawText>(u"DrawText", 3),

          LockedMethod<GetSpriteID>(u"GetSpriteID", 1),
          LockedMethod<Set<&Node::SetSpriteID, Text>>(u"SetSpriteID", 2),
          LockedMethod<Enable>(u"Enable", 2, 3),
          LockedMethod<IsEnabled>(u"IsEnabled", 1, 2),
          LockedMethod<GetSpriteText>(u"GetSpriteText", 1, 2),
          LockedMethod<Set<&RTMSprite::SetControlText, Path, Text>>(u"SetSpriteText", 3),
          LockedMethod<Set<&RTMSprite::SetControlFontFace, Path, Text>>(u"SetSpriteFontFace", 3),
          LockedMethod<Set<&RTMSprite::SetControlImage, Path, Text>>(u"SetSpriteImage", 3),
          LockedMethod<IsHitSprite>(u"IsHitSprite", 3, 4),
          LockedMethod<GetSpriteAtPoint>(u"GetSpriteAtPoint", 3),
          LockedMethod<GetFocus>(u"GetFocus", 1),
          LockedMethod<SetFocus>(u"SetFocus", 1, 2),
          LockedMethod<KillFocus>(u"KillFocus", 1, 2),
          LockedMethod<MoveFocus>(u"MoveFocus", 1, 2),
          LockedMethod<ChangeCapture<&Node::SetCapture>>(u"SetCapture", 1, 2),
          LockedMethod<ChangeCapture<&Node::ReleaseCapture>>(u"ReleaseCapture", 1, 2),
          LockedMethod<GetOfControl<&Node::GetVertScrollPos>>(u"GetVertScrollPos", 1, 2),
          LockedMethod<SetOfControl<&Node::SetVertScrollPos>>(u"SetVertScrollPos", 2, 3),
          LockedMethod<GetOfControl<&Node::GetVertScrollRange>>(u"GetVertScrollRange", 1, 2),
          LockedMethod<SetOfControl<&Node::SetVertScrollRange>>(u"SetVertScrollRange", 2, 3),
          LockedMethod<GetOfControl<&Node::GetHorzScrollPos>>(u"GetHorzScrollPos", 1, 2),
          LockedMethod<SetOfControl<&Node::SetHorzScrollPos>>(u"SetHorzScrollPos", 2, 3),
          LockedMethod<GetOfControl<&Node::GetHorzScrollRange>>(u"GetHorzScrollRange", 1, 2),
          LockedMethod<SetOfControl<&Node::SetHorzScrollRange>>(u"SetHorzScrollRange", 2, 3),
          LockedMethod<IsButtonChecked>(u"IsButtonChecked", 1, 2),
          LockedMethod<CheckButton>(u"CheckButton", 3),
          LockedMethod<GetButtonViewStyle>(u"GetButtonViewStyle", 2),
          LockedMethod<SendCommand>(u"SendCommand", 3, 4),

          Method<ChangeAnimationFlags>(u"ModifyAnimationFlags", 1, 3),
          LockedMethod<BeginAnimation>(u"BeginAnimation", 1, 6),
          LockedMethod<Do<&RTMSprite::EndAnimation>>(u"EndAnimation", 1),
          LockedMethod<Get<&RTMSprite::IsDuringAnimation>>(u"IsDuringAnimation", 1),
          LockedMethod<SetAlphaImage>(u"SetAlphaImage", 3),
          LockedMethod<Get<&RTMSprite::GetBlendDegree>>(u"GetBlendDegree", 1),
          LockedMethod<Set<&RTMSprite::SetBlendDegree, int32_t>>(u"SetBlendDegree", 2),
          LockedMethod<SetBlendingEnvelope>(u"SetBlendingEnvelope", 2),
          LockedMethod<SetBezierCurve>(u"SetBezierCurve", 2, 4),
          LockedMethod<SetCameraCurve>(u"SetCameraCurve", 3, 4),
          LockedMethod<BeginActivation>(u"BeginActivation", 2, 3),
          LockedMethod<Do<&RTMSprite::FinishActivation>>(u"FlushActivation", 1),
          LockedMethod<Do<&RTMSprite::CancelActivation>>(u"CancelActivation", 1),
          LockedMethod<Get<&RTMSprite::IsActivation>>(u"IsActivation", 1),
          LockedMethod<Set<&RTMSprite::AttachToneFilter, RTMToneFilter*>>(u"AttachToneFilter", 1,
                                                                          2),
      },
      {.unknown_name = kUndefined, .bad_index = kUndefined}, RTMResource::Methods(),
      MethodOrder::kBaseFirst);
}

}  // namespace
}  // namespace sprite_handlers

const MethodTable& RTMSprite::Methods() {
  // Built on the first call and then shared by all sprites; C++ makes this initialization
  // thread-safe. Being local, it also avoids depending on the order in which globals are
  // initialized, as MakeTable calls RTMResource::Methods().
  static const MethodTable table = sprite_handlers::MakeTable();
  return table;
}

}  // namespace pimora
