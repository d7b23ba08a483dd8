// What the controls share, mostly for making their pictures out of a skin's pieces.
#pragma once

#include "base/error.h"
#include "image/image_buffer.h"
#include "sprite/controls/styles.h"

namespace pimora {

class EImageSprite;
class OXN_DRAW_CONTEXT;

inline constexpr char16_t kControlImageNotCreated[] = u"画像バッファの生成に失敗しました。";

// Sizes come from skins. This leaves room for a long scrolling text, and keeps every sum of a few
// lengths within 32 bits.
constexpr int32_t kLongestControlSide = 0xFFFF;

// Both give a cleared 32-bit image, or null for an empty or unreasonable size.
ImageRef CreateControlImage(Size size, uint32_t format = kImageRgba);
PIXImageBuffer* CreateControlImage(EImageSprite& owner, Size size);

// Empty for a missing piece.
inline Size SizeOf(const ImageRef& piece) { return piece ? piece->Dimensions() : Size{}; }
constexpr Size Enclosing(Size a, Size b) {
  return {std::max(a.width, b.width), std::max(a.height, b.height)};
}

// For the names of cursors and sounds.
constexpr std::u16string_view NameOr(std::u16string_view name, std::u16string_view default_name) {
  return name.empty() ? default_name : name;
}

// The direction in which a bar runs, so that one piece of code serves for both.
struct Axis {
  bool horizontal;

  constexpr int32_t Along(Size size) const { return horizontal ? size.width : size.height; }
  constexpr int32_t Across(Size size) const { return horizontal ? size.height : size.width; }
  constexpr int32_t Along(Point point) const { return horizontal ? point.x : point.y; }
  constexpr Size MakeSize(int32_t along, int32_t across) const {
    return horizontal ? Size{along, across} : Size{across, along};
  }
  constexpr Point MakePoint(int32_t along, int32_t across = 0) const {
    return horizontal ? Point{along, across} : Point{across, along};
  }
};

// Replaces the target's pixels, alpha included. A missing piece is skipped.
void CopyPiece(OXN_DRAW_CONTEXT& context, const ImageRef& piece, Point corner);

// These take a complete strip. There is always at least one tile.
int32_t CountStripTiles(const StripPieces& strip, Axis axis, int32_t length);
Size MeasureStrip(const StripPieces& strip, Axis axis, int32_t tile_count);
void PaintStrip(const PIXImageBuffer& target, const StripPieces& strip, Axis axis,
                int32_t tile_count);

}  // namespace pimora
