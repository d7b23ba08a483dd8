// The MessageSprite's methods, and its saved form:
//
//   the Sprite's payload
//   reference skin, text style name
//   u32 length, and the working style as XML in Shift-JIS
//   i32 default interval, interval, default fade, fade
//   u32 bordering, page mode; rect area; f64 dx, dy, sx, sy, angle
//   text log
#include "base/io/memory_file.h"
#include "base/io/stream_buffer.h"
#include "host/graphics/locked_method.h"
#include "host/graphics/message/message_sprite.h"
#include "host/graphics/resource/resource_manager.h"
#include "host/graphics/script_structures.h"
#include "script/object/dump_text.h"
#include "script/object/messages.h"

namespace pimora {
namespace {

// Methods

ZAMError CreateMessage(RTMMessageSprite& sprite, MethodCall& call, int32_t width, int32_t height) {
  // LockedMethod's numbers in Methods() count the sprite as argument 0, so width and height are 1
  // and 2. The area at index 3 and the page mode at index 4 may be left out, and are therefore
  // read by hand instead of as parameters.
  bool page_mode = false;
  RETURN_IF_ERROR(call.Read(4, page_mode));
  std::optional<Rect> area;
  if (const RTMStructure* structure = NamedStructureArgument<Rect>(call, 3)) {
    // The second argument is the rectangle of the whole image, from its origin to width and
    // height. Without a structure, area stays empty and CreateMessageArea() chooses the place for
    // the text itself.
    area = ReadStructure(structure, Rect::At({}, {width, height}));
  }
  return call.ReturnResult(sprite.CreateMessageArea({width, height}, area, page_mode));
}

ZAMError OutputMessage(RTMMessageSprite& sprite, MethodCall& call, std::u16string_view text) {
  // The script needs this number in page mode: it tells how far the text was accepted, and so from
  // where to offer the rest after clearing.
  return call.Return(sprite.ParseControlCode(text));
}

ZAMError FlushMessage(RTMMessageSprite& sprite, MethodCall& call) {
  sprite.FlushMessageText();
  return call.Return();
}

ZAMError ClearMessage(RTMMessageSprite& sprite, MethodCall& call) {
  sprite.ClearMessageText();
  return call.Return();
}

ZAMError IsMessagePending(RTMMessageSprite& sprite, MethodCall& call) {
  return call.Return(sprite.IsMessagePending());
}

ZAMError AttachMessageStyle(RTMMessageSprite& sprite, MethodCall& call, RTMResourceManager* skin,
                            std::u16string_view name) {
  // This test has to come first, because the call below dereferences the skin.
  if (!skin) return u"引数に ResourceManager オブジェクトが指定されていません。";
  return call.ReturnResult(sprite.AttachMessageStyle(*skin, name));
}

ZAMError SetDefaultMsgSpeed(RTMMessageSprite& sprite, MethodCall& call, int32_t interval,
                            int32_t fade, std::optional<int32_t> scale) {
  MessageSpeed& speed = sprite.Layout().speed;
  // The assignment replaces the whole structure, so the interval and fade now in force lose their
  // values too. Reset() must therefore follow it; called earlier, its work would be overwritten.
  speed = {.default_interval = interval,
           .default_fade = fade,
           .scale = scale.value_or(MessageSpeed::kUnitScale)};
  speed.Reset();
  return call.Return();
}

ZAMError SetMessageEffect(RTMMessageSprite& sprite, MethodCall& call, double dx, double dy,
                          std::optional<double> sx, std::optional<double> sy, double angle) {
  // The scales are optional so that a missing one can be told from an explicit 0. Missing means 1,
  // the natural size, whereas 0 is passed on as given.
  sprite.SetMessageEffect({dx, dy, sx.value_or(1), sy.value_or(1), angle});
  return call.Return();
}

ZAMError SetShadowTransparency(RTMMessageSprite& sprite, MethodCall& call,
                               std::optional<int32_t> transparency) {
  sprite.Layout().style.SetShadowTransparency(transparency.value_or(kInvisible));
  return call.Return();
}

ZAMError SetFontBordering(RTMMessageSprite& sprite, MethodCall& call, bool bordering) {
  sprite.Layout().bordering = bordering;
  return call.Return();
}

ZAMError SetFontStyle(RTMMessageSprite& sprite, MethodCall& call,
                      std::optional<std::u16string_view> name) {
  return call.ReturnResult(sprite.SetFontStyle(name));
}

ZAMError GetCursorPos(RTMMessageSprite& sprite, MethodCall& call) {
  return ReturnStructure(call, sprite.Layout().GetPen());
}

ZAMError MoveCursorPos(RTMMessageSprite& sprite, MethodCall& call, int32_t x, int32_t y) {
  sprite.Layout().SetPen({x, y});
  return call.Return();
}

ZAMError GetCharacterCount(RTMMessageSprite& sprite, MethodCall& call) {
  return call.Return(sprite.Layout().characters.size());
}

// Saved games

void VisitSettings(MessageLayout& layout, Rect& area, MessageEffect& effect, auto visit) {
  // Save() and Load() both walk this one list, so its order is the order in the file. Adding,
  // removing or moving a line changes the format for both at once, and saved games written before
  // would then be read into the wrong fields. The parameters are not const because Load() writes
  // through the same references. The area is handed in separately, since the layout gives it out
  // and takes it back through GetArea() and SetArea().
  visit(layout.speed.default_interval);
  visit(layout.speed.interval);
  visit(layout.speed.default_fade);
  visit(layout.speed.fade);
  visit(layout.bordering);
  visit(layout.page_mode);
  visit(area);
  visit(effect.dx);
  visit(effect.dy);
  visit(effect.sx);
  visit(effect.sy);
  visit(effect.angle);
}

void SaveStyle(BinaryWriter& out, const EDescription& style) {
  // The XML is first written to memory, because its length in bytes has to stand before it in the
  // file. A failure only marks the writer: the length and whatever bytes there are still go out,
  // and Save() reports the error at its end.
  EMemoryFile xml;
  if (style.WriteDescription(xml).Failed()) out.Fail();
  out.WriteU32(static_cast<uint32_t>(xml.GetBytes().size()));
  out.WriteBytes(xml.GetBytes());
}

EDescription LoadStyle(BinaryReader& in) {
  // Cutting out exactly the counted bytes keeps the XML reader away from the settings that follow.
  // If the XML cannot be read, the style is returned as far as it got and the reader is marked as
  // failed.
  EStreamBuffer xml(in.ReadBlock(in.ReadU32()));
  EDescription style;
  if (style.ReadDescription(xml).Failed()) in.Fail();
  return style;
}

}  // namespace

const MethodTable& RTMMessageSprite::Methods() {
  // Inside this member function, the sprite's own IsMessagePending, AttachMessageStyle,
  // SetMessageEffect and SetFontStyle hide the free functions of the same names. Those four need
  // the pimora:: prefix; the other names have no such member and do without it.
  static const MethodTable table(
      {
          LockedMethod<CreateMessage>(u"CreateMessage", 3, 5),
          LockedMethod<OutputMessage>(u"OutputMessage", 2),
          LockedMethod<FlushMessage>(u"FlushMessage", 1),
          LockedMethod<ClearMessage>(u"ClearMessage", 1),
          LockedMethod<pimora::IsMessagePending>(u"IsMessagePending", 1),
          LockedMethod<pimora::AttachMessageStyle>(u"AttachMessageStyle", 3),
          LockedMethod<SetDefaultMsgSpeed>(u"SetDefaultMsgSpeed", 3, 4),
          LockedMethod<pimora::SetMessageEffect>(u"SetMessageEffect", 1, 6),
          LockedMethod<SetShadowTransparency>(u"SetShadowTransparency", 1, 2),
          LockedMethod<SetFontBordering>(u"SetFontBordering", 1, 2),
          LockedMethod<pimora::SetFontStyle>(u"SetFontStyle", 1, 2),
          LockedMethod<GetCursorPos>(u"GetCursorPos", 1),
          LockedMethod<MoveCursorPos>(u"MoveCursorPos", 3),
          LockedMethod<GetCharacterCount>(u"GetCharacterCount", 1),
      },
      {.unknown_name = u"MessageSprite 型の定義されていないメンバ関数を呼び出そうとしています。",
       .bad_index = u"MessageSprite 型の定義されていないメンバ関数を呼び出そうとしました。"},
      RTMSprite::Methods(), MethodOrder::kBaseFirst);
  return table;
}

RTMObject* RTMMessageSprite::CastByTypeName(std::u16string_view type_name) {
  return type_name == kTypeName ? this : RTMSprite::CastByTypeName(type_name);
}

ValuePtr RTMMessageSprite::Duplicate() {
  auto copy = std::make_unique<RTMMessageSprite>();
  copy->CopyAppearanceFrom(*this);
  return copy;
}

void RTMMessageSprite::PrepareSave() {
  RTMSprite::PrepareSave();
  // The index given here must be the one that GetSavedMember() answers with the same reference. A
  // further saved member needs its own index in both methods.
  PrepareMember(&skin_source_, kFirstSubclassMember);
}

RTMObject* RTMMessageSprite::GetSavedMember(int32_t index) {
  return index == kFirstSubclassMember ? &skin_source_ : RTMSprite::GetSavedMember(index);
}

ZAMError RTMMessageSprite::Save(ZAMFileObject& file, RTMValueContext& context) {
  const ScopedTreeLock lock;
  RETURN_IF_ERROR(RTMSprite::Save(file, context));
  RETURN_IF_ERROR(skin_source_.Save(file, context));
  BinaryWriter out(file);
  out.WriteCountedWideText(style_name_);
  // The working style is stored in full because control codes may have changed it since it was
  // taken from the skin. Of the base style only the name is stored, and RestoreMessage() looks it
  // up again.
  SaveStyle(out, layout_.style.Working());
  Rect area = layout_.GetArea();
  VisitSettings(layout_, area, effect_, [&](const auto& field) { SaveFields(out, field); });
  out.WriteCountedWideText(log_);
  return out.Result(kObjectSaveFailed);
}

ZAMError RTMMessageSprite::Load(ZAMFileObject& file, RTMValueContext& context) {
  const ScopedTreeLock lock;
  RETURN_IF_ERROR(RTMSprite::Load(file, context));
  RETURN_IF_ERROR(skin_source_.Load(file, context));
  BinaryReader in(file);
  style_name_ = in.ReadCountedWideText();
  // This also derives the fonts afresh, and it happens even when the XML was bad. Errors are
  // collected in the reader and returned only at the end, so a failed Load() can leave the members
  // partly overwritten.
  layout_.style.SetWorking(LoadStyle(in));
  Rect area;
  VisitSettings(layout_, area, effect_, [&](auto& field) { LoadFields(in, field); });
  layout_.SetArea(area);
  log_ = in.ReadCountedWideText();
  return in.Result();
}

ZAMError RTMMessageSprite::CommitAllReference(RTMValueContext& context) {
  const ScopedTreeLock lock;
  RETURN_IF_ERROR(RTMSprite::CommitAllReference(context));
  RETURN_IF_ERROR(skin_source_.CommitAllReference(context));
  // Characters can be laid out only now, since the skin is reached through a reference that has
  // just been committed. A sprite without an image or a skin is no error; it simply shows no text.
  return GetCreatedImage().Exists() && Skin() != nullptr ? RestoreMessage() : zamErrSuccess;
}

// The whole log shows at once, starting in the style that was in force when the game was saved.
ZAMError RTMMessageSprite::RestoreMessage() {
  // Output writes to log_ again, so the replay must read from a copy and not from the string that
  // is changing under it.
  const std::u16string log = log_;
  const SpriteParam param = GetParameter();  // A new image resets the draw flags.
  const Size size = {GetCreatedImage().width, GetCreatedImage().height};
  RETURN_IF_ERROR(CreateMessageArea(size, layout_.GetArea(), layout_.page_mode));
  SetParameter(param);
  // Only the base is set, so the working style from the saved game stays in force. It has to be
  // there before the replay, as codes that go back to normal consult it. If the skin has no style
  // of this name, the message has no base.
  layout_.style.SetBase(Skin()->FindStyle(style_name_));
  ParseControlCode(log);
  // Without this the restored characters would fade in once more.
  FlushMessageText();
  return zamErrSuccess;
}

ZAMError RTMMessageSprite::DumpObject(EStreamBuffer& out, int, RTMValueContext&) {
  const ScopedTreeLock lock;
  DumpText(out, log_);
  return zamErrSuccess;
}

void RTMMessageSprite::DetachReferrers(RTMValueContext& context) {
  RTMSprite::DetachReferrers(context);
  skin_source_.DetachReferrers(context);
}

}  // namespace pimora
