// The script methods that describe a sprite's image, choose it, and draw into it.
//
// Drawing invalidates nothing. The script asks for the repaint, and turns the background fill off
// first, or the sprite would compose its image anew over the drawing.
#include <cstdlib>

#include "engine/render3d/render_context.h"
#include "host/graphics/script_structures.h"
#include "host/graphics/sprite/sprite_handlers.h"
#include "image/holder/animation.h"
#include "sprite/text/font_image.h"

namespace pimora {
namespace {

// The drawing handlers share one course: check the arguments, ask BeginDrawing for a context on
// the sprite's own image, turn script structures into C++ values, and draw. DrawImage stamps the
// frame found by FrameToDraw through a temporary sprite. DrawText lays out its characters before
// drawing them, then writes the pen back. A missing argument gives a message such as this one,
// while a sprite with no image to draw into gives a return value.
constexpr ZAMError kNoResource = u"引数に Resource オブジェクトが指定されていません。";

constexpr uint32_t kTextVertical = 0x01;
constexpr uint32_t kTextUnsmoothed = 0x02;
// A field of two bits, compared as a number: spread is both bits together, so testing the centred
// bit alone would match it too. Flags of 0x21 mean vertical and, through this mask, 0x20 for
// right.
constexpr uint32_t kTextAlignment = 0x30;
constexpr uint32_t kTextCentered = 0x10;
constexpr uint32_t kTextRight = 0x20;
constexpr uint32_t kTextSpread = 0x30;

struct DrawTextParam {
  Rect area = kZeroRect;
  Point pen;
  uint32_t flags = 0;
  Pixel color = 0;
  uint32_t transparency = 0;
  int32_t line_height = 0;
  int32_t indent = 0;
  int32_t font_size = 0;
  std::u16string face;
};

}  // namespace

// Pairs the script's member names with the fields, so a name changed here no longer matches the
// script's structure. A specialization cannot stand in the unnamed namespace, which is closed
// around it for that reason.
template <>
struct ScriptLayout<DrawTextParam> {
  static void Members(auto& param, auto visit) {
    visit(u"rcArea", param.area);
    visit(u"ptCurPos", param.pen);
    visit(u"nFlags", param.flags);
    visit(u"rgbColor", param.color);
    visit(u"nTransparency", param.transparency);
    visit(u"nLineHeight", param.line_height);
    visit(u"nIndentWidth", param.indent);
    visit(u"nFontSize", param.font_size);
    visit(u"strFontFace", param.face);
  }
};

namespace {

void SetUpText(ERealFontImage& text_image, const DrawTextParam& param) {
  EFontObject font;
  font.SetFontSize(param.font_size);
  font.SetFaceName(param.face);
  text_image.font = font.CreateFont();
  text_image.area = param.area;
  text_image.color = param.color;
  text_image.transparency = param.transparency;
  text_image.pen = param.pen;
  text_image.line_height = param.line_height;
  text_image.indent = param.indent;
  text_image.vertical = (param.flags & kTextVertical) != 0;
  text_image.smooth = (param.flags & kTextUnsmoothed) == 0;
}

// Aligns between the pen and the area's right edge. Gives the number of characters laid out.
int32_t LayOutText(ERealFontImage& text_image, std::u16string_view text, uint32_t alignment) {
  // The right edge belongs to the area, hence the 1: from pen 10 to edge 99 there are 90 pixels.
  // The 64 bits keep extreme values from overflowing.
  const int32_t room = SaturateCoordinate(int64_t{text_image.area.right} + 1 - text_image.pen.x);
  if (alignment == kTextSpread) {
    text_image.OutputTextSpread(text, text_image.pen, room);
    return static_cast<int32_t>(text.size());
  }
  if (alignment == kTextCentered || alignment == kTextRight) {
    const int32_t spare = SaturateCoordinate(int64_t{room} - text_image.MeasureTextWidth(text));
    // With 90 pixels of room and text of 50, centring moves the pen by 20 and right alignment by
    // 40. Text wider than the room gives no positive shift and starts at the pen.
    const int32_t shift = alignment == kTextCentered ? spare / 2 : spare;
    if (shift > 0) text_image.pen = text_image.pen + Point{shift, 0};
  }
  return text_image.OutputText(text);
}

// Frame 0 of a sprite is whatever it shows. A loaded picture comes with the animation that keeps it
// while it is drawn, though the resource is reloaded meanwhile.
struct FrameSource {
  std::shared_ptr<PIXAnimation> owner;
  const PIXImageBuffer* image = nullptr;
};

FrameSource FrameToDraw(RTMResource& resource, uint32_t frame) {
  const auto* sprite = CastTo<RTMSprite>(&resource);
  // A sprite may show an image that it created and no loaded animation holds, so the image is
  // taken directly and has no owner here.
  if (sprite && frame == 0) return {nullptr, sprite->GetImage()};
  std::shared_ptr<PIXAnimation> animation = resource.GetLoadedAnimation();
  // Looked up before the return moves `animation` away.
  const PIXImageBuffer* const image = animation ? animation->GetFrameImage(frame) : nullptr;
  return {std::move(animation), image};
}

// Whatever is missing is 0 here, even the scales.
SpriteParam ReadDrawParam(const RTMStructure& structure) {
  SpriteParam param = ReadStructure(
      &structure,
      SpriteParam{.rHorzUnit = 0, .rVertUnit = 0, .rCrossingAngle = 0, .rgbLightColor = 0});
  // Cleared after reading, so that nothing from the structure takes effect in these two.
  param.rgbColorParam1 = 0;
  param.rZScale = 0;
  return param;
}

}  // namespace

namespace sprite_handlers {

ZAMError GetImageInfo(RTMSprite& sprite, MethodCall& call) {
  std::unique_ptr<RTMStructure> info = call.Context().CreateStructure(u"ImageInfo");
  const ImageRef image = PictureOfResource(sprite);
  // Without a picture the script gets the structure with its members not filled in.
  if (!info || !image) return call.Return(std::move(info));

  info->SetMemberInteger(u"nFormatType", static_cast<int32_t>(image->format));
  info->SetMemberInteger(u"nImageWidth", image->width);
  info->SetMemberInteger(u"nImageHeight", image->height);
  info->SetMemberInteger(u"nBitsPerPixel", image->bits_per_pixel);
  int64_t bytes = std::abs(image->ByteSize());
  if (const auto animation = sprite.GetLoadedAnimation()) {
    info->SetMemberInteger(u"nFrameCount", static_cast<int32_t>(animation->GetFrameCount()));
    info->SetMemberInteger(u"xHotSpot", animation->GetHotSpot().x);
    info->SetMemberInteger(u"yHotSpot", animation->GetHotSpot().y);
    // Multiplied in 64 bits and clamped below: 40,000 bytes in 30 frames give 1,200,000.
    bytes *= animation->GetFrameCount();
  }
  info->SetMemberInteger(u"nResourceBytes", SaturateCoordinate(bytes));
  return call.Return(std::move(info));
}

ZAMError AttachImage(RTMSprite& sprite, MethodCall& call, RTMResource* resource,
                     std::optional<int32_t> frame, RTMStructure* part) {
  if (!resource) return kNoResource;
  sprite.ShowResource(*resource, frame.value_or(RTMSprite::kWholeAnimation),
                      part ? std::optional(ReadStructure(part, kZeroRect)) : std::nullopt);
  return call.Return();
}

ZAMError SetAlphaImage(RTMSprite& sprite, MethodCall& call, RTMResource* resource, uint32_t slope) {
  if (!resource) return kNoResource;
  sprite.SetAlphaImage(*resource, slope);
  return call.Return();
}

ZAMError DrawImage(RTMSprite& sprite, MethodCall& call, RTMResource* resource, RTMStructure* param,
                   uint32_t frame, RTMStructure* part) {
  if (!resource) return u"引数に画像リソースが指定されていません";
  if (!param) return u"引数に SpriteParam 構造体が指定されていません";
  // Stays in scope until the drawing is done, because it holds the animation that owns the image.
  const FrameSource frame_source = FrameToDraw(*resource, frame);
  const PIXImageBuffer* source = frame_source.image;
  OXN_RENDER_CONTEXT* const target = source ? sprite.BeginDrawing() : nullptr;
  if (!target) return call.ReturnResult(zamErrGeneral);

  // Drawing an image onto itself would read pixels that it has just written.
  ImageRef copy;
  if (source == sprite.GetImage()) {
    copy = CopyImageBuffer(*source);
    // `copy` is declared outside this block so that the pixels outlast the drawing.
    source = copy.get();
  }
  const Rect source_rect = ReadStructure<Rect>(part);
  EImageSprite stamp;
  // Null stands for the whole frame, and the rectangle read above is then unused.
  stamp.CreateImageReference(source, part ? &source_rect : nullptr);
  stamp.SetParameter(ReadDrawParam(*param));
  stamp.Draw(*target);
  return call.Return();
}

ZAMError FillRect(RTMSprite& sprite, MethodCall& call, RTMStructure* rect, Pixel color,
                  uint32_t transparency, uint32_t flags) {
  if (!rect) return u"引数に Rect 構造体が指定されていません。";
  OXN_RENDER_CONTEXT* const target = sprite.BeginDrawing();
  if (!target) return call.ReturnResult(zamErrGeneral);

  OXN_DRAW_CONTEXT& context = target->GetDrawContext();
  context.PrepareRectangle(ReadStructure(rect, Rect{-1, -1, -1, -1}), color, transparency, flags);
  context.FillShape();
  return call.Return();
}

ZAMError DrawText(RTMSprite& sprite, MethodCall& call, RTMStructure* param,
                  std::u16string_view text) {
  if (!param) return u"引数に DrawTextParam 構造体が指定されていません。";
  OXN_RENDER_CONTEXT* const target = sprite.BeginDrawing();
  // The script gets a count of characters from this method, so failure is 0 and not a result code.
  if (!target) return call.Return(0);

  const auto style = ReadStructure<DrawTextParam>(param);
  ERealFontImage text_image;
  SetUpText(text_image, style);
  const int32_t count = LayOutText(text_image, text, style.flags & kTextAlignment);
  text_image.DrawCharacters(*target);
  // The pen goes back with any alignment shift in it, so that a following call with the same
  // structure goes on from there. Nothing is written if the member is no structure.
  if (auto* pen = CastTo<RTMStructure>(FinalValue(param->GetMember(u"ptCurPos")))) {
    WriteStructure(*pen, text_image.pen);
  }
  return call.Return(count);
}

}  // namespace sprite_handlers
}  // namespace pimora
