// The script's Sprite: a Resource, so it loads pictures and plays sounds, that is also a node of a
// sprite tree. Window and the special sprites derive from it.
//
// A window's thread draws and animates sprites while scripts change them, so everything here is
// used under the tree lock (tree_lock.h). Script methods get it from LockedMethod; the operations
// of RTMObject and RTMResource take it themselves. The reference lock comes after it.
//
// A parent only borrows children that are script values, and owns the controls of its form. Those
// are not saved: the sprite remembers which form it shows and what the script did to each control,
// and builds it again.
//
// A subclass declares its own `kTypeName`, accepts that in CastByTypeName, and calls LeaveTree()
// first thing in its destructor.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "host/graphics/picture_source.h"
#include "host/graphics/resource/resource.h"
#include "host/graphics/sprite/activation.h"
#include "image/image_buffer.h"
#include "script/object/values/hash.h"
#include "script/object/values/reference.h"
#include "sprite/controls/animation_sprite.h"

namespace pimora {

class RTMResourceManager;
class RTMToneFilter;

class RTMSprite : public RTMResource, public EAnimationSprite, public PictureSource {
 public:
  using NamedClass = RTMSprite;
  static constexpr char kClassName[] = "RTMSprite";
  static constexpr std::u16string_view kTypeName = u"Sprite";

  // For PrepareMember: the indexes below this one are taken.
  static constexpr int32_t kFirstSubclassMember = 16;
  // As a frame index.
  static constexpr int32_t kWholeAnimation = -1;
  // An alpha image has an effect only with a slope below this.
  static constexpr uint32_t kNoAlphaSlope = 256;

  // What CreateSprite() was asked for, from which a restored sprite makes a blank image again.
  struct CreatedImage {
    static constexpr int32_t kNone = -1;

    int32_t format = kNone;
    int32_t width = 0;
    int32_t height = 0;

    bool Exists() const { return format != kNone && width != 0 && height != 0; }
  };

  RTMSprite();
  ~RTMSprite() override;

  const char* GetClassName() const override { return kClassName; }
  void* DynamicCast(std::string_view class_name) override;
  using RTMResource::IsKindOf;
  using RTMResource::operator new;
  using RTMResource::operator delete;

  // Null for a node that is not a script's, such as a control.
  static RTMSprite* FromNode(ESprite* node) { return CastTo<RTMSprite>(node); }

  // ---- The image.

  using EAnimationSprite::AttachImage;
  using RTMResource::AttachImage;

  // Shows what it has loaded.
  ZAMError LoadFile(std::u16string_view name, RTMValueContext* context) override;
  // Also drops the image, the alpha image and the form. Children that are script values stay.
  ZAMError Release() override;

  // These two release the sprite first. `part` is of the frame; without it the frame is shown
  // whole, and turns about the hot spot.
  void CreateSprite(const CreatedImage& image);
  void ShowResource(RTMResource& resource, int32_t frame, std::optional<Rect> part);

  // Creates and records the image, and leaves everything else alone. Null when that fails.
  PIXImageBuffer* CreateRecordedImage(const CreatedImage& image);
  const CreatedImage& GetCreatedImage() const { return created_; }
  // What Duplicate and assignment take over: a copy of the image, and the parameters.
  void CopyAppearanceFrom(const RTMSprite& source);

  // The context to draw into this sprite's image with. Null unless the image is the sprite's own.
  OXN_RENDER_CONTEXT* BeginDrawing();
  ImageRef CapturePicture() override;

  // ---- Fading and filtering. The alpha image and the filter act while children are composed, so
  // only on a sprite with an image of its own.

  // From 0, shown, to 256, hidden. With an alpha image an edge runs through that image's values,
  // the harder the greater the slope. Otherwise the degree is the transparency.
  virtual int32_t GetBlendDegree() const;
  virtual void SetBlendDegree(int32_t degree);
  // Gives the sprite an image of the mask's size, unless it has one. Null removes the mask.
  void SetAlphaBuffer(PIXImageBuffer* mask, uint32_t slope);
  // The same with a resource's picture, which a restored sprite finds again.
  void SetAlphaImage(RTMResource& resource, uint32_t slope);
  void AttachToneFilter(RTMToneFilter* filter);

  // ---- Controls. A path is a list of IDs with backslashes between them, each looked for at any
  // depth below the one before. The empty path is this sprite. Without `nested` it is one ID, of a
  // child.

  ESpriteInterface* FindSpriteByPath(std::u16string_view path, bool nested = true);

  // For the manager, once it has built a form into this sprite.
  void SetForm(std::u16string_view name, RTMResourceManager& source);
  // Null without a form, and when its manager has ended.
  EFormResourceManager* GetFormSource() const;
  // Deletes the controls and detaches all other children.
  void RemoveAllChildren();

