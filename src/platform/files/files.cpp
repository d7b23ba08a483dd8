#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>

#include "platform/files/path.h"
#include "platform/text/unicode.h"

namespace pimora::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

constexpr int kFirstCalendarYear = 1900;

// FileTime counts nanoseconds in 64 bits, so it reaches about 290 years either way.
constexpr int64_t kLargestSeconds = 9'000'000'000;

FileTime FromSeconds(int64_t whole, nanoseconds fraction) {
  return FileTime(seconds(std::clamp(whole, -kLargestSeconds, kLargestSeconds)) + fraction);
}

FileTime FromTimestamp(const statx_timestamp& stamp) {
  return FromSeconds(stamp.tv_sec, nanoseconds(stamp.tv_nsec));
}

timespec ToTimespec(std::optional<FileTime> time) {
  if (!time) return {0, UTIME_OMIT};
  const auto whole = std::chrono::floor<seconds>(*time);
  return {whole.time_since_epoch().count(), nanoseconds(*time - whole).count()};
}

std::optional<FileStatus> QueryStatus(int directory, const char* path, int flags) {
  struct statx status;
  if (statx(directory, path, flags, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) return {};
  return FileStatus{
      .is_directory = S_ISDIR(status.stx_mode),
      .is_read_only = !(status.stx_mode & S_IWUSR),
      .is_executable = (status.stx_mode & S_IXUSR) != 0,
      .size = S_ISREG(status.stx_mode) ? status.stx_size : 0,
      .created = FromTimestamp(status.stx_mask & STATX_BTIME ? status.stx_btime : status.stx_mtime),
      .accessed = FromTimestamp(status.stx_atime),
      .modified = FromTimestamp(status.stx_mtime),
      .volume = makedev(status.stx_dev_major, status.stx_dev_minor),
      .number_on_volume = status.stx_ino,
  };
}

int OpenFlags(FileAccess access) {
  const int creation = access.replace ? O_CREAT | O_TRUNC : 0;
  if (access.write) return creation | (access.read ? O_RDWR : O_WRONLY);
  return access.read || access.replace ? creation | O_RDONLY : O_PATH;
}

int DuplicateDescriptor(int descriptor) {
  return fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
}

bool IsDirectory(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool WriteAll(int descriptor, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t count = TEMP_FAILURE_RETRY(write(descriptor, bytes.data(), bytes.size()));
    if (count <= 0) return false;
    bytes = bytes.subspan(count);
  }
  return true;
}

// The bytes after the first of a character in UTF-8.
bool IsTrailingByte(char byte) {
  constexpr unsigned char kLeadingBits = 0xC0;
  constexpr unsigned char kTrailingMark = 0x80;
  return (static_cast<unsigned char>(byte) & kLeadingBits) == kTrailingMark;
}

constexpr std::string_view kDraftExtension = ".part";

// ".<process>-<number>.part", which makes the name of a draft unique among the threads and
// processes that may save the same file at once.
std::string DraftEnding(pid_t process, uint32_t number) {
  return "." + std::to_string(process) + "-" + std::to_string(number) +
         std::string(kDraftExtension);
}

// The hidden name of a draft of the file `name` with that ending. A name too long to take the
// ending is cut, between two characters.
std::string DraftFileName(std::string name, std::string_view ending) {
  size_t kept = std::min(name.size(), NAME_MAX - 1 - ending.size());
  while (kept > 0 && kept < name.size() && IsTrailingByte(name[kept])) --kept;
  name.resize(kept);
  return "." + name + std::string(ending);
}

std::string DraftName(const std::string& target_name) {
  static std::atomic<uint32_t> drafts_made = 0;
  return DraftFileName(target_name, DraftEnding(getpid(), drafts_made++));
}

// The process that made the draft of this name, if it is one.
std::optional<pid_t> DraftMaker(std::string_view name, std::string_view& ending) {
  if (!name.starts_with('.') || !name.ends_with(kDraftExtension)) return std::nullopt;
  const std::string_view numbers = name.substr(0, name.size() - kDraftExtension.size());
  const size_t dash = numbers.rfind('-');
  const size_t dot = dash == numbers.npos ? numbers.npos : numbers.rfind('.', dash);
  if (dot == numbers.npos || dot == 0) return std::nullopt;
  const std::string_view process = numbers.substr(dot + 1, dash - dot - 1);
  const std::string_view number = numbers.substr(dash + 1);
  const auto is_number = [](std::string_view digits) {
    return !digits.empty() && digits.size() < 10 &&
           std::ranges::all_of(digits, [](char digit) { return digit >= '0' && digit <= '9'; });
  };
  if (!is_number(process) || !is_number(number)) return std::nullopt;
  ending = name.substr(dot);
  return static_cast<pid_t>(std::stol(std::string(process)));
}

// Each draft is locked for as long as it is open, by the system on its maker's behalf, so a lock
// that can be had shows that the maker is gone even where its number means another process, or
// none, here: in another process namespace or on another machine.
bool LockDraft(int descriptor) {
  struct flock whole = {.l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = 0, .l_len = 0};
  return fcntl(descriptor, F_OFD_SETLK, &whole) == 0;
}

// Whether `name` in `folder` is still the file of `status`.
bool NameLeadsTo(int folder, const char* name, const struct stat& status) {
  struct stat named;
  return fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == status.st_dev &&
         named.st_ino == status.st_ino;
}

constexpr int kFolderAccess = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
// Enough to make, rename and remove names in a folder, which needs no right to read it.
constexpr int kFolderHandle = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Removes a draft that a process which no longer runs left behind, when it crashed or was killed.
// Both tests must agree: the number alone could have been given to a new process, and a lock alone
// is not taken yet in the moment after a draft is made.
void RemoveIfAbandoned(int folder, const char* draft, pid_t maker) {
  if (maker <= 0 || maker == getpid()) return;
  if (kill(maker, 0) == 0 || errno != ESRCH) return;
  const int descriptor =
      TEMP_FAILURE_RETRY(openat(folder, draft, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (descriptor < 0) return;
  struct stat status;
  const bool abandoned = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                         status.st_nlink == 1 && LockDraft(descriptor);
  // Still locked, so that nobody takes it up meanwhile.
  if (abandoned && NameLeadsTo(folder, draft, status)) unlinkat(folder, draft, 0);
  close(descriptor);
}

// Those of the file `file_name` only, when it is given.
void RemoveAbandonedDraftsIn(int folder, const std::string* file_name) {
  const int readable = TEMP_FAILURE_RETRY(openat(folder, ".", kFolderAccess));
  if (readable < 0) return;  // A folder that may not be read has no list to clean.
  DIR* const listing = fdopendir(readable);
  if (!listing) {
    close(readable);
    return;
  }
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    std::string_view ending;
    const std::optional<pid_t> maker = DraftMaker(name, ending);
    if (!maker || (file_name && DraftFileName(*file_name, ending) != name)) continue;
    RemoveIfAbandoned(folder, entry->d_name, *maker);
  }
  closedir(listing);
}

// Opens what is there without waiting for a pipe's reader or a device.
constexpr int kProbeFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// What a query of the system gives, into a buffer of the size that it asks for. The size may grow
// between asking and reading, which is then tried again.
template <typename Query>
bool ReadWhole(Query query, std::vector<char>& bytes) {
  constexpr int kAttempts = 4;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const ssize_t size = query(nullptr, 0);
    if (size < 0) return false;
    bytes.resize(static_cast<size_t>(size));
    const ssize_t read = query(bytes.data(), bytes.size());
    if (read >= 0) {
      bytes.resize(static_cast<size_t>(read));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

// The extended attributes, and with them the access lists and security labels. A file system
// without them has none to copy.
bool CopyExtendedAttributes(int from, int to) {
  std::vector<char> names;
  if (!ReadWhole([from](char* list, size_t size) { return flistxattr(from, list, size); }, names)) {
    return errno == ENOTSUP;
  }
  std::vector<char> value;
  for (size_t start = 0; start < names.size(); start += std::strlen(&names[start]) + 1) {
    const char* const name = &names[start];
    const auto read = [from, name](char* buffer, size_t size) {
      return fgetxattr(from, name, buffer, size);
    };
    if (!ReadWhole(read, value) || fsetxattr(to, name, value.data(), value.size(), 0) != 0) {
      return false;
    }
  }
  return true;
}

// Gives `to` the owner, group, permissions and extended attributes that `from` has now. The
// permissions come before the access list, which would otherwise lose its mask to them.
bool CopyAttributes(int from, int to) {
  struct stat status;
  return fstat(from, &status) == 0 && fchown(to, status.st_uid, status.st_gid) == 0 &&
         fchmod(to, status.st_mode & ALLPERMS) == 0 && CopyExtendedAttributes(from, to);
}

// A file that nobody else has opened, named `draft` in `folder`, with what CopyAttributes() gives
// it from `old_file`, or with the permissions of any new file when `old_file` is -1. -1 on failure,
// with `refused` set where the old file may still be written in place: the folder takes no new
// names, the hidden name would make the path longer than the system takes, or the new file cannot
// be given the old one's owner or attributes, which others may rely on.
int CreateDraft(int folder, const std::string& draft, int old_file, int access, bool& refused) {
  // Until it has the old file's permissions it is open to nobody else, who could go on reading it.
  constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
  constexpr mode_t kNewFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
  const bool is_new = old_file < 0;
  const int descriptor =
      TEMP_FAILURE_RETRY(openat(folder, draft.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC,
                                is_new ? kNewFileMode : kOwnerOnly));
  if (descriptor < 0) {
    refused = errno == EACCES || errno == EPERM || errno == ENAMETOOLONG;
    return -1;
  }
  LockDraft(descriptor);  // Where the file system has no locks, the maker's number still counts.
  if (is_new || CopyAttributes(old_file, descriptor)) return descriptor;
  refused = true;
  close(descriptor);
  unlinkat(folder, draft.c_str(), 0);
  return -1;
}

// CreateDraft() under the first hidden name beside `target` that is free, as one that a stopped
// process left behind may carry the same number as this one.
int CreateDraftBeside(int folder, const std::string& target, int old_file, int access,
                      std::string& draft, bool& refused) {
  constexpr int kNamesTried = 100;
  RemoveAbandonedDraftsIn(folder, &target);
  for (int tried = 0; tried < kNamesTried; ++tried) {
    draft = DraftName(target);
    const int descriptor = CreateDraft(folder, draft, old_file, access, refused);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
}

// Whether the name of the file cannot be given to another file, though the file may be written: in
// a shared folder, marked sticky, only the owner of the file or of the folder may replace it, and a
// file that is mounted on its own stays where it is.
bool NameMustStay(int folder, int file, const struct stat& status) {
  constexpr unsigned kFolderFields = STATX_MODE | STATX_UID | STATX_MNT_ID;
  struct statx folder_status;
  struct statx mounted;
  if (statx(folder, "", AT_EMPTY_PATH, kFolderFields, &folder_status) != 0) return false;
  if (statx(file, "", AT_EMPTY_PATH, STATX_MNT_ID, &mounted) != 0) return false;
  const bool both_know_mount = (folder_status.stx_mask & mounted.stx_mask & STATX_MNT_ID) != 0;
  if (both_know_mount && folder_status.stx_mnt_id != mounted.stx_mnt_id) return true;
  if ((folder_status.stx_mode & S_ISVTX) == 0) return false;
  const uid_t user = geteuid();
  constexpr uid_t kSuperuser = 0;
  return user != kSuperuser && status.st_uid != user && folder_status.stx_uid != user;
}

// A file system that cannot sync, or not this kind of file, has nothing more to be done for it.
bool Synced(int descriptor) {
  return fsync(descriptor) == 0 || errno == EINVAL || errno == ENOTSUP || errno == ENOSYS;
}

// Makes the names given in `folder` survive a power loss. Only a folder opened for reading can be
// synced, so one that its user may not read keeps the new name without that certainty.
bool SyncFolder(int folder) {
  const int readable = TEMP_FAILURE_RETRY(openat(folder, ".", kFolderAccess));
  if (readable < 0) return false;
  const bool synced = Synced(readable);
  close(readable);
  return synced;
}

// The folder of the file that `path` leads to, and the file's name in it, if that name still
// designates the file of `status`.
std::optional<std::pair<int, std::string>> OpenFolderOf(const std::string& path,
                                                        const struct stat& status) {
  std::error_code error;
  const fs::path target = fs::canonical(path, error);
  if (error) return std::nullopt;
  const int folder = TEMP_FAILURE_RETRY(open(target.parent_path().c_str(), kFolderHandle));
  if (folder < 0) return std::nullopt;
  std::string name = target.filename().native();
  if (NameLeadsTo(folder, name.c_str(), status)) return std::pair(folder, std::move(name));
  close(folder);
  return std::nullopt;
}

}  // namespace

CalendarTime ToCalendarTime(FileTime time) {
  const timespec exact = ToTimespec(time);
  tm local = {};
  localtime_r(&exact.tv_sec, &local);
  const auto fraction = std::chrono::floor<milliseconds>(nanoseconds(exact.tv_nsec));
  return {local.tm_year + kFirstCalendarYear,
          local.tm_mon + 1,
          local.tm_wday,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(fraction.count())};
}

std::optional<FileTime> ToFileTime(const CalendarTime& time) {
  if (time.year < 0 || time.month < 1 || time.month > 12) return std::nullopt;
  tm local = {.tm_sec = time.second,
              .tm_min = time.minute,
              .tm_hour = time.hour,
              .tm_mday = time.day,
              .tm_mon = time.month - 1,
              .tm_year = time.year - kFirstCalendarYear,
              .tm_isdst = -1};
  const time_t whole = mktime(&local);
  if (local.tm_mday != time.day || local.tm_min != time.minute) return std::nullopt;
  return FromSeconds(whole, milliseconds(time.millisecond));
}

File::File(int descriptor, bool has_own_position) : descriptor_(descriptor) {
  if (has_own_position) own_position_ = 0;
  struct stat status {};
  reads_may_wait_ =
      fstat(descriptor, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode);
}

File& File::operator=(File&& other) noexcept {
  Close();
  descriptor_ = std::exchange(other.descriptor_, -1);
  own_position_ = std::exchange(other.own_position_, std::nullopt);
  reads_may_wait_ = std::exchange(other.reads_may_wait_, false);
  return *this;
}

File File::Open(std::u16string_view path, FileAccess access) {
  const std::optional<std::string> native = ToNativePath(path);
  return native ? OpenNative(*native, OpenFlags(access)) : File();
}

File File::OpenNative(const std::string& path, int flags) {
  File file(
      static_cast<int>(TEMP_FAILURE_RETRY(open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666))),
      false);
  struct stat status;
  if (fstat(file.descriptor_, &status) != 0 || S_ISDIR(status.st_mode)) return {};
  if (S_ISREG(status.st_mode)) file.own_position_ = 0;
  return file;
}

File File::OpenStandard(StandardStream stream) {
  constexpr int kDescriptors[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  return File(DuplicateDescriptor(kDescriptors[static_cast<int>(stream)]), false);
}

File File::CreateTemporary(std::u16string_view prefix) {
  std::error_code error;
  std::string name =
      ToNativePath(prefix).value_or(fs::temp_directory_path(error) / "pimora-") + "XXXXXX";
  File file(mkostemp(name.data(), O_CLOEXEC), true);
  if (file.IsOpen()) unlink(name.c_str());
  return file;
}

File File::Duplicate() const {
  return File(DuplicateDescriptor(descriptor_), own_position_.has_value());
}

bool File::Close() {
  own_position_.reset();
  reads_may_wait_ = false;
  return !IsOpen() || close(std::exchange(descriptor_, -1)) == 0;
}

size_t File::Read(void* buffer, size_t size) {
  const ssize_t count = TEMP_FAILURE_RETRY(
      own_position_ ? pread(descriptor_, buffer, size, static_cast<off_t>(*own_position_))
                    : read(descriptor_, buffer, size));
  if (count <= 0) return 0;
  if (own_position_) *own_position_ += count;
  return count;
}

bool File::WaitReadable(uint32_t milliseconds) const {
  if (!reads_may_wait_) return true;
  pollfd watched{.fd = descriptor_, .events = POLLIN, .revents = 0};
  const int timeout = milliseconds > INT_MAX ? -1 : static_cast<int>(milliseconds);
  return TEMP_FAILURE_RETRY(poll(&watched, 1, timeout)) != 0;
}

size_t File::Write(const void* buffer, size_t size) {
  size_t total = 0;
  while (total < size) {
    const char* rest = static_cast<const char*>(buffer) + total;
    const ssize_t count = TEMP_FAILURE_RETRY(
        own_position_ ? pwrite(descriptor_, rest, size - total, static_cast<off_t>(*own_position_))
                      : write(descriptor_, rest, size - total));
    if (count <= 0) break;
    if (own_position_) *own_position_ += count;
    total += count;
  }
  return total;
}

uint64_t File::GetLength() const {
  struct stat status;
  return fstat(descriptor_, &status) == 0 ? status.st_size : 0;
}

uint64_t File::GetPosition() const {
  return own_position_ ? *own_position_ : std::max<off_t>(lseek(descriptor_, 0, SEEK_CUR), 0);
}

bool File::SetPosition(uint64_t position) {
  if (!own_position_) return lseek(descriptor_, static_cast<off_t>(position), SEEK_SET) >= 0;
  own_position_ = position;
  return true;
}

bool File::TruncateAtPosition() {
  return TEMP_FAILURE_RETRY(ftruncate(descriptor_, static_cast<off_t>(GetPosition()))) == 0;
}

std::optional<FileStatus> File::GetStatus() const {
  return QueryStatus(descriptor_, "", AT_EMPTY_PATH);
}

bool File::SetTimes(std::optional<FileTime> accessed, std::optional<FileTime> modified) {
  const timespec times[] = {ToTimespec(accessed), ToTimespec(modified)};
  return IsOpen() && futimens(descriptor_, times) == 0;
}

bool File::MakeExecutable() {
  constexpr mode_t kReadable = S_IRUSR | S_IRGRP | S_IROTH;
  struct stat status;
  if (fstat(descriptor_, &status) != 0) return false;
  return fchmod(descriptor_, status.st_mode | (status.st_mode & kReadable) >> 2) == 0;
}

bool PreparedPath::Prepare(std::u16string_view path) {
  native_[0] = '\0';
  const std::optional<std::string> native = ToNativePath(path);
  if (!native || native->size() >= sizeof native_ || native->empty()) return false;
  native->copy(native_, native->size());
  native_[native->size()] = '\0';
  return true;
}

File PreparedPath::OpenForWriting() const {
  if (native_[0] == '\0') return {};
  constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY;
  constexpr mode_t kAnyone = 0666;
  return File(TEMP_FAILURE_RETRY(open(native_, kFlags, kAnyone)), false);
}

bool IsMissing(std::u16string_view path) {
  const std::optional<std::string> native = ToNativePath(path);
  struct stat status;
  return !native || (lstat(native->c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR));
}

std::optional<FileStatus> GetFileStatus(std::u16string_view path) {
  const std::optional<std::string> native = ToNativePath(path);
  return native ? QueryStatus(AT_FDCWD, native->c_str(), 0) : std::nullopt;
}

std::vector<DirectoryEntry> ListDirectory(std::u16string_view directory,
                                          std::u16string_view pattern) {
  std::vector<DirectoryEntry> entries;
  const std::optional<std::string> native = ToNativePath(directory.empty() ? u"." : directory);
  if (!native) return entries;

  std::error_code error;
  fs::directory_iterator entry(*native, error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    std::u16string name = FromUtf8(entry->path().filename().native());
    if (!MatchesWildcard(name, pattern)) continue;
    std::error_code not_a_link;
    entries.push_back({std::move(name),
                       QueryStatus(AT_FDCWD, entry->path().c_str(), 0).value_or(FileStatus()),
                       entry->is_symlink(not_a_link)});
  }
  std::ranges::sort(entries, {}, &DirectoryEntry::name);
  return entries;
}

bool MakeDirectory(std::u16string_view path) {
  const std::optional<std::string> native = ToNativePath(path);
  return native && (mkdir(native->c_str(), 0777) == 0 || IsDirectory(*native));
}

bool MakeDirectories(std::u16string_view path) {
  const std::optional<std::string> native = ToNativePath(path);
  std::error_code error;
  return native && (fs::create_directories(*native, error) || IsDirectory(*native));
}

bool RemoveFile(std::u16string_view path) {
  const std::optional<std::string> native = ToNativePath(path);
  return native && unlink(native->c_str()) == 0;
}

bool RemoveEmptyDirectory(std::u16string_view path) {
  const std::optional<std::string> native = ToNativePath(path);
  return native && rmdir(native->c_str()) == 0;
}

bool RenameFile(std::u16string_view from, std::u16string_view to) {
  const std::optional<std::string> source = ToNativePath(from);
  std::optional<std::string> target = ToNativePath(to);
  if (!source || !target) return false;

  // When only the case changes, the new name has just been resolved to the file itself.
  if (*source == *target) {
    const size_t name_start = to.find_last_of(u"/\\") + 1;
    target = fs::path(*target).replace_filename(ToUtf8(to.substr(name_start)));
    if (*source == *target) return access(source->c_str(), F_OK) == 0;
  }
  return renameat2(AT_FDCWD, source->c_str(), AT_FDCWD, target->c_str(), RENAME_NOREPLACE) == 0;
}

void RemoveAbandonedDrafts(std::u16string_view folder) {
  const std::optional<std::string> native = ToNativePath(folder);
  const int handle = native ? TEMP_FAILURE_RETRY(open(native->c_str(), kFolderAccess)) : -1;
  if (handle < 0) return;
  RemoveAbandonedDraftsIn(handle, nullptr);
  close(handle);
}

bool ReplaceFile(std::u16string_view from, std::u16string_view to) {
  const std::optional<std::string> source = ToNativePath(from);
  const std::optional<std::string> target = ToNativePath(to);
  return source && target && rename(source->c_str(), target->c_str()) == 0;
}

bool WriteWholeFile(std::u16string_view path, std::span<const uint8_t> bytes) {
  ReplacementFile file = ReplacementFile::Open(path);
  return file.IsOpen() && WriteAll(file.Duplicate().Descriptor(), bytes) && file.Commit();
}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this == &other) return *this;
  Discard();
  file_ = std::move(other.file_);
  old_file_ = std::move(other.old_file_);
  folder_ = std::move(other.folder_);
  draft_ = std::exchange(other.draft_, {});
  target_ = std::exchange(other.target_, {});
  return *this;
}

ReplacementFile ReplacementFile::Open(std::u16string_view path,
                                      const std::optional<FileStatus>& spared, bool readable,
                                      bool drafts_new_name) {
  ReplacementFile replacement;
  const std::optional<std::string> native = ToNativePath(path);
  if (!native) return replacement;
  const int access = readable ? O_RDWR : O_WRONLY;

  // This handle settles which file is replaced, and shows that it may be changed.
  File old_file(TEMP_FAILURE_RETRY(open(native->c_str(), access | kProbeFlags)), true);
  struct stat status;
  const bool exists = old_file.IsOpen() && fstat(old_file.Descriptor(), &status) == 0;
  const bool is_spared = exists && spared && status.st_dev == spared->volume &&
                         status.st_ino == spared->number_on_volume;
  if (is_spared) return replacement;
  if (!exists && drafts_new_name) replacement.BeginNewDraft(*native, access);
  if (!exists || !S_ISREG(status.st_mode)) {
    old_file.Close();
    if (!replacement.IsOpen()) {
      replacement.file_ = File::OpenNative(*native, access | O_CREAT | O_TRUNC);
    }
    return replacement;
  }
  fcntl(old_file.Descriptor(), F_SETFL, 0);  // Clears O_NONBLOCK, should it be written in place.
  replacement.BeginDraft(*native, std::move(old_file), access);
  return replacement;
}

// A file with other names is written in place, so that they all keep showing it, and so is one
// that a draft cannot stand in for. Where the folder cannot be found again, nothing is opened: the
// old file is kept whole rather than emptied before anything better is written.
void ReplacementFile::BeginDraft(const std::string& path, File old_file, int access) {
  const int old_descriptor = old_file.Descriptor();
  struct stat status;
  if (fstat(old_descriptor, &status) != 0) return;
  const auto write_in_place = [&] {
    if (TEMP_FAILURE_RETRY(ftruncate(old_descriptor, 0)) == 0) file_ = std::move(old_file);
  };
  if (status.st_nlink != 1) return write_in_place();
  std::optional<std::pair<int, std::string>> place = OpenFolderOf(path, status);
  if (!place) return;
  File folder(place->first, false);
  bool refused = NameMustStay(folder.Descriptor(), old_descriptor, status);
  std::string draft;
  const int descriptor = refused ? -1
                                 : CreateDraftBeside(folder.Descriptor(), place->second,
                                                     old_descriptor, access, draft, refused);
  if (descriptor < 0) {
    if (refused) write_in_place();
    return;
  }
  file_ = File(descriptor, true);
  old_file_ = std::move(old_file);
  folder_ = std::move(folder);
  draft_ = std::move(draft);
  target_ = std::move(place->second);
}

// A name that nothing has, not even a link that leads nowhere, gets a draft too. Where none can be
// made, the file is opened under its name, as without a draft.
void ReplacementFile::BeginNewDraft(const std::string& path, int access) {
  const fs::path whole(path);
  std::error_code error;
  const fs::path folder_path = fs::canonical(whole.parent_path(), error);
  if (error || !whole.has_filename()) return;
  File folder(TEMP_FAILURE_RETRY(open(folder_path.c_str(), kFolderHandle)), false);
  std::string target = whole.filename().native();
  struct stat named;
  if (!folder.IsOpen() ||
      fstatat(folder.Descriptor(), target.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0) {
    return;
  }
  constexpr int kNoOldFile = -1;
  std::string draft;
  bool refused = false;
  const int descriptor =
      CreateDraftBeside(folder.Descriptor(), target, kNoOldFile, access, draft, refused);
  if (descriptor < 0) return;
  file_ = File(descriptor, true);
  folder_ = std::move(folder);
  draft_ = std::move(draft);
  target_ = std::move(target);
}

// The old file's attributes are taken again, as they may have changed since the draft was made.
bool ReplacementFile::Commit() {
  if (draft_.empty()) return file_.Close();
  const int folder = folder_.Descriptor();
  const bool attributes_kept =
      !old_file_.IsOpen() || CopyAttributes(old_file_.Descriptor(), file_.Descriptor());
  const bool written = attributes_kept && Synced(file_.Descriptor()) && file_.Close();
  if (!written || renameat(folder, draft_.c_str(), folder, target_.c_str()) != 0) {
    Discard();
    return false;
  }
  draft_.clear();
  const bool synced = SyncFolder(folder);
  Discard();
  return synced;
}

void ReplacementFile::Discard() {
  file_.Close();
  if (!draft_.empty()) unlinkat(folder_.Descriptor(), draft_.c_str(), 0);
  draft_.clear();
  target_.clear();
  old_file_.Close();
  folder_.Close();
}

}  // namespace pimora::platform
