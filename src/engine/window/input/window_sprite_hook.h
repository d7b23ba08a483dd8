// What an input filter needs of the sprite at the root of a window. Such a sprite is the window's
// hook; it offers each message to its controls first and feeds the filter with what is left.
#pragma once

#include <string_view>

#include "engine/window/window_interface.h"

namespace pimora {

class EInputFilter;

class WindowSpriteHook : public EWindowInterface {
 public:
  // Must not return while another thread is still inside the previous filter.
  virtual void SetInputFilter(EInputFilter* filter) = 0;

  virtual void QueueCommand(std::u16string_view full_id, int32_t notification,
                            int32_t parameter) = 0;

  // The pointer messages that the sprite passes on are in the coordinates of its image.
  virtual Point ImageToClient(Point point) const = 0;
};

}  // namespace pimora
