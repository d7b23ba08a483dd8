// Files and directories. Every path is an engine path (see platform/files/path.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pimora::platform {

using FileTime = std::chrono::system_clock::time_point;

// A moment in the user's time zone.
struct CalendarTime {
  int year = 0;
  int month = 0;        // From 1.
  int day_of_week = 0;  // 0 is Sunday.
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

CalendarTime ToCalendarTime(FileTime time);
std::optional<FileTime> ToFileTime(const CalendarTime& time);

struct FileStatus {
  bool is_directory = false;
  bool is_read_only = false;
  bool is_executable = false;
  uint64_t size = 0;
  FileTime created;  // The time of the last change where the file system keeps no other.
  FileTime accessed;
  FileTime modified;
  uint64_t volume = 0;
  uint64_t number_on_volume = 0;

  bool IsSameFile(const FileStatus& other) const {
    return volume == other.volume && number_on_volume == other.number_on_volume;
  }
};

struct FileAccess {
  bool read = false;
  bool write = false;
  bool replace = false;  // Creates the file, or empties the one that is there.
};

enum class StandardStream { kInput, kOutput, kError };

// An open file. A disk file has a position of its own, even among duplicates; pipes, devices and
// the standard streams share theirs with everyone who has them open.
class File {
 public:
  File() = default;
  File(File&& other) noexcept { *this = std::move(other); }
  File& operator=(File&& other) noexcept;
  ~File() { Close(); }

  // These give a closed file on failure. Asking for no access only tests that the file exists.
  static File Open(std::u16string_view path, FileAccess access);
  static File OpenStandard(StandardStream stream);

  // A file without a name that only this user could have opened. It vanishes when closed. It lies
  // where a path beginning with `prefix` would, or else in the system's temporary folder.
  static File CreateTemporary(std::u16string_view prefix = {});

  // Starts at position 0.
  File Duplicate() const;

  bool IsOpen() const { return descriptor_ >= 0; }

  // False when the system reports only now that something written earlier was lost.
  bool Close();

  // A read from a pipe gives what is there; 0 is the end or an error. A short write is an error.
  size_t Read(void* buffer, size_t size);
  // Whether a read would not wait, after waiting up to `milliseconds` for that: for a pipe, a
  // terminal or a socket, until a byte or the end has come; at once for any other file.
  bool WaitReadable(uint32_t milliseconds) const;
  // For a pipe, a terminal or a socket.
  bool ReadsMayWait() const { return reads_may_wait_; }
  size_t Write(const void* buffer, size_t size);

  uint64_t GetLength() const;
  uint64_t GetPosition() const;
  bool SetPosition(uint64_t position);
  bool TruncateAtPosition();

  std::optional<FileStatus> GetStatus() const;
  bool SetTimes(std::optional<FileTime> accessed, std::optional<FileTime> modified);
  // For everyone who may read it.
  bool MakeExecutable();

  // For the rest of the platform layer.
  int Descriptor() const { return descriptor_; }

 private:
  friend class PreparedPath;
  friend class ReplacementFile;

  File(int descriptor, bool has_own_position);
  // `flags` as for the system's open(); a folder is refused.
  static File OpenNative(const std::string& path, int flags);

  int descriptor_ = -1;
  std::optional<uint64_t> own_position_;
  bool reads_may_wait_ = false;  // A pipe's, a terminal's or a socket's.
};

// A path translated ahead of time, so that the file can be opened later without allocating: by a
// thread that may have faulted inside the allocator. It holds what the system takes as a path.
class PreparedPath {
 public:
  // False, and nothing prepared, when the path cannot be translated or is too long.
  bool Prepare(std::u16string_view path);
  // Creates the file, or empties the one that is there, and opens it for writing. Allocates
  // nothing, and writes no draft.
  File OpenForWriting() const;

 private:
  static constexpr size_t kLongestPath = 4096;

  char native_[kLongestPath] = {};
};

// Follows symbolic links.
std::optional<FileStatus> GetFileStatus(std::u16string_view path);

// Whether nothing is there, as opposed to something out of reach or a link that leads nowhere.
bool IsMissing(std::u16string_view path);

struct DirectoryEntry {
  std::u16string name;
  FileStatus status;
  bool is_link = false;
};

// The entries that match a wildcard pattern, sorted by name, without "." and "..".
std::vector<DirectoryEntry> ListDirectory(std::u16string_view directory,
                                          std::u16string_view pattern = u"*");

// True when the directory exists afterwards. Only the second makes missing parents.
bool MakeDirectory(std::u16string_view path);
bool MakeDirectories(std::u16string_view path);

bool RemoveFile(std::u16string_view path);
bool RemoveEmptyDirectory(std::u16string_view path);

// Fails rather than overwrite.
bool RenameFile(std::u16string_view from, std::u16string_view to);

// Puts `from` in the place of `to` in one step.
bool ReplaceFile(std::u16string_view from, std::u16string_view to);

// A file opened to be written from its start, of which a regular file that is there already stays
// whole until Commit(). Until then the new bytes go to a hidden file beside it, made with its
// owner, group, permissions and extended attributes; Commit() copies these again from the old file
// as it is then, and renames the new file into its place; Discard() removes it. A new name, a
// device or a pipe is opened as it is and written directly, and so is a file with other names,
// which would otherwise keep the old contents, one whose folder takes no new names or lets only the
// file's owner replace it, one that is mounted on its own, one whose path leaves no room for the
// hidden name, and one whose owner, group or attributes the new file could not be given. The file
// replaced is the one that the path led to when it was opened, and its folder is held from then
// on. The hidden file is locked while it is open, and a later ReplacementFile of the same file
// removes one whose process was killed or crashed.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(ReplacementFile&& other) noexcept { *this = std::move(other); }
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ~ReplacementFile() { Discard(); }

  // Closed when the file cannot be written, which includes one that may not be changed, and when
  // it is `spared`. A `readable` one can also read back what has been written. With
  // `drafts_new_name`, a name that is free is written through a draft as well, so that it appears
  // only with the whole file; Commit() then gives the draft the name, with its own permissions.
  static ReplacementFile Open(std::u16string_view path,
                              const std::optional<FileStatus>& spared = std::nullopt,
                              bool readable = false, bool drafts_new_name = false);

  bool IsOpen() const { return file_.IsOpen(); }
  // What is written to. A disk file starts at position 0.
  File Duplicate() const { return file_.Duplicate(); }
  // Whether a file that was there stays as it was until Commit(), or a free name stays free.
  bool KeepsOldFile() const { return !draft_.empty(); }

  // False when not all of what was written is on the disk. The old file then stays as it was,
  // unless only the folder could not be synced: the new file is in its place, but a power loss
  // may still undo that.
  bool Commit();
  void Discard();

 private:
  // Of a regular file, opened with `access`.
  void BeginDraft(const std::string& path, File old_file, int access);
  void BeginNewDraft(const std::string& path, int access);

  File file_;
  File old_file_;       // Only while a draft stands in for it, as does each of the following.
  File folder_;         // Holds both names.
  std::string draft_;   // Empty when the file is written directly.
  std::string target_;  // In folder_.
};

// Removes the hidden files in a folder that ReplacementFiles of processes which no longer run left
// there. Opening a ReplacementFile does so for the drafts of its own file.
void RemoveAbandonedDrafts(std::u16string_view folder);

// Writes a whole file through a ReplacementFile, so that a full disk or a failure half-way leaves a
// file that was there as it was.
bool WriteWholeFile(std::u16string_view path, std::span<const uint8_t> bytes);

}  // namespace pimora::platform
