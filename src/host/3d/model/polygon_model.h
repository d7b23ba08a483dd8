// The script's PolygonModel: geometry from a model file, or one picture of a Resource.
//
// It remembers where its contents came from, and a saved game holds only that. Each bone has a
// ModelJoint through which scripts pose it; those end with the contents.
//
// Joints list a model without keeping it alive. Like them it is changed under the tree lock.
#pragma once

#include <string>

#include "3d/bone/bone_model.h"
#include "image/image_buffer.h"
#include "script/object/values/reference.h"

namespace pimora {

class RTMModelJoint;
class RTMResource;

class RTMPolygonModel : public RTMObject, public E3DBonePolygonModel {
  ZAM_CLASS(RTMPolygonModel, RTMObject, E3DBonePolygonModel, E3DPolygonModel);
  using RTMObject::IsKindOf;

  static constexpr std::u16string_view kTypeName = u"PolygonModel";

  // Part of a resource's picture. The origin is the point that lands on the joint's position.
  struct ImagePart {
    int32_t frame = 0;
    Rect rect = {0, 0, 0, 0};
    PointF origin = {};
  };

  RTMPolygonModel();
  ~RTMPolygonModel() override;

  // ---- From a file. The context may be null.

  // zamErrGeneral, with nothing changed, when the file cannot be opened, and zamErrInvalidParam
  // when it is no model.
  ZAMError LoadModel(std::u16string_view name, RTMValueContext* context);
  virtual std::unique_ptr<ZAMFileObject> OpenModelFile(std::u16string_view name,
                                                       RTMValueContext* context);
  ZAMError ReadModelFile(ZAMFileObject& file) override;
  void DeleteContents() override;

  // ---- From a picture.

  // That frame of a loaded picture, or else a sprite's own image. May be null. Counted, so that a
  // reload of the resource on another thread cannot free it while it is being taken in.
  static ImageRef FindImage(RTMResource& source, int32_t frame);

  // One that always faces the eye.
  void CreateImagePrimitive(RTMResource& source, const ImagePart& part, PointF scale);
  void CreateImagePolygon(RTMResource& source, const ImagePart& part,
                          const E3DSurfaceAttribute& surface, float fog_density = 0,
                          Pixel fog_color = 0);
  // Fails unless there is exactly one primitive.
  ZAMError AttachImagePolygon(RTMResource& source, const ImagePart& part);

  // ---- Bones.

  // Null when no bone has that name.
  RTMModelJoint* FindBoneAs(std::u16string_view name) const;
  void TransformAccordingAsBone();

  // ---- As a script value.

  std::u16string_view GetTypeName() const override { return kTypeName; }

  ValuePtr Duplicate() override { return std::make_unique<RTMPolygonModel>(); }
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;
  ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) override;
  ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) override;
  ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                   RTMObject& other) override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  void PrepareSave() override;
  RTMObject* GetSavedMember(int32_t index) override;
  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  // Acts once after each Load, so whoever needs the model early may call it ahead of its owner.
  ZAMError CommitAllReference(RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

 private:
  // Saved games hold these numbers.
  enum class ImageKind : int32_t { kNone = 0, kPlane = 2, kSprite = 256 };

  struct NamedBone {
    std::u16string name;
    std::unique_ptr<RTMModelJoint> joint;
  };

  // For PrepareMember. The bones' joints count up from 0.
  static constexpr int32_t kImageSourceMember = -2;

  void RegisterBone(E3DBoneJoint& bone);
  void RememberImage(RTMResource& source, const ImagePart& part);

  std::u16string file_name_;
  std::vector<NamedBone> named_bones_;  // Sorted by name.

  ImageKind image_kind_ = ImageKind::kNone;
  RTMReference image_source_;
  ImagePart image_part_;
  PointF image_scale_ = {};
  E3DSurfaceAttribute image_surface_;  // Without its textures.

  bool awaits_commit_ = false;
};

}  // namespace pimora
