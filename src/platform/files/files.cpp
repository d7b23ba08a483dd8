#include "platform/files/files.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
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

std::string DraftName(const fs::path& target) {
  static std::atomic<uint32_t> drafts_made = 0;
  const std::string name = target.filename().native();
  return (target.parent_path() / DraftFileName(name, DraftEnding(getpid(), drafts_made++)))
      .native();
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

// Removes a draft that a process which no longer runs left behind, when it crashed or was killed.
// Both tests must agree: the number alone could have been given to a new process, and a lock alone
// is not taken yet in the moment after a draft is made.
void RemoveIfAbandoned(const std::string& draft, pid_t maker) {
  if (maker <= 0 || maker == getpid()) return;
  if (kill(maker, 0) == 0 || errno != ESRCH) return;
  const int descriptor =
      TEMP_FAILURE_RETRY(open(draft.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (descriptor < 0) return;
  struct stat status;
  const bool abandoned = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                         status.st_nlink == 1 && LockDraft(descriptor);
  if (abandoned) unlink(draft.c_str());  // Still locked, so that nobody takes it up meanwhile.
  close(descriptor);
}

// Those of the file `file_name` only, when it is given.
void RemoveAbandonedDraftsIn(const fs::path& folder, const std::string* file_name) {
  std::error_code error;
  fs::directory_iterator entry(folder, error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().native();
    std::string_view ending;
    const std::optional<pid_t> maker = DraftMaker(name, ending);
    if (!maker || (file_name && DraftFileName(*file_name, ending) != name)) continue;
    RemoveIfAbandoned(entry->path().native(), *maker);
  }
}

// A file that nobody else has opened, with the old file's owner, group and permissions. -1 on
// failure, with DraftRefused() true where the old file may still be written in place: the folder
// takes no new names, the hidden name would make the path longer than the system takes, or the new
// file cannot be given the old one's owner, which others may rely on.
int CreateDraft(const std::string& draft, const struct stat* old_file, int access) {
  // Until it has the old file's permissions it is open to nobody else, who could go on reading it.
  constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
  constexpr mode_t kAnyone = 0666;
  const int descriptor = TEMP_FAILURE_RETRY(
      open(draft.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC, old_file ? kOwnerOnly : kAnyone));
  if (descriptor < 0) return -1;
  LockDraft(descriptor);  // Where the file system has no locks, the maker's number still counts.
  const bool kept = !old_file || (fchown(descriptor, old_file->st_uid, old_file->st_gid) == 0 &&
                                  fchmod(descriptor, old_file->st_mode & ALLPERMS) == 0);
  if (kept) return descriptor;
  const int failure = errno;
  close(descriptor);
  unlink(draft.c_str());
  errno = failure;
  return -1;
}

// CreateDraft() under the first hidden name beside `target` that is free, as one that a stopped
// process left behind may carry the same number as this one.
int CreateDraftBeside(const fs::path& target, const struct stat* old_file, int access,
                      std::string& draft) {
  constexpr int kNamesTried = 100;
  const std::string file_name = target.filename().native();
  RemoveAbandonedDraftsIn(target.parent_path(), &file_name);
  for (int tried = 0; tried < kNamesTried; ++tried) {
    draft = DraftName(target);
    const int descriptor = CreateDraft(draft, old_file, access);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
}

// After CreateDraft(): the old file cannot be replaced as it is, though it may still be changed.
bool DraftRefused() { return errno == EACCES || errno == EPERM || errno == ENAMETOOLONG; }

// Whether the name of `target` cannot be given to another file, though the file may be written: in
// a shared folder, marked sticky, only the owner of the file or of the folder may replace it, and a
// file that is mounted on its own stays where it is.
bool NameMustStay(const fs::path& target, const struct stat& file) {
  constexpr unsigned kFolderFields = STATX_MODE | STATX_UID | STATX_MNT_ID;
  struct statx folder;
  struct statx mounted;
  if (statx(AT_FDCWD, target.parent_path().c_str(), 0, kFolderFields, &folder) != 0) return false;
  if (statx(AT_FDCWD, target.c_str(), 0, STATX_MNT_ID, &mounted) != 0) return false;
  const bool both_know_mount = (folder.stx_mask & mounted.stx_mask & STATX_MNT_ID) != 0;
  if (both_know_mount && folder.stx_mnt_id != mounted.stx_mnt_id) return true;
  if ((folder.stx_mode & S_ISVTX) == 0) return false;
  const uid_t user = geteuid();
  constexpr uid_t kSuperuser = 0;
  return user != kSuperuser && file.st_uid != user && folder.stx_uid != user;
}

// Makes a name given in `folder` survive a power loss. A folder that cannot be opened or that the
// file system does not sync is taken as it is, as nothing more can be done for it.
bool SyncFolder(const fs::path& folder) {
  const int descriptor =
      TEMP_FAILURE_RETRY(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
  if (descriptor < 0) return true;
  const bool synced =
      fsync(descriptor) == 0 || errno == EINVAL || errno == ENOTSUP || errno == ENOSYS;
  close(descriptor);
  return synced;
}

// Where a regular file that may be changed really lies; nothing for any other.
std::optional<fs::path> ChangeableFile(const std::string& path) {
  // Renaming needs only the folder, but a file that may not be changed must stay as it is.
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return std::nullopt;
  std::error_code error;
  fs::path target = fs::canonical(path, error);
  if (error) return std::nullopt;
  return target;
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
  if (const std::optional<std::string> native = ToNativePath(folder)) {
    RemoveAbandonedDraftsIn(*native, nullptr);
  }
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
  draft_ = std::exchange(other.draft_, {});
  target_ = std::exchange(other.target_, {});
  return *this;
}

ReplacementFile ReplacementFile::Open(std::u16string_view path,
                                      const std::optional<FileStatus>& spared, bool readable) {
  ReplacementFile replacement;
  const std::optional<std::string> native = ToNativePath(path);
  if (!native) return replacement;
  const int access = readable ? O_RDWR : O_WRONLY;

  struct stat status;
  const bool exists = stat(native->c_str(), &status) == 0;
  const bool is_spared = exists && spared && status.st_dev == spared->volume &&
                         status.st_ino == spared->number_on_volume;
  if (is_spared) return replacement;
  if (!exists || !S_ISREG(status.st_mode)) {
    replacement.file_ = File::OpenNative(*native, access | O_CREAT | O_TRUNC);
    return replacement;
  }

  const std::optional<fs::path> target = ChangeableFile(*native);
  if (!target) return replacement;
  const bool name_kept = NameMustStay(*target, status);
  std::string draft;
  const int descriptor = name_kept ? -1 : CreateDraftBeside(*target, &status, access, draft);
  if (descriptor < 0) {
    if (name_kept || DraftRefused()) {
      replacement.file_ = File::OpenNative(*native, access | O_TRUNC);
    }
    return replacement;
  }
  replacement.file_ = File(descriptor, true);
  replacement.draft_ = std::move(draft);
  replacement.target_ = target->native();
  return replacement;
}

bool ReplacementFile::Commit() {
  if (draft_.empty()) return file_.Close();
  const bool written = fsync(file_.Descriptor()) == 0 && file_.Close();
  if (!written || rename(draft_.c_str(), target_.c_str()) != 0) {
    Discard();
    return false;
  }
  const fs::path folder = fs::path(target_).parent_path();
  draft_.clear();
  Discard();
  return SyncFolder(folder);
}

void ReplacementFile::Discard() {
  file_.Close();
  if (!draft_.empty()) unlink(draft_.c_str());
  draft_.clear();
  target_.clear();
}

}  // namespace pimora::platform
