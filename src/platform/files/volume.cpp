/*
 * Describes the file system under a folder by joining two sources: the system's figures for the
 * folder, and the links in /dev/disk/by-label, which are searched for the folder's device. A
 * missing label leaves that field empty and does not fail the lookup.
 */
#include "platform/files/volume.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <charconv>
#include <filesystem>

#include "platform/files/path.h"
#include "platform/text/unicode.h"

namespace pimora::platform {
namespace {

namespace fs = std::filesystem;

// The links to labelled devices spell awkward bytes as "\x20".
std::string Unescape(std::string name) {
  constexpr size_t kEscapeLength = 4;
  // In "My\x20Disk" the escape at 2 becomes one space. Stepping past the new byte keeps a decoded
  // backslash from starting another escape.
  for (size_t at = 0; (at = name.find("\\x", at)) != name.npos; ++at) {
    if (name.size() - at < kEscapeLength) break;
    unsigned char byte = '?';
    std::from_chars(name.data() + at + 2, name.data() + at + kEscapeLength, byte, 16);
    name.replace(at, kEscapeLength, 1, static_cast<char>(byte));
  }
  return name;
}

std::u16string LabelOf(dev_t device) {
  std::error_code error;
  fs::directory_iterator link("/dev/disk/by-label", error);
  for (; !error && link != fs::directory_iterator(); link.increment(error)) {
    struct stat status;
    // stat() follows the link to the device node, whose st_rdev is the number that files on that
    // device carry as st_dev.
    if (stat(link->path().c_str(), &status) == 0 && status.st_rdev == device) {
      return FromUtf8(Unescape(link->path().filename()));
    }
  }
  return {};
}

}  // namespace

std::optional<Volume> FindVolume(std::u16string_view folder) {
  const std::optional<std::string> path = ToNativePath(folder.empty() ? u"." : folder);
  struct stat status;
  struct statvfs volume;
  if (!path || stat(path->c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      statvfs(path->c_str(), &volume) != 0) {
    return std::nullopt;
  }
  // The serial number folds the upper half of the identifier into the lower: 0x100000003 gives 3 ^
  // 1 = 2. Block counts are in units of f_frsize.
  return Volume{
      .label = LabelOf(status.st_dev),
      .serial_number = static_cast<uint32_t>(volume.f_fsid ^ volume.f_fsid >> 32),
      .total_bytes = volume.f_blocks * volume.f_frsize,
      .free_bytes = volume.f_bfree * volume.f_frsize,
      .available_bytes = volume.f_bavail * volume.f_frsize,
  };
}

}  // namespace pimora::platform
