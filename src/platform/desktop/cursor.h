// A pointer shape. It is only a description, so making one does not start the video thread.
#pragma once

#include <memory>

#include "platform/desktop/picture.h"

namespace pimora::platform {

struct Cursor {
  enum class Shape { kArrow, kTextBeam, kPicture };

  // Shared for the life of the process.
  static std::shared_ptr<const Cursor> Arrow();
  static std::shared_ptr<const Cursor> TextBeam();

  static std::shared_ptr<const Cursor> FromPicture(Picture picture, Point hot_spot);

  Shape shape = Shape::kArrow;
  Picture picture{};
  Point hot_spot{};
};

// Null stands for no visible pointer.
using CursorHandle = std::shared_ptr<const Cursor>;

}  // namespace pimora::platform
