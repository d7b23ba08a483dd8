// The script's ParticleSprite: a Sprite that draws a swarm (particle_system.h) over its own image.
// The sprite needs no image; its position is where particles are born.
#pragma once

#include <deque>

#include "host/graphics/particles/particle_system.h"
#include "host/graphics/sprite/sprite.h"

namespace pimora {

class RTMParticleSprite final : public RTMSprite {
  ZAM_CLASS(RTMParticleSprite, RTMSprite);

  static constexpr std::u16string_view kTypeName = u"ParticleSprite";
  // Far more than any swarm draws from. Each slot takes about 140 bytes, while a save must hold
  // only 8 for each it asks for, so this keeps what a mistaken count or a hostile save can claim
  // below 100 MB, and such a count ends in an error rather than in exhausted memory.
  static constexpr int32_t kMaxImages = 1 << 19;

  RTMParticleSprite();
  ~RTMParticleSprite() override;

  const ParticleSystem& GetSystem() const { return system_; }

  // These two fail, and change nothing, for a number out of range. Resources may be null.
  ZAMError SetParticleImageLimit(int32_t count);
  // The centre is the picture's middle unless it is given.
  ZAMError SetParticleImage(RTMResource* source, std::optional<Point> center, int32_t slot);
  void SetParticleParameter(const ParticleParam& param) { system_.param = param; }
  void SetParticleGeneratorMask(RTMResource* source, const ParticleMaskParam& param);
  // Only kept: particles are not confined to it.
  void SetParticleRectangle(const Rect& rect) { rectangle_ = rect; }
  void CreateParticle(int32_t count) { system_.CreateParticles(count, PlaceOfBirth()); }
  void SetParticleGenerator(int32_t rate) { system_.rate = rate; }

  // ---- As a node.

  Rect GetRectangle() const override;
  std::optional<Rect> GetOpaqueRectangle() const override;
  void Draw(OXN_RENDER_CONTEXT& target) override;
  void AdvanceTime(uint32_t milliseconds) override;

  // ---- As a script value (particle_sprite_script.cpp).

  std::u16string_view GetTypeName() const override { return kTypeName; }
  RTMObject* CastByTypeName(std::u16string_view type_name) override;
  // Nothing passes to a copy.
  ValuePtr Duplicate() override { return std::make_unique<RTMParticleSprite>(); }

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  void PrepareSave() override;
  RTMObject* GetSavedMember(int32_t index) override;
  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError CommitAllReference(RTMValueContext& context) override;
  void DetachReferrers(RTMValueContext& context) override;

 private:
  static constexpr int32_t kMaskMember = kFirstSubclassMember;
  static constexpr int32_t kFirstImageMember = kMaskMember + 1;

  PointF PlaceOfBirth() const;
  void InvalidateParticles();
  // Takes the pictures from the resources again, after a load.
  void ResolveSources();

  ParticleSystem system_;
  std::deque<RTMReference> image_sources_;  // One for each of the system's images.
  RTMReference mask_source_;
  Rect rectangle_ = {0, 0, 639, 479};
};

}  // namespace pimora
