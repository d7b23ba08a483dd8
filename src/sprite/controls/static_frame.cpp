/*
 * Tiles a frame of whole centre pieces into one image and tells which of the nine pieces lies at a
 * point. Create() works out a band layout for each axis and copies a piece into each cell. It
 * stores layouts and image after the last step that can fail, so an error leaves the former frame
 * in place. HitFramePart() reads the same layouts, so hit areas match the picture.
 */
#include "sprite/controls/static_frame.h"

#include "image/raster/draw_context.h"
#include "sprite/controls/pieces.h"

namespace pimora {
namespace {

enum Piece {
  kTopLeft,
  kTop,
  kTopRight,
  kLeft,
  kCenter,
  kRight,
  kBottomLeft,
  kBottom,
  kBottomRight
};
constexpr int32_t kPiecesPerRow = 3;

// The thickness of the two edges that meet in a corner.
Size MeasureCorner(const FramePieces& pieces, Piece corner, Piece side, Piece end) {
  if (pieces[corner]) return SizeOf(pieces[corner]);
  return {SizeOf(pieces[side]).width, SizeOf(pieces[end]).height};
}

}  // namespace

// Length 100 with edges of 10 and tiles of 32 leaves room for 80: 2 tiles, and a real length of
// 84. Edges longer than the whole length give no tiles, and the frame then exceeds the size asked
// for. `tile` must not be 0.
EStaticFrameSprite::Bands EStaticFrameSprite::Bands::Fit(int32_t length, int32_t first,
                                                         int32_t tile, int32_t last) {
  const int64_t room = std::max<int64_t>(int64_t{length} - first - last, 0);
  return {first, tile, static_cast<int32_t>(room / tile), last};
}

int32_t EStaticFrameSprite::Bands::PartAt(int32_t offset) const {
  if (offset < first) return 0;
  return offset < Length() - last ? 1 : 2;
}

ZAMError EStaticFrameSprite::Create(const FramePieces& pieces, Size size) {
  if (!pieces[kCenter]) return zamErrGeneral;
  const Size first = MeasureCorner(pieces, kTopLeft, kLeft, kTop);
  const Size last = MeasureCorner(pieces, kBottomRight, kRight, kBottom);
  const Size tile = SizeOf(pieces[kCenter]);
  const Bands columns = Bands::Fit(size.width, first.width, tile.width, last.width);
  const Bands rows = Bands::Fit(size.height, first.height, tile.height, last.height);

  const bool has_alpha =
      std::ranges::any_of(pieces, [](const ImageRef& piece) { return piece && piece->HasAlpha(); });
  ImageRef image =
      CreateControlImage({columns.Length(), rows.Length()}, has_alpha ? kImageRgba : kImageRgb);
  if (!image) return zamErrGeneral;

  OXN_DRAW_CONTEXT context;
  RETURN_IF_ERROR(context.SetTarget(image.get()));
  // Cell 0 is the first edge and cell tile_count + 1 the last, so both edges are visited even when
  // no tile fits.
  for (int32_t row = 0; row <= rows.tile_count + 1; ++row) {
    for (int32_t column = 0; column <= columns.tile_count + 1; ++column) {
      // Row part 2 and column part 1 give 7, which is kBottom.
      const int32_t piece = rows.PartOfCell(row) * kPiecesPerRow + columns.PartOfCell(column);
      CopyPiece(context, pieces[static_cast<size_t>(piece)],
                {columns.Offset(column), rows.Offset(row)});
    }
  }

  columns_ = columns;
  rows_ = rows;
  frame_image_ = std::move(image);
  AttachImage(frame_image_.get());
  return zamErrSuccess;
}

int32_t EStaticFrameSprite::HitFramePart(Point point) const {
  if (!frame_image_ || !frame_image_->Bounds().Contains(point)) return kOutsideFrame;
  return rows_.PartAt(point.y) * kPiecesPerRow + columns_.PartAt(point.x);
}

}  // namespace pimora
