// What scripts and configurations are told when they ask which system they run on. They use it to
// choose between behaviours, so it is the same everywhere.
#pragma once

#include <cstdint>

namespace pimora::platform {

struct SystemVersion {
  int32_t major_number;
  int32_t minor_number;
  int32_t platform_id;
};

inline constexpr SystemVersion kSystemVersion = {6, 1, 2};

}  // namespace pimora::platform
