// What scripts can call on a PolygonModel.
#include "host/3d/joint/model_joint.h"
#include "host/3d/model/polygon_model.h"
#include "host/graphics/locked_method.h"
#include "host/graphics/resource/resource.h"
#include "host/graphics/script_structures.h"

namespace pimora {

// Makes PolygonModel callable from scripts: each function reads its arguments, fills in defaults
// and passes them to the model. The layout here ties the script's SurfaceAttribute structure to
// the native fields. Methods that take a picture go through ReadImagePart, which refuses a missing
// source or image before the model is touched. All methods but LoadModel are registered as
// LockedMethod; the model's LoadModel takes the tree lock itself once the file is open.
template <>
struct ScriptLayout<E3DSurfaceAttribute> {
  static constexpr std::u16string_view kName = u"SurfaceAttribute";
  static void Members(auto& surface, auto visit) {
    visit(u"nShadingFlags", surface.nShadingFlags);
    visit(u"rgbColorMul", surface.rgbColorMul);
    visit(u"rgbColorAdd", surface.rgbColorAdd);
    visit(u"nAmbient", surface.nAmbient);
    visit(u"nDiffusion", surface.nDiffusion);
    visit(u"nSpecular", surface.nSpecular);
    visit(u"nTransparency", surface.nTransparency);
    visit(u"nDeepness", surface.nDeepness);
  }
};

namespace {

using ImagePart = RTMPolygonModel::ImagePart;

constexpr ZAMError kNoImage = u"画像が指定されていません。";

PointF MiddleOf(const Rect& rect) {
  // Adding as doubles keeps large edges from overflowing and keeps halves: edges 10 and 21 give
  // 15.5.
  return {static_cast<float>((static_cast<double>(rect.left) + rect.right) / 2),
          static_cast<float>((static_cast<double>(rect.top) + rect.bottom) / 2)};
}

// Arguments 2 to 4 of the methods that take a picture: frame, rectangle and origin.
ZAMError ReadImagePart(const MethodCall& call, RTMResource* source, ImagePart& part) {
  if (!source) return kNoImage;
  // Without a loaded animation the frame argument is not read, and the frame stays 0.
  if (source->GetLoadedAnimation()) RETURN_IF_ERROR(call.Read(2, part.frame));
  const ImageRef image = RTMPolygonModel::FindImage(*source, part.frame);
  if (!image) return kNoImage;

  // The rectangle defaults to the whole image and the origin to the middle of the chosen
  // rectangle, so the rectangle must be settled first.
  part.rect = ReadStructure(NamedStructureArgument<Rect>(call, 3), image->Bounds());
  // An endless plane has no middle to speak of, so its origin falls back to zero.
  const PointF middle = part.rect == kEndlessPlane ? PointF() : MiddleOf(part.rect);
  part.origin = ReadStructure(NamedStructureArgument<PointF>(call, 4), middle);
  return zamErrSuccess;
}

E3DSurfaceAttribute SurfaceArgument(const MethodCall& call, size_t index) {
  E3DSurfaceAttribute surface = {.rgbColorMul = kNeutralColors.multiplier};
  if (const auto* structure = NamedStructureArgument<E3DSurfaceAttribute>(call, index)) {
    // These defaults apply only when the script passes a structure; without one, diffusion and
    // specular keep their initial values.
    surface.nDiffusion = 256;
    surface.nSpecular = 128;
    surface = ReadStructure(structure, surface);
  }
  // Added last, so a script's own flags cannot switch texturing or filtering off.
  surface.nShadingFlags |= kShadingTextured | kShadingBilinear;
  return surface;
}

ZAMError LoadModel(RTMPolygonModel& model, MethodCall& call, const std::u16string& name) {
  // A failed load reaches the script as a return value, not as a script error.
  return call.Return(model.LoadModel(name, &call.Context()).Code());
}

ZAMError DeleteModel(RTMPolygonModel& model, MethodCall& call) {
  model.DeleteContents();
  return call.Return();
}

ZAMError CreateImagePrimitive(RTMPolygonModel& model, MethodCall& call, RTMResource* source) {
  ImagePart part;
  RETURN_IF_ERROR(ReadImagePart(call, source, part));
  const PointF scale = ReadStructure(NamedStructureArgument<PointF>(call, 5), PointF{1, 1});
  model.CreateImagePrimitive(*source, part, scale);
  return call.Return();
}

ZAMError CreateImagePolygon(RTMPolygonModel& model, MethodCall& call, RTMResource* source) {
  ImagePart part;
  float fog_density = 0;
  Pixel fog_color = 0;
  RETURN_IF_ERROR(ReadImagePart(call, source, part));
  RETURN_IF_ERROR(call.Read(6, fog_density));
  RETURN_IF_ERROR(call.Read(7, fog_color));
  model.CreateImagePolygon(*source, part, SurfaceArgument(call, 5), fog_density, fog_color);
  return call.Return();
}

ZAMError AttachImagePolygon(RTMPolygonModel& model, MethodCall& call, RTMResource* source) {
  ImagePart part;
  RETURN_IF_ERROR(ReadImagePart(call, source, part));
  // Bad picture arguments fail the call itself, while the outcome of the attachment is returned as
  // a code.
  return call.Return(model.AttachImagePolygon(*source, part).Code());
}

ZAMError TransformAccordingAsBone(RTMPolygonModel& model, MethodCall& call) {
  model.TransformAccordingAsBone();
  return call.Return();
}

ZAMError FindBoneAs(RTMPolygonModel& model, MethodCall& call, std::u16string_view name) {
  // The joint stays owned by the model, so the script gets only a reference.
  return call.ReturnReference(model.FindBoneAs(name));
}

MethodTable MakeMethods() {
  // Argument counts include the model itself. CreateImagePolygon reads up to index 7, hence its
  // maximum of 8.
  return MethodTable(
      {
          Method<LoadModel>(u"LoadModel", 2),
          LockedMethod<DeleteModel>(u"DeleteModel", 1),
          LockedMethod<CreateImagePrimitive>(u"CreateImagePrimitive", 2, 6),
          LockedMethod<CreateImagePolygon>(u"CreateImagePolygon", 2, 8),
          LockedMethod<AttachImagePolygon>(u"AttachImagePolygon", 2, 5),
          LockedMethod<TransformAccordingAsBone>(u"TransformAccordingAsBone", 1),
          LockedMethod<FindBoneAs>(u"FindBoneAs", 2),
      },
      {.unknown_name = u"定義されていない PolygonModel のメンバ関数を呼び出そうとしました。",
       .bad_index = u"定義されていない PolygonModel のメンバ関数を呼び出そうとしています。"});
}

}  // namespace

const MethodTable& RTMPolygonModel::Methods() {
  // Built on the first call and shared by all models afterwards.
  static const MethodTable table = MakeMethods();
  return table;
}

}  // namespace pimora
