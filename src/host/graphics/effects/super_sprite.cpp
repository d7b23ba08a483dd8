#include "host/graphics/effects/super_sprite.h"

#include "host/graphics/effects/mesh_effects.h"
#include "sprite/core/tree_lock.h"

namespace pimora {
namespace {

// A degree that steps by itself ends up going round in the third run of 256, where waves have
// their full height.
constexpr int64_t kCycleStart = 2 * kFullDegree;

int32_t CycleDegree(int64_t degree) {
  return SaturateCoordinate(degree < kCycleStart ? degree : kCycleStart + degree % kFullDegree);
}

}  // namespace

RTMSuperSprite::~RTMSuperSprite() { LeaveTree(); }

// The effect

void RTMSuperSprite::ApplyEffect(const EffectParam& param, RTMResource* shape) {
  // Some effects take their first look at the image now.
  if (GetSpriteCount() > 0) Update();
  ImageRef shape_image = shape ? PictureOfResource(*shape) : nullptr;
  Install(CreateImageEffect(*this, param, StoredBlendDegree(), std::move(shape_image)), param,
          shape);
}

void RTMSuperSprite::SetMeshWarp(KeyMeshes keys) {
  Install(std::make_unique<MeshWarpEffect>(*this, std::move(keys), StoredBlendDegree()),
          {.type = EffectType::kMeshWarp}, nullptr);
}

void RTMSuperSprite::Install(std::unique_ptr<ImageEffect> effect, const EffectParam& param,
                             RTMResource* shape) {
  ChangeAppearance([&] {
    effect_ = std::move(effect);
    param_ = param;
  });
  time_in_interval_ = 0;
  shape_source_.SetTarget(shape);
}

ZAMError RTMSuperSprite::Release() {
  const ScopedTreeLock lock;
  Install(nullptr, {}, nullptr);
  return RTMSprite::Release();
}

// The degree

int32_t RTMSuperSprite::GetBlendDegree() const {
  return effect_ ? StoredBlendDegree() : RTMSprite::GetBlendDegree();
}

void RTMSuperSprite::SetBlendDegree(int32_t degree) {
  if (!effect_) return RTMSprite::SetBlendDegree(degree);
  InvalidateInParent();  // A mesh may leave the area that it covers now.
  effect_->SetDegree(degree);
  StoreBlendDegree(degree);
  InvalidateRect(nullptr);
}

void RTMSuperSprite::AdvanceTime(uint32_t milliseconds) {
  if (param_.nInterval > 0) {
    time_in_interval_ += milliseconds;
    const int64_t intervals = time_in_interval_ / param_.nInterval;
    time_in_interval_ %= param_.nInterval;
    if (intervals > 0) StepEffect(SaturateCoordinate(intervals));
  }
  RTMSprite::AdvanceTime(milliseconds);
}

// With timed effects switched off, tiles stand still and everything else goes back to its start.
void RTMSuperSprite::StepEffect(int64_t intervals) {
  const bool running = (GetAnimationFlags() & kAnimateEffects) != 0;
  if (param_.type == EffectType::kTileImage) {
    if (!running) return;
    effect_->Step(intervals);
    InvalidateRect(nullptr);
  } else if (running) {
    SetBlendDegree(CycleDegree(StoredBlendDegree() + intervals * param_.nDegreeStep));
  } else if (StoredBlendDegree() != 0) {
    SetBlendDegree(0);
  }
}

// As a node

Rect RTMSuperSprite::GetRectangle() const {
  return effect_ ? effect_->GetRectangle() : RTMSprite::GetRectangle();
}

std::optional<Rect> RTMSuperSprite::GetOpaqueRectangle() const {
  const bool covers = effect_ ? effect_->CoversImageArea() : !IsDynamicMode();
  return covers ? EImageSprite::GetOpaqueRectangle() : std::nullopt;
}

bool RTMSuperSprite::InvalidateRect(const Rect* rect) {
  if (rect != nullptr && effect_) effect_->OnImageChanged();
  const bool whole = (EffectiveFlags(param_) & kEffectRepaintsWhole) != 0;
  return RTMSprite::InvalidateRect(whole ? nullptr : rect);
}

void RTMSuperSprite::OnImageChanged() {
  RTMSprite::OnImageChanged();
  if (effect_) effect_->OnImageChanged();
}

void RTMSuperSprite::Draw(OXN_RENDER_CONTEXT& target) {
  if (!effect_) return RTMSprite::Draw(target);
  Update();
  if (GetImage() != nullptr) effect_->Draw(target, *GetImage(), StoredBlendDegree());
}

}  // namespace pimora
