// A panel of any size, tiled from four corners, four edges and a centre.
#pragma once

#include "sprite/controls/styles.h"
#include "sprite/core/sprite_interface.h"

namespace pimora {

class EStaticFrameSprite : public ESpriteInterface {
  ZAM_CLASS(EStaticFrameSprite, ESpriteInterface);

  static constexpr int32_t kOutsideFrame = 9;

  // Only the centre piece is needed. The size is rounded down to whole tiles.
  ZAMError Create(const FramePieces& pieces, Size size);
  // The index of the piece at a point of the sprite's own coordinates.
  int32_t HitFramePart(Point point) const;

 private:
  // The frame's columns, or its rows: an edge, `tile_count` tiles and another edge.
  struct Bands {
    static Bands Fit(int32_t length, int32_t first, int32_t tile, int32_t last);

    int32_t Length() const { return first + tile_count * tile + last; }
    int32_t Offset(int32_t cell) const { return cell == 0 ? 0 : first + (cell - 1) * tile; }
    // 0, 1 or 2.
    int32_t PartOfCell(int32_t cell) const { return cell == 0 ? 0 : (cell <= tile_count ? 1 : 2); }
    int32_t PartAt(int32_t offset) const;

    int32_t first = 0;
    int32_t tile = 0;
    int32_t tile_count = 0;
    int32_t last = 0;
  };

  Bands columns_;
  Bands rows_;
  ImageRef frame_image_;
};

}  // namespace pimora
