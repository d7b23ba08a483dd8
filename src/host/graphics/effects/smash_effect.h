// SmashParticle2D and SmashParticle3D: the image is cut into pieces that fly apart and vanish.
//
// A piece's place is a function of the degree alone, so the effect runs backwards as well. Pieces
// either fade together, or dissolve one by one through a shape image. They start where they lie in
// the image, wherever the sprite is: the effect is meant for whole screens.
#pragma once

#include <vector>

#include "host/graphics/effects/image_effect.h"

namespace pimora {

class SmashEffect final : public ImageEffect {
 public:
  struct Piece {
    ImageRef view;       // Shares the sprite's pixels.
    ImageRef dissolved;  // Only with a shape image.
    Point half_size;

    int32_t delay = 0;  // Milliseconds.
    E3DVector rest;
    E3DVector velocity;
    E3DVector spin;

    E3DVector position;
    E3DVector angles;  // Degrees.
  };

  SmashEffect(const ESpriteServer& sprite, const EffectParam& param, ImageRef shape);

  const std::vector<Piece>& GetPieces() const { return pieces_; }

  void SetDegree(int32_t degree) override;
  void Draw(OXN_RENDER_CONTEXT& target, const PIXImageBuffer& image, int32_t degree) override;

 private:
  bool Is3D() const { return param_.type == EffectType::kSmashParticle3D; }

  void Cut(const PIXImageBuffer& image);
  void AddPiece(const PIXImageBuffer& image, const Rect& rect);
  void Launch(Piece& piece, const E3DVector& origin);
  float NextRandom();
  void Move(Piece& piece, int64_t time) const;
  void Dissolve(Piece& piece, int32_t degree) const;
  void DrawFlat(OXN_RENDER_CONTEXT& target, const Piece& piece, uint32_t transparency) const;
  void DrawInSpace(OXN_RENDER_CONTEXT& target, const Piece& piece, uint32_t transparency) const;

  const ImageRef shape_;
  uint32_t random_;
  std::vector<Piece> pieces_;
};

}  // namespace pimora
