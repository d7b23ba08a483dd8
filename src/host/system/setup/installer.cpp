/*
 * Walks the install list depth first, keeping the directories it is inside as a stack of levels,
 * and hands one opened pair of files at a time to the copier. BeginInstall() puts the setup
 * element on the stack, InstallNextFile() advances until a copy starts, and EndInstall() stops the
 * copier before it closes both sides. A destination is written through a replacement file, which
 * CloseDestination() commits or discards. destination_complete_ carries the failure of one file in
 * an archive to that decision. A source archive stays open between files, so that neighbouring
 * entries of it share one opening.
 */
#include "host/system/setup/installer.h"

#include <algorithm>

#include "base/io/raw_file.h"
#include "platform/files/path.h"
#include "platform/text/cp932.h"
#include "script/vm/context.h"
#include "script/vm/environment/environment.h"

namespace pimora {
namespace {

using View = std::u16string_view;
using platform::FileStatus;

constexpr View kCannotOpen = u" を開けませんでした。";
constexpr View kCannotStartArchive = u" アーカイブを開始できませんでした。";
constexpr View kCannotStartEntry = u" のアーカイブ化を開始できませんでした。";

std::string PasswordOf(const EDescription& element) {
  return platform::EncodeCp932(element.GetAttrString(EFileList::kPasswordAttribute));
}

// Empty, which no entry is called, for a name that an archive's code page cannot hold.
std::string ToEntryName(View name) {
  // A character that the code page lacks shows up as an additional question mark: "a?b" has one
  // before and one after and passes, while one lost character gives 1 against 0 and so the empty
  // name. No second byte of a CP932 pair is a question mark, so counting bytes is exact.
  const std::string narrow = platform::EncodeCp932(name);
  return std::ranges::count(narrow, '?') == std::ranges::count(name, u'?') ? narrow : "";
}

// Nothing unless it is a disk file.
std::optional<FileStatus> StatusOf(ZAMFileObject* file) {
  auto* disk_file = CastTo<ERawFile>(file);
  return disk_file ? disk_file->GetHandle().GetStatus() : std::nullopt;
}

bool IsSameFile(ZAMFileObject* file, const FileStatus& other) {
  const std::optional<FileStatus> status = StatusOf(file);
  return status && status->IsSameFile(other);
}

// The file that the context would really create; empty when it refuses.
std::u16string PathForWriting(View path, const RTMContext& context) {
  const RTMEnvironment* environment = context.GetEnvironment();
  return environment ? environment->ResolveSavePath(path).value_or(u"") : std::u16string(path);
}

}  // namespace

// Only a disk file is asked whether its closing worked; other kinds count as written. The file is
// taken by value, so it is gone afterwards whatever the answer.
bool CloseWrittenFile(std::unique_ptr<ZAMFileObject> file) {
  auto* disk_file = CastTo<ERawFile>(file.get());
  return !disk_file || disk_file->Close();
}

// ---- The walk.

std::optional<uint64_t> Installer::MeasureInstallSize() {
  const std::optional<uint64_t> size = list_.MeasureSize();
  if (size) copier_.SetTotalSize(*size);
  return size;
}

// The copier starts first, because its refusal has to leave the root and the walk as they are.
ZAMError Installer::BeginInstall(View root) {
  RETURN_IF_ERROR(copier_.Start());
  installation_.SetRoot(root);
  if (const EDescription* setup = list_.GetSetup()) levels_ = {{setup, installation_.Root()}};
  // A total that the script has measured already is kept. A list that cannot be measured does not
  // stop the install.
  if (GetProgress().total_size == 0) MeasureInstallSize();
  return zamErrSuccess;
}

// One call passes through as many directories as it takes to reach a file. It does nothing while
// the copier is busy, since the running job still uses the files and archives held here.
std::optional<Installer::StartedCopy> Installer::InstallNextFile(RTMContext& context) {
  if (copier_.IsBusy()) return std::nullopt;
  while (!levels_.empty()) {
    // Fetched anew in each round, because entering or leaving a directory changes the vector that
    // this refers into.
    Level& level = levels_.back();
    if (level.IsExhausted()) {
      if (!LeaveDirectory()) break;
      continue;
    }
    // The index moves on before the child is tried, so an element that fails is passed over by the
    // next call and not tried again.
    const EDescription& child = *level.element->GetElementAt(level.next_child++);
    if (EFileList::IsFile(child)) {
      std::optional<StartedCopy> copy = StartCopy(child, context);
      // An archive that lacks a file must not take the place of one that holds it.
      if (!copy && IsInArchive()) destination_complete_ = false;
      return copy;
    }
    if (EFileList::IsDirectory(child) && !EnterDirectory(child, context)) break;
  }
  return std::nullopt;
}

// The setup level needs no closing, so it may still be on the stack. A deeper one may not: after
// the last file of an archive directly below it there are 2 levels, and the answer stays false
// until another call has closed the archive.
bool Installer::IsFinishedInstall() const {
  if (levels_.empty()) return true;
  return !copier_.IsBusy() && levels_.size() == 1 && levels_.back().IsExhausted();
}

ZAMError Installer::WaitForCurrentCopy(uint32_t milliseconds, RTMContext& context) {
  if (!copier_.IsStarted()) return zamErrGeneral;
  return context.WaitForObject(&copier_.FinishedEvent(), milliseconds, kWaitInterruptible);
}

// The copier has to stop first, since its job works on the files that are closed below.
void Installer::EndInstall() {
  copier_.Stop();
  // Ended before the walk left it, an archive lacks the files that were still to come.
  const auto archive = std::ranges::find_if(
      levels_, [](const Level& level) { return level.kind != Level::Kind::kFolder; });
  // From the archive downwards, each level must have handed out its last child. An archive of 3
  // files that is cancelled with next_child at 2 is incomplete; without an archive the range is
  // empty.
  if (std::any_of(archive, levels_.end(),
                  [](const Level& level) { return !level.IsExhausted(); })) {
    destination_complete_ = false;
  }
  if (!CloseDestination()) copier_.ReportWriteFailure();
  CloseSource();
  levels_.clear();
}

// Returns false so that callers can give up and leave their message in one expression.
bool Installer::Fail(View subject, View complaint) {
  copier_.SetMessage(std::u16string(subject).append(complaint));
  return false;
}

// ---- Directories.

bool Installer::EnterDirectory(const EDescription& directory, RTMContext& context) {
  const EWideString relative = EFileList::PathOf(directory);
  const std::u16string path = ResolvePath(levels_.back().destination, relative);
  // Asked before IsInArchive(), so that an archive inside another one reaches EnterArchive() and
  // is refused there.
  if (EFileList::IsArchive(directory)) return EnterArchive(directory, path, context);
  if (IsInArchive()) return EnterArchiveFolder(directory, path, context);

  // The folder is made, and logged, where the files that go into it will be written.
  const std::u16string real_path = PathForWriting(path, context);
  // An element without a path of its own adds no folder, so only folders that had to be made are
  // logged for it.
  if (!real_path.empty() && relative.IsEmpty()) {
    installation_.CreateDirectoryPath(real_path);
  } else if (!real_path.empty()) {
    installation_.AddDirectory(real_path);
  }
  // The level keeps the path as the script sees it, since PathForWriting() is applied again to
  // each file. A folder that the context refuses is entered all the same.
  levels_.push_back({&directory, WithFinalSeparator(path)});
  return true;
}

bool Installer::EnterArchive(const EDescription& directory, View path, RTMContext& context) {
  if (IsInArchive()) return Fail(path, kCannotStartArchive);

  const std::u16string real_path = PathForWriting(path, context);
  const std::optional<FileStatus> existing = platform::GetFileStatus(real_path);
  // The sources are opened one by one during the walk, so the whole subtree is searched here,
  // before anything is created. CreateDestination() therefore gets no source to compare with.
  if (existing && ReadsFrom(directory, *existing, context)) return Fail(path, kCannotOpen);
  installation_.CreateDirectoryPath(DirectoryPart(real_path));
  if (!CreateDestination(path, context, std::nullopt)) return false;

  destination_password_ = PasswordOf(directory);
  // Has to be set before ListEntries(), which gives this encoding to each file it lists.
  destination_encoding_ =
      static_cast<TOVAKEncoding>(directory.GetAttrInteger(EFileList::kEncodingAttribute));
  const TOVAKDirectory entries = ListEntries(directory, context);
  if (destination_archive_.Open(*destination_file_, &entries).Failed()) {
    // Without `keep`, so that an archive that was there before survives the failed start.
    CloseDestination(false);
    return Fail(path, kCannotStartArchive);
  }

  std::u16string destination(path);
  if (!destination.ends_with(u'#')) destination += u'#';
  levels_.push_back({&directory, std::move(destination), Level::Kind::kArchive});
  return true;
}

// The archive has a current directory of its own. DescendDirectory() moves it along with the
// stack, and LeaveDirectory() moves it back up.
bool Installer::EnterArchiveFolder(const EDescription& directory, View path, RTMContext& context) {
  const View name = NamePart(path);
  const TOVAKDirectory entries = ListEntries(directory, context);
  if (destination_archive_.DescendDirectory(ToEntryName(name), &entries).Failed()) {
    destination_complete_ = false;
    return Fail(std::u16string(u" アーカイブにディレクトリ ").append(name),
                u" を作成できませんでした。");
  }
  levels_.push_back({&directory, std::u16string(path), Level::Kind::kArchiveFolder});
  return true;
}

// The level is popped before anything is closed, so after a failure the walk goes on in the
// parent. For a plain folder there is normally no open destination, and CloseDestination() just
// succeeds.
bool Installer::LeaveDirectory() {
  const Level::Kind kind = levels_.back().kind;
  levels_.pop_back();
  const bool written = kind == Level::Kind::kArchiveFolder
                           ? destination_archive_.AscendDirectory().Succeeded()
                           : CloseDestination();
  if (!written) copier_.ReportWriteFailure();
  return written;
}

// Lists one level only; a folder's own entries follow when it is entered. Left out are inner
// archives, which EnterArchive() refuses, and names that the code page cannot hold.
TOVAKDirectory Installer::ListEntries(const EDescription& directory, RTMContext& context) const {
  TOVAKDirectory entries;
  const auto add = [&](View name, uint32_t attributes, TOVAKEncoding encoding) {
    const std::string entry_name = ToEntryName(name);
    if (!entry_name.empty()) entries.AddFileEntry(entry_name, attributes, encoding);
  };
  for (const EDescription* child : directory.GetElements()) {
    const EWideString path = EFileList::PathOf(*child);
    if (EFileList::IsFile(*child)) {
      add(SplitSource(path, context).Name(), 0, destination_encoding_);
    } else if (EFileList::IsDirectory(*child) && !EFileList::IsArchive(*child)) {
      add(NamePart(path), kArchiveDirectoryAttribute, TOVAKEncoding::kRaw);
    }
  }
  return entries;
}

// ---- Files.

std::optional<Installer::StartedCopy> Installer::StartCopy(const EDescription& file,
                                                           RTMContext& context) {
  StartedCopy copy{.source = std::u16string(EFileList::PathOf(file))};
  const SourcePath source = SplitSource(copy.source, context);
  // The source is opened before the destination, so that an unreadable one creates and logs
  // nothing.
  if (!OpenSource(source, context)) return std::nullopt;
  if (source.in_archive && !OpenSourceEntry(source, file)) return std::nullopt;

  FileCopier::Job job{
      .source = source.in_archive ? &source_archive_ : source_file_.get(),
      .finish_source = [this] { return source_archive_.CloseFile().Succeeded(); },
  };
  if (IsInArchive()) {
    if (!OpenDestinationEntry(source.Name())) return std::nullopt;
    copy.destination = (levels_.back().destination + u'#').append(source.Name());
    job.destination = &destination_archive_;
    // Only the entry is closed here, and one incomplete file marks the whole archive for good. A
    // plain file, below, is closed and kept or discarded at once.
    job.finish_destination = [this](bool complete) {
      destination_complete_ = destination_complete_ && complete;
      return destination_archive_.CloseFile().Succeeded();
    };
  } else {
    copy.destination = WithFinalSeparator(levels_.back().destination).append(source.Name());
    if (!OpenDestinationFile(copy.destination, source, context)) return std::nullopt;
    job.destination = destination_file_.get();
    job.finish_destination = [this](bool complete) { return CloseDestination(complete); };
  }
  copier_.Copy(std::move(job));
  return copy;
}

// The archive that is open already is recognised by its path, which saves opening it again for
// each entry. Other candidates are tried by opening them through the context.
SourcePath Installer::SplitSource(View path, RTMContext& context) const {
  return SourcePath::Split(path, [&](View candidate) {
    if (candidate.empty()) return false;
    return EqualsNoCase(candidate, source_archive_path_) ||
           context.OpenFile(candidate, kOpenForReading) != nullptr;
  });
}

bool Installer::OpenSource(const SourcePath& source, RTMContext& context) {
  if (source.in_archive && EqualsNoCase(source.file, source_archive_path_)) return true;
  CloseSource();
  source_file_ = context.OpenFile(source.file, kOpenForReading);
  if (!source_file_ || (source.in_archive && source_archive_.Open(*source_file_).Failed())) {
    CloseSource();
    return Fail(source.file, kCannotOpen);
  }
  // Set only once the archive is open, because SplitSource() and the shortcut above take a
  // matching path as proof of that.
  if (source.in_archive) source_archive_path_ = source.file;
  return true;
}

bool Installer::OpenSourceEntry(const SourcePath& source, const EDescription& file) {
  // The name is tested too, because StartCopy() builds the destination's file name from it.
  const bool opened = IsSafeEntryName(source.Name()) &&
                      source_archive_
                          .OpenFileByPath(platform::EncodeCp932(source.entry), PasswordOf(file),
                                          TOVAKArchive::Access::kStreamed)
                          .Succeeded();
  return opened || Fail(EFileList::PathOf(file), kCannotOpen);
}

bool Installer::OpenDestinationEntry(View name) {
  // This password belongs to the archive being written and serves all its entries; the one in
  // OpenSourceEntry() belongs to the file being read.
  const ZAMError error = destination_archive_.OpenFile(ToEntryName(name), destination_password_,
                                                       TOVAKArchive::Access::kStreamed);
  return error.Succeeded() || Fail(name, kCannotStartEntry);
}

bool Installer::OpenDestinationFile(View path, const SourcePath& source, RTMContext& context) {
  const std::optional<FileStatus> source_status = StatusOf(source_file_.get());
  if (!CreateDestination(path, context, source_status)) return false;
  // For an entry, the status is that of the archive around it and tells nothing about the entry
  // itself.
  if (!source.in_archive && source_status && source_status->is_executable) {
    CastTo<ERawFile>(destination_file_.get())->GetHandle().MakeExecutable();
  }
  return true;
}

// Compares the files themselves and not their paths, so another spelling is recognised too. For an
// entry, the archive that holds it is compared.
bool Installer::ReadsFrom(const EDescription& directory, const FileStatus& status,
                          RTMContext& context) const {
  return std::ranges::any_of(directory.GetElements(), [&](const EDescription* child) {
    if (!EFileList::IsFile(*child)) return ReadsFrom(*child, status, context);
    const EWideString path = EFileList::PathOf(*child);
    const auto file = context.OpenFile(SplitSource(path, context).file, kOpenForReading);
    return IsSameFile(file.get(), status);
  });
}

// A file that is there stays whole until CloseDestination() keeps the new one, but nothing would
// stop the one being read from being replaced.
bool Installer::CreateDestination(View path, RTMContext& context,
                                  const std::optional<FileStatus>& source) {
  const std::u16string real_path = PathForWriting(path, context);
  if (real_path.empty()) return Fail(path, kCannotOpen);
  if (context.GetEnvironment()) RTMEnvironment::CreateDirectories(real_path);

  destination_replacement_ = platform::ReplacementFile::Open(real_path, source);
  auto disk_file = std::make_unique<ERawFile>();
  // The file writes through a handle of its own, so it can be closed while the replacement still
  // waits for Commit() or Discard().
  if (disk_file->OpenHandle(destination_replacement_.Duplicate(), kOpenForWriting).Failed()) {
    destination_replacement_.Discard();
    return Fail(path, kCannotOpen);
  }
  destination_file_ = std::move(disk_file);
  destination_complete_ = true;
  // Logged before the first byte is written, so a file from a cancelled install can be removed as
  // well.
  installation_.AddInstallFileLog(platform::GetFullPath(real_path));
  return true;
}

void Installer::CloseSource() {
  // The archive goes first, since it reads through the file.
  source_archive_.Close().Ignore();
  source_archive_path_.clear();
  source_file_.reset();
}

// With `keep`, a new archive that lacks a file is still committed when nothing was there before,
// but is discarded in favour of an old one; that counts as success, as nothing written was lost. A
// failed write is discarded and answers false. Without `keep` the answer is true.
bool Installer::CloseDestination(bool keep) {
  if (!destination_file_) return true;
  const bool archive_complete = destination_archive_.Close().Succeeded();
  // The file is closed on the left of the `&&`, so that this happens even when closing the archive
  // has failed.
  const bool written = CloseWrittenFile(std::move(destination_file_)) && archive_complete;
  const bool replacing = destination_replacement_.KeepsOldFile();
  if (keep && written && (destination_complete_ || !replacing)) {
    return destination_replacement_.Commit();
  }
  destination_replacement_.Discard();
  return !keep || written;
}

}  // namespace pimora
