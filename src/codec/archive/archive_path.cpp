/*
 * Cuts CP932 paths at separators, scanning forward from the start because a backward scan could
 * not tell a trail byte from a separator.
 */
#include "codec/archive/archive_path.h"

#include "platform/text/cp932.h"

namespace pimora {
namespace {

// The path's length when there is none.
size_t FindSeparator(std::string_view path, size_t position) {
  for (; position < path.size(); ++position) {
    if (path[position] == '\\' || path[position] == '/') return position;
    // Skips the trail byte, which may be 0x5C, as in 0x95 0x5C. A lead byte at the very end moves
    // past the size, which ends the loop.
    if (platform::IsCp932LeadByte(path[position])) ++position;
  }
  return path.size();
}

}  // namespace

std::vector<std::string_view> SplitArchivePath(std::string_view path) {
  std::vector<std::string_view> names;
  for (size_t start = 0; start < path.size();) {
    const size_t end = FindSeparator(path, start);
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

size_t FindArchiveFileName(std::string_view path) {
  size_t start = 0;
  for (size_t end = FindSeparator(path, 0); end < path.size(); end = FindSeparator(path, start)) {
    start = end + 1;
  }
  return start;
}

}  // namespace pimora
