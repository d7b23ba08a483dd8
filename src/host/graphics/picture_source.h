// A script value that can show what it looks like. Sprites are such values, and this is all that a
// saved game's thumbnail needs to know of them.
#pragma once

#include "image/image_buffer.h"

namespace pimora {

class PictureSource {
 public:
  // Null when there is no picture. The caller reads the pixels without a lock, so a picture that
  // another thread draws on is handed out as a copy.
  virtual ImageRef CapturePicture() = 0;

 protected:
  ~PictureSource() = default;
};

}  // namespace pimora