  // The changes to a control that a restored sprite repeats. They ignore a path that leads nowhere.
  void SetControlText(std::u16string_view path, std::u16string_view text);
  void SetControlFontFace(std::u16string_view path, std::u16string_view face);
  void SetControlImage(std::u16string_view path, std::u16string_view image_name);
  void SetControlTransparency(std::u16string_view path, int32_t transparency);
  void EnableControl(std::u16string_view path, bool enable);
  // False when there is no such control.
  bool SendControlCommand(std::u16string_view path, std::u16string_view command);

  // ---- Activation: see activation.h. A setter switches its group on, and keeps the curves that it
  // is not given. A one-shot activation that is running goes on from where it is.

  template <class Value>
  using NewCurve = std::optional<std::vector<Value>>;

  // A straight ramp from the present blend degree.
  void SetTransparencyTarget(int32_t degree);
  void SetTransparencyEnvelope(NewCurve<double> degrees, NewCurve<Pixel> colors);
  void SetMotionCurves(NewCurve<E3DVector> positions, NewCurve<double> angles,
                       NewCurve<PointF> scales);
  void SetCameraCurves(std::vector<E3DVector> positions, std::vector<E3DVector> targets,
                       std::vector<double> rolls);

  void StartActivation(std::span<const int32_t> durations, int32_t repeat_mode);
  // With and without the final values.
  void FinishActivation();
  void CancelActivation();
  bool IsActivation() const { return activation_.IsRunning(); }

  // ---- As a node.

  std::optional<Rect> GetOpaqueRectangle() const override;
  void Draw(OXN_RENDER_CONTEXT& target) override;
  void AdvanceTime(uint32_t milliseconds) override;
  void AddSprite(int32_t priority, ESprite* sprite) override;
  // Scripts nest sprites at most this deep, counting only script sprites, so that the engine's own
  // levels around them always fit in the tree.
  static constexpr int32_t kDeepestScriptNesting = kDeepestNesting - kEngineLevels;
  // Whether AddSprite(child) keeps the tree within that depth. It does when the child is this
  // sprite, already its child or above it, since then the depth does not grow.
  bool CanNestScriptSprite(const RTMSprite& child) const;
  void RedrawRect(const Rect& rect) override;
  bool IsDynamicMode() const override;
  ZAMError PlaySoundByName(std::u16string_view name, int32_t mode) override;

  // ---- As a script value.

  std::u16string_view GetTypeName() const override { return kTypeName; }
  RTMObject* CastByTypeName(std::u16string_view type_name) override;

  ValuePtr Duplicate() override;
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
  // Ends by joining the parent's tree. Hold the tree lock around it to stay unseen a little longer.
  ZAMError CommitAllReference(RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

  void DetachReferrers(RTMValueContext& context) override;

 protected:
  // Hides the sprite and takes it from its parent, after which no window's thread can reach it.
  void LeaveTree();

  // For a subclass that gives the degree another meaning. It is saved with the sprite.
  int32_t StoredBlendDegree() const { return blend_degree_; }
  void StoreBlendDegree(int32_t degree) { blend_degree_ = degree; }

 private:
  enum SavedMember : int32_t {
    kImageSource = 8,
    kAlphaSource,
    kParent,
    kFormSource,
    kToneFilter,
    kControlStates,
    kEndOfMembers,
  };

  bool FadesByAlphaImage() const { return alpha_image_ && alpha_slope_ < kNoAlphaSlope; }
  void MergeAlphaImage(PIXImageBuffer& view, const Rect& rect) const;
  void DeleteControls();

  // In sprite_controls.cpp.
  RTMHash& ControlRecord(std::u16string_view path);
  void ReplayControlStates(const RTMHash& states);

  // In sprite_activation.cpp.
  void AdvanceActivation(uint32_t milliseconds);
  void CutActivationCurves();
  void ApplyFirstPoints();
  void ApplyBlending(double parameter);
  void ApplyMotion(double parameter);
  void ApplyCamera(double parameter);

  // In sprite_persistence.cpp.
  void SaveAppearance(BinaryWriter& out) const;
  void LoadAppearance(BinaryReader& in);
  void RestoreImage();
  void RestoreForm();
  void RestoreAlphaImage(RTMResource* source);

  CreatedImage created_;
  RTMReference image_source_;  // The Resource of ShowResource(), and what is shown of it.
  int32_t frame_index_ = kWholeAnimation;
  Rect frame_part_ = {0, 0, 0, 0};

  ImageRef alpha_image_;
  RTMReference alpha_source_;
  uint32_t alpha_slope_ = kNoAlphaSlope;
  int32_t blend_degree_ = 0;
  RTMReference tone_filter_;

  std::u16string form_name_;
  RTMReference form_source_;
  RTMHash control_states_;  // For each path a Hash of the values last set.

  SpriteActivation activation_;
  RTMReference saved_parent_;  // Only from Load to CommitAllReference.
};

// The picture that a resource stands for: the one it has loaded, or else a sprite's own. May be
// null. Counted, so that a reload of the resource on another thread cannot free it under the
// caller.
ImageRef PictureOfResource(RTMResource& resource);

}  // namespace pimora
