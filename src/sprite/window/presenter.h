// The last step of a frame: from the composed image to the window's client area.
#pragma once

#include <optional>

#include "image/raster/draw_context.h"

namespace pimora {

class I3DImageView;
class WindowDC;

// Where a window shows its image.
struct ViewMapping {
  Size image_size;
  std::optional<Box> destination;  // Nothing: at the corner, pixel for pixel.

  Point ClientToImage(Point point) const;
  Point ImageToClient(Point point) const;
  // The part of the client area that a change to `rect` of the image can affect.
  Rect AffectedClientArea(const Rect& rect) const;
};

class Presenter {
 public:
  // Draws the parts of the image that lie in the clip of `dc`, smoothly if it must be stretched.
  void Present(WindowDC& dc, const PIXImageBuffer& image, const std::optional<Box>& destination);

  // False when the view could not show the frame.
  static bool PresentStereo(I3DImageView& view, const PIXImageBuffer& first_eye,
                            const PIXImageBuffer* second_eye);

 private:
  bool Stretch(const WindowDC& dc, const PIXImageBuffer& image, const Box& destination);

  ImageRef stretched_;  // Only the parts last painted are up to date.
  OXN_DRAW_CONTEXT stretch_context_;
};

}  // namespace pimora
