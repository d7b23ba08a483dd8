#include "sprite/controls/pieces.h"

#include "image/raster/draw_context.h"
#include "sprite/core/image_sprite.h"

namespace pimora {
namespace {

constexpr int64_t kMostControlPixels = int64_t{8192} * 8192;

bool IsReasonable(Size size) {
  return !size.IsEmpty() && std::max(size.width, size.height) <= kLongestControlSide &&
         int64_t{size.width} * size.height <= kMostControlPixels;
}

int64_t LengthOfEnds(const StripPieces& strip, Axis axis) {
  return int64_t{axis.Along(SizeOf(strip.left))} + axis.Along(SizeOf(strip.right));
}

}  // namespace

ImageRef CreateControlImage(Size size, uint32_t format) {
  return IsReasonable(size) ? CreateImageBuffer(format, size.width, size.height, 32) : nullptr;
}

PIXImageBuffer* CreateControlImage(EImageSprite& owner, Size size) {
  return IsReasonable(size) ? owner.CreateImage(kImageRgba, size.width, size.height, 32) : nullptr;
}

void CopyPiece(OXN_DRAW_CONTEXT& context, const ImageRef& piece, Point corner) {
  if (piece) context.DrawImage({.x = corner.x, .y = corner.y, .image = piece.get()});
}

int32_t CountStripTiles(const StripPieces& strip, Axis axis, int32_t length) {
  const int64_t room = length - LengthOfEnds(strip, axis);
  return SaturateCoordinate(std::max<int64_t>(room / axis.Along(SizeOf(strip.way)), 1));
}

Size MeasureStrip(const StripPieces& strip, Axis axis, int32_t tile_count) {
  const Size largest =
      Enclosing(SizeOf(strip.way), Enclosing(SizeOf(strip.left), SizeOf(strip.right)));
  const int64_t tiles = int64_t{tile_count} * axis.Along(SizeOf(strip.way));
  return axis.MakeSize(SaturateCoordinate(LengthOfEnds(strip, axis) + tiles), axis.Across(largest));
}

void PaintStrip(const PIXImageBuffer& target, const StripPieces& strip, Axis axis,
                int32_t tile_count) {
  OXN_DRAW_CONTEXT context;
  if (context.SetTarget(&target).Failed()) return;

  Point corner;
  const auto append = [&](const ImageRef& piece) {
    CopyPiece(context, piece, corner);
    corner = corner + axis.MakePoint(axis.Along(SizeOf(piece)));
  };
  append(strip.left);
  for (int32_t tile = 0; tile < tile_count; ++tile) append(strip.way);
  append(strip.right);
}

}  // namespace pimora
