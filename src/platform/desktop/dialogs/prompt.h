// A small modal window: some text, perhaps a line to type into, and a row of buttons.
//
// It is an ordinary platform::Window, drawn and driven by the thread that asks, so it blocks that
// thread and no other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pimora::platform {

struct Prompt {
  std::u16string_view title;
  std::u16string text;
  std::optional<uint32_t> accent;       // The colour of a stripe that says how serious it is.
  std::optional<std::u16string> entry;  // Comes back as the user left it.
  std::vector<std::u16string_view> buttons;
  size_t default_button = 0;
  size_t escape_button = 0;  // Stands for Escape and for closing the window.
  int32_t owner_window = 0;
};

// The button that was chosen; nothing when the prompt could not be shown.
std::optional<size_t> ShowPrompt(Prompt& prompt);

}  // namespace pimora::platform
