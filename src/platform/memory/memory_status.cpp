/*
 * Reads the machine's memory figures from the text files of /proc and the process's limit from
 * getrlimit; a /proc line that cannot be read counts as 0.
 */
#include "platform/memory/memory_status.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>

namespace pimora::platform {
namespace {

constexpr uint64_t kUserAddressSpace = uint64_t{1} << 47;

// From a file of lines such as "MemTotal:  16384 kB".
uint64_t ReadSize(const char* path, std::string_view label) {
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    // strtoull skips the blanks and stops at the unit: 16384 kB becomes 16777216 bytes.
    if (line.starts_with(label)) return std::strtoull(&line[label.size()], nullptr, 10) * 1024;
  }
  return 0;
}

}  // namespace

MemoryStatus GetMemoryStatus() {
  rlimit limit{};
  uint64_t address_space = kUserAddressSpace;
  // An unlimited RLIMIT_AS is the largest value of its type, so the minimum then keeps the
  // constant.
  if (getrlimit(RLIMIT_AS, &limit) == 0) address_space = std::min(address_space, limit.rlim_cur);
  // Capped so that the subtraction below cannot wrap around.
  const uint64_t mapped = std::min(ReadSize("/proc/self/status", "VmSize:"), address_space);

  return {.total_physical = ReadSize("/proc/meminfo", "MemTotal:"),
          .available_physical = ReadSize("/proc/meminfo", "MemAvailable:"),
          .total_virtual = address_space,
          .available_virtual = address_space - mapped};
}

}  // namespace pimora::platform
