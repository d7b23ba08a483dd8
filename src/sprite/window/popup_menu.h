// A context menu for one window. The desktop offers none, so it is an overlay: it lies over the
// presented frame at the screen's own scale, and never becomes part of the composed image.
//
// Opening does not wait. While the menu is open it takes the window's input, and the chosen item is
// posted to the window as a kCommand message. It has a lock of its own and needs no tree lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/window/window_message.h"

namespace pimora {

class EWindow;

class PopupMenu {
 public:
  struct Item {
    std::u16string text;  // What follows a tab is set against the right edge.
    int32_t command = 0;
    bool enabled = true;
  };

  // `corner` is in client coordinates, and is moved to keep the menu inside the window.
  void Open(EWindow& window, Point corner, std::vector<Item> items);
  void Close(EWindow& window);
  // Takes points in client coordinates. True when nobody else is to see the message.
  bool HandleMessage(EWindow& window, const WindowMessage& message);

 private:
  std::optional<size_t> ItemAt(Point point) const;
  void HandleKey(EWindow& window, int32_t key);
  void Highlight(EWindow& window, std::optional<size_t> item);
  void Choose(EWindow& window, std::optional<size_t> item);
  void Show(EWindow& window) const;

  std::recursive_mutex lock_;
  std::vector<Item> items_;  // Empty while the menu is closed.
  Rect area_;
  std::optional<size_t> highlighted_;
};

}  // namespace pimora
