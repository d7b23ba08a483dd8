// The script's ParticleModel: a joint that also gives off particles (particle_physics.h). They live
// in the joint's own space, and each is drawn as the model of one entry of a list of images.
#pragma once

#include <optional>
#include <span>

#include "host/3d/joint/model_joint.h"
#include "host/3d/particles/particle_physics.h"

namespace pimora {

class PIXAnimation;

class RTMParticleModel : public RTMModelJoint {
  ZAM_CLASS(RTMParticleModel, RTMModelJoint);

  static constexpr std::u16string_view kTypeName = u"ParticleModel";
  // Far more than any scene draws from. Each entry takes about 180 bytes, while a save must hold
  // only 8 for each it asks for, so this keeps what a mistaken count or a hostile save can claim
  // below 100 MB, and such a count ends in an error rather than in exhausted memory.
  static constexpr int32_t kMaxImages = 1 << 19;
  static constexpr int64_t kMaxParticles = 1 << 20;

  using EParticle = Particle3D;

  // The random numbers start from the clock.
  RTMParticleModel();
  ~RTMParticleModel() override;

  ZAMError SetParticleImageLimit(int32_t count);
  // From a Resource, which turns about `origin` (by default its middle), or from a PolygonModel.
  // Anything else empties the entry. Fails when there is no such entry.
  ZAMError SetParticleImage(RTMObject* source, std::optional<PointF> origin, int32_t index);

  void SetParticleParameter(const ParticleParam3D& param) { param_ = param; }
  // Births in 100 seconds.
  void SetParticleGenerator(int32_t rate) { rate_ = rate; }
  void GenerateParticles(int64_t count);
  // Whether anything changed.
  bool AdvanceParticles(int32_t milliseconds);
  std::span<const EParticle> GetParticles() const { return particles_; }

  // ---- As a joint.

  std::unique_ptr<E3DModelJoint> CreateInstance() const override;

  // ---- As a script value. Copies and assignments take only what they would of a plain joint.

  std::u16string_view GetTypeName() const override { return kTypeName; }
  RTMObject* CastByTypeName(std::u16string_view type_name) override;
  ValuePtr Duplicate() override;
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  void PrepareSave() override;
  RTMObject* GetSavedMember(int32_t index) override;
  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  void DetachReferrers(RTMValueContext& context) override;

 protected:
  ZAMError RestoreLinks(RTMValueContext& context) override;
  bool AdvanceThisJoint(uint32_t milliseconds) override;
  ZAMError AddAfterSubJoints(E3DRenderPolygon& renderer) override;

 private:
  struct EParticleImage {
    // Follows `source`.
    void Resolve(std::optional<PointF> new_origin);
    void SetEntryAnimation(std::shared_ptr<PIXAnimation> frames, std::optional<PointF> new_origin);
    void SetEntryModel(E3DPolygonModel* borrowed);
    // Ready to be drawn, or null.
    E3DPolygonModel* ModelAt(uint32_t animation_time) const;

    RTMReference source;
    PointF origin = {};
    std::shared_ptr<PIXAnimation> animation;
    std::unique_ptr<E3DPolygonModel> own_model;  // Shows the animation.
    ModelLink model;
  };

  EParticleImage* FindImage(uint32_t index) const {
    return index < images_.size() ? images_[index].get() : nullptr;
  }
  uint32_t AnimationLength(const EParticle& particle) const;

  int32_t rate_ = 0;
  ParticleRandom random_;
  std::vector<std::unique_ptr<EParticleImage>> images_;
  ParticleParam3D param_;
  std::vector<EParticle> particles_;
};

}  // namespace pimora
