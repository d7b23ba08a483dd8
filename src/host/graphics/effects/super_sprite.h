// The script's SuperSprite: a Sprite that draws its image through an effect (image_effect.h).
//
// While it has one, the blend degree is the effect's degree and no longer a transparency. So
// scripts drive an effect with SetBlendDegree or a blending envelope, or let it step by itself.
#pragma once

#include <memory>

#include "host/graphics/effects/image_effect.h"
#include "host/graphics/sprite/sprite.h"

namespace pimora {

class RTMSuperSprite final : public RTMSprite {
  ZAM_CLASS(RTMSuperSprite, RTMSprite);

  static constexpr std::u16string_view kTypeName = u"SuperSprite";

  ~RTMSuperSprite() override;

  // Each replaces the whole effect. `shape` may be null; its picture dissolves smashed pieces.
  void ApplyEffect(const EffectParam& param, RTMResource* shape = nullptr);
  void SetMeshWarp(KeyMeshes keys);

  ZAMError Release() override;
  int32_t GetBlendDegree() const override;
  void SetBlendDegree(int32_t degree) override;

  // ---- As a node.

  Rect GetRectangle() const override;
  std::optional<Rect> GetOpaqueRectangle() const override;
  bool InvalidateRect(const Rect* rect) override;
  void Draw(OXN_RENDER_CONTEXT& target) override;
  void AdvanceTime(uint32_t milliseconds) override;

  // ---- As a script value (super_sprite_script.cpp).

  std::u16string_view GetTypeName() const override { return kTypeName; }
  RTMObject* CastByTypeName(std::u16string_view type_name) override;
  // Without the effect.
  ValuePtr Duplicate() override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  void PrepareSave() override;
  RTMObject* GetSavedMember(int32_t index) override;
  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError CommitAllReference(RTMValueContext& context) override;
  void DetachReferrers(RTMValueContext& context) override;

 private:
  struct LoadedEffect {
    EffectParam param;
    KeyMeshes keys;
  };

  void OnImageChanged() override;
  void Install(std::unique_ptr<ImageEffect> effect, const EffectParam& param, RTMResource* shape);
  void StepEffect(int64_t intervals);

  EffectParam param_;
  std::unique_ptr<ImageEffect> effect_;  // Null for kNothing.
  RTMReference shape_source_;
  int64_t time_in_interval_ = 0;
  LoadedEffect loaded_;  // From Load to CommitAllReference.
};

}  // namespace pimora
