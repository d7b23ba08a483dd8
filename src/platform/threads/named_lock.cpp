// A name is an empty file with two byte-range locks. They belong to the open file, not the process,
// so closing it or dying releases them. The file is never removed: that would race with an opener.
#include "platform/threads/named_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/folders.h"
#include "platform/text/unicode.h"

namespace pimora::platform {
namespace {

constexpr off_t kPresenceByte = 0;   // Everybody who has the name open shares a lock on it.
constexpr off_t kOwnershipByte = 1;  // Locked exclusively by the owner.
constexpr uint32_t kPollInterval = 5;

bool SetLock(int descriptor, off_t byte, short type, int command = F_OFD_SETLK) {
  struct flock range {};
  range.l_type = type;
  range.l_start = byte;
  range.l_len = 1;
  while (fcntl(descriptor, command, &range) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Names are hashed (FNV-1a), so that neither their length nor their characters matter.
std::string FileNameFor(std::u16string_view name) {
  uint64_t hash = 0xCBF29CE484222325;
  for (const char16_t character : name) hash = (hash ^ character) * 0x100000001B3;
  return std::to_string(hash) + ".lock";
}

// Empty unless the folder is really ours; another user may have planted it.
std::string PrivateFolder() {
  std::string folder = ToUtf8(StandardFolderPath(StandardFolder::kRuntime));
  folder += "/pimora-" + std::to_string(geteuid());
  mkdir(folder.c_str(), S_IRWXU);
  struct stat status {};
  const bool ours =
      lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
  return ours ? folder : "";
}

}  // namespace

std::unique_ptr<NamedLock> NamedLock::Open(std::u16string_view name) {
  const std::string folder = PrivateFolder();
  if (folder.empty()) return nullptr;
  const std::string path = folder + '/' + FileNameFor(name);
  const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (descriptor < 0) return nullptr;

  // Only the first opener gets the exclusive lock, which it turns into a shared one without a gap.
  const bool existed = !SetLock(descriptor, kPresenceByte, F_WRLCK);
  std::unique_ptr<NamedLock> lock(new NamedLock(descriptor, existed));
  if (!SetLock(descriptor, kPresenceByte, F_RDLCK, F_OFD_SETLKW)) return nullptr;
  return lock;
}

NamedLock::~NamedLock() { close(descriptor_); }

bool NamedLock::TryTakeOutermost() { return SetLock(descriptor_, kOwnershipByte, F_WRLCK); }

void NamedLock::ReleaseOutermost() { SetLock(descriptor_, kOwnershipByte, F_UNLCK); }

uint32_t NamedLock::RecheckInterval() { return kPollInterval; }

}  // namespace pimora::platform
