// Opening something the way a double click would, either now or from a shortcut.
//
// A program is run, with arguments that are split as by SplitCommandLine(). A document, a folder or
// a URL is handed to whatever the desktop opens it with. No shell sees any of it.
#pragma once

#include <string_view>

namespace pimora::platform {

// False when nothing could be started. Does not wait.
bool Launch(std::u16string_view target, std::u16string_view arguments);

inline constexpr std::u16string_view kShortcutExtension = u".desktop";

struct Shortcut {
  std::u16string_view name;
  std::u16string_view target;  // Starts in its own folder. If it is missing, it will be a program.
  std::u16string_view arguments;
};

bool WriteShortcut(std::u16string_view path, const Shortcut& shortcut);

}  // namespace pimora::platform
