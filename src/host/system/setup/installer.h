// Carries out an install list, one file at a time, so that the script can show progress and cancel.
//
// The script's thread walks the list, makes the folders and opens each pair of files; a FileCopier
// moves the bytes. Files are opened where the script's context would open them, so an installer's
// environment has to accept other directories than the save directory. An element that fails
// leaves a message and is passed over.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/archive/archive.h"
#include "host/system/setup/file_copier.h"
#include "host/system/setup/install_paths.h"
#include "host/system/setup/installation.h"
#include "platform/files/files.h"

namespace pimora {

class RTMContext;

// Closes a file that was written. False when something turns out to be lost.
bool CloseWrittenFile(std::unique_ptr<ZAMFileObject> file);

class Installer {
 public:
  using View = std::u16string_view;

  struct StartedCopy {
    std::u16string destination;
    std::u16string source;
  };

  explicit Installer(Installation& installation) : installation_(installation) {}
  ~Installer() { EndInstall(); }

  EFileList& List() { return list_; }

  // Also becomes the total of the progress.
  std::optional<uint64_t> MeasureInstallSize();

  // Fails, and changes nothing, until the previous install has been ended.
  ZAMError BeginInstall(View root);
  // Nothing while a copy runs, at the end of the list, and when an element failed.
  std::optional<StartedCopy> InstallNextFile(RTMContext& context);
  // Only InstallNextFile() leaves directories, so it has to be called once past the last file.
  bool IsFinishedInstall() const;
  ZAMError WaitForCurrentCopy(uint32_t milliseconds, RTMContext& context);
  // Also cancels.
  void EndInstall();

  CopyProgress GetProgress() const { return copier_.GetProgress(); }

 private:
  // A directory element that the walk is inside.
  struct Level {
    enum class Kind { kFolder, kArchive, kArchiveFolder };

    bool IsExhausted() const { return next_child >= element->GetElementCount(); }

    const EDescription* element;
    std::u16string destination;
    Kind kind = Kind::kFolder;
    int next_child = 0;
  };

  bool IsInArchive() const { return levels_.back().kind != Level::Kind::kFolder; }

  bool EnterDirectory(const EDescription& directory, RTMContext& context);
  bool EnterArchive(const EDescription& directory, View path, RTMContext& context);
  bool EnterArchiveFolder(const EDescription& directory, View path, RTMContext& context);
  bool LeaveDirectory();
  TOVAKDirectory ListEntries(const EDescription& directory, RTMContext& context) const;

  std::optional<StartedCopy> StartCopy(const EDescription& file, RTMContext& context);
  SourcePath SplitSource(View path, RTMContext& context) const;
  bool OpenSource(const SourcePath& source, RTMContext& context);
  bool OpenSourceEntry(const SourcePath& source, const EDescription& file);
  bool OpenDestinationEntry(View name);
  bool OpenDestinationFile(View path, const SourcePath& source, RTMContext& context);
  bool ReadsFrom(const EDescription& directory, const platform::FileStatus& status,
                 RTMContext& context) const;
  bool CreateDestination(View path, RTMContext& context,
                         const std::optional<platform::FileStatus>& source);
  void CloseSource();
  // A file that was there stays as it was unless `keep`. False when what was to be kept is lost.
  bool CloseDestination(bool keep = true);
  bool Fail(View subject, View complaint);

  Installation& installation_;
  EFileList list_;
  std::vector<Level> levels_;  // Empty when there is nothing left to walk.

  // An archive reads or writes through the file before it.
  std::unique_ptr<ZAMFileObject> source_file_;
  TOVAKArchive source_archive_;
  std::u16string source_archive_path_;  // Empty while that is closed.
  std::unique_ptr<ZAMFileObject> destination_file_;
  platform::ReplacementFile destination_replacement_;  // What destination_file_ writes to.
  bool destination_complete_ = true;                   // No file of it has failed.
  TOVAKArchive destination_archive_;
  std::string destination_password_;
  TOVAKEncoding destination_encoding_ = TOVAKEncoding::kRaw;

  FileCopier copier_;
};

}  // namespace pimora
