// A model's contents, and its saved form:
//
//   counted text file name, i32 image kind, reference source
//   i32 frame, rect rectangle, 2 floats origin, 2 floats scale, the surface (88 bytes)
#include "host/3d/model/polygon_model.h"

#include <algorithm>

#include "3d/bone/bone_joint.h"
#include "3d/model/stored_records.h"
#include "host/3d/joint/model_joint.h"
#include "host/graphics/script_files.h"
#include "host/graphics/script_structures.h"
#include "host/graphics/sprite/sprite.h"
#include "image/holder/animation.h"
#include "script/object/dump_text.h"
#include "script/object/messages.h"
#include "sprite/core/tree_lock.h"

namespace pimora {
namespace {

// Fills a polygon model from a model file or from a picture of a Resource, and rebuilds it from
// that source after a game is loaded. Load reads a model file at once, but a picture waits for
// CommitAllReference, when its reference can be resolved. Bones are kept in a list sorted by name,
// each with a script joint whose position TransformAccordingAsBone copies back to the bone.
constexpr ZAMError kNoSuchOperator = u"PolygonModel の定義されていない演算子です。";

}  // namespace

RTMPolygonModel::RTMPolygonModel() = default;

RTMPolygonModel::~RTMPolygonModel() {
  // Joints list this model without owning it, so the links are cut under the lock and while the
  // object is still whole.
  const ScopedTreeLock lock;
  BreakLinks();
}

// From a file

std::unique_ptr<ZAMFileObject> RTMPolygonModel::OpenModelFile(std::u16string_view name,
                                                              RTMValueContext* context) {
  return OpenFileStream(name, context);
}

ZAMError RTMPolygonModel::LoadModel(std::u16string_view name, RTMValueContext* context) {
  // Opened before the lock is taken and before the contents are deleted, so a failed open leaves
  // the model as it was and does not hold up the tree.
  const std::unique_ptr<ZAMFileObject> file = OpenModelFile(name, context);
  if (!file) return zamErrGeneral;

  const ScopedTreeLock lock;
  DeleteContents();  // The reader would keep them if the file is of another kind.
  // By now the old contents are gone, and file_name_ stays empty after a failure.
  if (ReadModelFile(*file).Failed()) return zamErrInvalidParam;
  // Set last, because DeleteContents clears it.
  file_name_ = name;
  return zamErrSuccess;
}

ZAMError RTMPolygonModel::ReadModelFile(ZAMFileObject& file) {
  RETURN_IF_ERROR(E3DBonePolygonModel::ReadModelFile(file));
  // Each call also registers the bones below the one it is given.
  for (const auto& bone : GetBones()) RegisterBone(*bone);
  return zamErrSuccess;
}

void RTMPolygonModel::DeleteContents() {
  named_bones_.clear();  // First, since they point at the bones.
  E3DBonePolygonModel::DeleteContents();
  file_name_.clear();
  // The part, scale and surface keep their values. CommitAllReference passes its own members back
  // into the Create methods by reference, so resetting them here would lose what is being
  // restored.
  image_kind_ = ImageKind::kNone;
  image_source_.SetTarget(nullptr);
}

// From a picture

ImageRef RTMPolygonModel::FindImage(RTMResource& source, int32_t frame) {
  // Holding the animation keeps the frame alive until the ImageRef has its own count.
  const auto animation = source.GetLoadedAnimation();
  if (animation) return ImageRef::Share(animation->GetFrameImage(static_cast<uint32_t>(frame)));
  return PictureOfResource(source);
}

void RTMPolygonModel::RememberImage(RTMResource& source, const ImagePart& part) {
  image_source_.SetTarget(&source);
  image_part_ = part;
}

void RTMPolygonModel::CreateImagePrimitive(RTMResource& source, const ImagePart& part,
                                           PointF scale) {
  const LifeWatch keep_source(source);  // The old contents may be its last referrer.
  // The temporary ImageRef lasts until the call returns, so the image stays alive while the sprite
  // is built.
  CreateImageSprite(FindImage(source, part.frame).get(), &part.rect, &part.origin, &scale);
  // Recorded after building, since DeleteContents clears the source and the kind.
  RememberImage(source, part);
  image_kind_ = ImageKind::kSprite;
  image_scale_ = scale;
}

void RTMPolygonModel::CreateImagePolygon(RTMResource& source, const ImagePart& part,
                                         const E3DSurfaceAttribute& surface, float fog_density,
                                         Pixel fog_color) {
  const LifeWatch keep_source(source);
  CreateImagePlane(FindImage(source, part.frame).get(), &part.rect, &part.origin, &surface,
                   fog_density, fog_color);
  RememberImage(source, part);
  image_kind_ = ImageKind::kPlane;
  image_surface_ = surface;
}

ZAMError RTMPolygonModel::AttachImagePolygon(RTMResource& source, const ImagePart& part) {
  // Returns before RememberImage, so after a failure the remembered source is still the earlier
  // one.
  RETURN_IF_ERROR(ChangeImage(FindImage(source, part.frame).get(), &part.rect, &part.origin));
  RememberImage(source, part);
  return zamErrSuccess;
}

// Bones

void RTMPolygonModel::RegisterBone(E3DBoneJoint& bone) {
  // Keeps the list sorted for FindBoneAs: "head" goes between "arm" and "leg". A duplicate name
  // goes in front of its namesake, so the bone registered last is the one found.
  const auto place = std::ranges::lower_bound(named_bones_, bone.GetName(), {}, &NamedBone::name);
  named_bones_.insert(place, {bone.GetName(), std::make_unique<RTMModelJoint>(&bone)});
  for (const auto& joint : bone.GetSubJoints()) {
    // A sub-joint that is not a bone is skipped together with everything below it.
    if (E3DBoneJoint* child = CastToE3DBoneJoint(joint.get())) RegisterBone(*child);
  }
}

RTMModelJoint* RTMPolygonModel::FindBoneAs(std::u16string_view name) const {
  const auto found = std::ranges::lower_bound(named_bones_, name, std::less(), &NamedBone::name);
  // The search stops at the first name that is not smaller, which may be another one: looking for
  // "b" among "a" and "c" stops at "c".
  return found != named_bones_.end() && found->name == name ? found->joint.get() : nullptr;
}

void RTMPolygonModel::TransformAccordingAsBone() {
  for (const NamedBone& bone : named_bones_) {
    // Every position must reach its bone before TransformBones works from them.
    bone.joint->TargetJoint().local_position = E3DRealVector(E3DVector(bone.joint->GetPosition()));
  }
  TransformBones();
}

// As a script value

ZAMError RTMPolygonModel::Move(RTMValueContext&, ValuePtr&) {
  return u"PolygonModel への定義されていない代入です。";
}

ZAMError RTMPolygonModel::UnaryOperate(RTMValueContext&, UnaryOperator) { return kNoSuchOperator; }

ZAMError RTMPolygonModel::Operate(RTMValueContext&, BinaryOperator, ValuePtr&) {
  return kNoSuchOperator;
}

ZAMError RTMPolygonModel::Compare(RTMValueContext&, int32_t&, Comparison, RTMObject&) {
  return u"PolygonModel の定義されていない比較です。";
}

// Bones are numbered in list order, and GetSavedMember must use the same numbers.
void RTMPolygonModel::PrepareSave() {
  PrepareMember(&image_source_, kImageSourceMember);
  int32_t index = 0;
  for (const NamedBone& bone : named_bones_) PrepareMember(bone.joint.get(), index++);
}

RTMObject* RTMPolygonModel::GetSavedMember(int32_t index) {
  // Tested before the range check, which refuses negative indices.
  if (index == kImageSourceMember) return &image_source_;
  if (index < 0 || index >= std::ssize(named_bones_)) return nullptr;
  return named_bones_[static_cast<size_t>(index)].joint.get();
}

ZAMError RTMPolygonModel::Save(ZAMFileObject& file, RTMValueContext& context) {
  BinaryWriter out(file);
  out.WriteCountedWideText(file_name_);
  // The picture fields are written whatever the kind, so the layout does not vary. Load must read
  // them in this same order.
  out.WriteI32(static_cast<int32_t>(image_kind_));
  RETURN_IF_ERROR(image_source_.Save(file, context));
  out.WriteI32(image_part_.frame);
  SaveFields(out, image_part_.rect);
  SaveFields(out, image_part_.origin);
  SaveFields(out, image_scale_);
  WriteSurfaceAttribute(out, image_surface_);
  return out.Result(kObjectSaveFailed);
}

ZAMError RTMPolygonModel::Load(ZAMFileObject& file, RTMValueContext& context) {
  const ScopedTreeLock lock;
  BinaryReader in(file);
  const std::u16string stored_name = in.ReadCountedWideText();
  RETURN_IF_ERROR(in.Result());
  // Ends the name at its first null character, so any padding stored after it is ignored.
  const std::u16string_view name = stored_name.c_str();
  // LoadModel changes nothing when the file cannot be opened, so the old name has to be cleared
  // here.
  file_name_.clear();
  // A game goes on without a model that has gone missing.
  if (!name.empty()) LoadModel(name, &context).Ignore();

  // Read after LoadModel, whose DeleteContents resets the kind and the source.
  image_kind_ = static_cast<ImageKind>(in.ReadI32());
  RETURN_IF_ERROR(image_source_.Load(file, context));
  image_part_.frame = in.ReadI32();
  LoadFields(in, image_part_.rect);
  LoadFields(in, image_part_.origin);
  LoadFields(in, image_scale_);
  image_surface_ = ReadSurfaceAttribute(in);
  awaits_commit_ = true;
  return in.Result();
}

ZAMError RTMPolygonModel::CommitAllReference(RTMValueContext& context) {
  const ScopedTreeLock lock;
  // Clearing the flag first makes the restore happen once per Load, whoever calls first.
  if (!std::exchange(awaits_commit_, false)) return zamErrSuccess;
  RETURN_IF_ERROR(image_source_.CommitAllReference(context));

  auto* const source = CastTo<RTMResource>(image_source_.Referent());
  if (image_kind_ == ImageKind::kNone || !source) return zamErrSuccess;
  // Checked before building, so a frame that no longer exists does not reach the Create methods.
  if (!FindImage(*source, image_part_.frame)) return zamErrSuccess;
  if (image_kind_ == ImageKind::kSprite) {
    CreateImagePrimitive(*source, image_part_, image_scale_);
  } else {
    // Any stored kind other than kNone and kSprite is rebuilt as a plane.
    CreateImagePolygon(*source, image_part_, image_surface_);
  }
  return zamErrSuccess;
}

ZAMError RTMPolygonModel::DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) {
  // A file name takes precedence over a picture, and a model with neither prints nothing.
  if (!file_name_.empty()) {
    DumpText(out, u"モデルファイル \"" + file_name_ + u"\"");
    return zamErrSuccess;
  }
  if (!image_source_.Referent()) return zamErrSuccess;
  DumpText(out, u"画像モデル : ");
  return image_source_.DumpObject(out, level, context);
}

}  // namespace pimora
