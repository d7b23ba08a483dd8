/*
 * Makes constant, shared cursor descriptions: the two standard shapes are built once, on first
 * use, and handed out again by later calls, while each picture gets an object of its own.
 */
#include "platform/desktop/cursor.h"

#include <utility>

namespace pimora::platform {

CursorHandle Cursor::Arrow() {
  static const auto arrow = std::make_shared<const Cursor>(Cursor{.shape = Shape::kArrow});
  return arrow;
}

CursorHandle Cursor::TextBeam() {
  static const auto beam = std::make_shared<const Cursor>(Cursor{.shape = Shape::kTextBeam});
  return beam;
}

CursorHandle Cursor::FromPicture(Picture picture, Point hot_spot) {
  return std::make_shared<const Cursor>(Cursor{Shape::kPicture, std::move(picture), hot_spot});
}

}  // namespace pimora::platform
