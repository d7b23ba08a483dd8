// The file system that a folder lies on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pimora::platform {

struct Volume {
  std::u16string label;  // Empty when it has none.
  uint32_t serial_number = 0;
  uint64_t total_bytes = 0;
  uint64_t free_bytes = 0;
  uint64_t available_bytes = 0;  // The part of those that this user may fill.
};

// An empty path is the current directory. Nothing when there is no such folder.
std::optional<Volume> FindVolume(std::u16string_view folder);

}  // namespace pimora::platform
