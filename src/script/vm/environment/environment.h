// A script's surroundings: where its files are looked for and saved, how its main window starts
// out, and which plug-ins it has. The object is also the parsed document that these came from.
//
// The main thread configures it before the script starts. After that any thread may open files and
// change the search list, the save directory or the plug-ins; the rest no longer changes.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/io/file_object.h"
#include "base/xml/description.h"
#include "platform/process/dynamic_library.h"

struct RTMPluginTable;

namespace pimora {

class EInternetHttpFile;
class EInternetSession;
class RTMContext;

struct DisplaySettings {
  std::u16string caption;
  std::u16string boot_name;  // Instances that share it exclude each other.
  int32_t width = 640;
  int32_t height = 480;
  int32_t depth = 0;              // 0 keeps the desktop's.
  int32_t frequency = 0;          // Likewise.
  int32_t cooperation_level = 1;  // 0 window, 1 normal, 3 full screen, 7 exclusive.
  bool allows_mode_change = true;

  // Reads `depth`, `frequency` and `change_mode`; the present values are the defaults.
  void ReadMode(const EDescription& element);
};

struct RTMPluginModule {
  std::u16string name;
  std::unique_ptr<platform::DynamicLibrary> library;
  const RTMPluginTable* table = nullptr;  // Null for a module of plain functions.
  std::atomic<bool> initialized = false;
};

class RTMEnvironment : public EDescription {
  ZAM_CLASS(RTMEnvironment, EDescription);

  RTMEnvironment();
  ~RTMEnvironment() override;

  // Starts afresh from the current directory, and then from `document` if there is one.
  ZAMError Initialize(ZAMFileObject* document, RTMContext* context);

  // Forgets the search list, icons, cursors, plug-ins and the window's caption and mode.
  void Reset();

  // Defines CURRENT, SYSTEM, SYSDRV and APPDATA.
  void SetBaseDirectory(View path, RTMContext* context);

  // Fails only for a document without a `script` element; entries that cannot be loaded are
  // skipped.
  ZAMError LoadConfiguration(ZAMFileObject& document);

  // Replaces each "$(NAME)" that is defined.
  std::u16string ExpandPath(View text) const;

  const std::u16string& GetScriptPath() const { return script_path_; }
  DisplaySettings& Display() { return display_; }
  const DisplaySettings& Display() const { return display_; }

  // ---- Icons and cursors. Only their files are known here; the window loads them.

  void AddIcon(View name, View file);
  void AddCursor(View name, View file);
  // The application's icon is the first of these that loads.
  const std::vector<std::u16string>& GetIconFiles() const { return icon_files_; }
  std::optional<std::u16string> FindCursor(View name) const;

  // ---- Plug-ins. They stay loaded, at the same address, until the environment is reset.

  // A new one is initialised at once if a context is given, or the environment knows one.
  ZAMError LoadPlugin(View file, RTMContext* context = nullptr);
  std::vector<RTMPluginModule*> GetPlugins() const;

  // ---- Files.

  void SetSaveDirectory(View path, bool accepts_other_directories);
  std::u16string GetSaveDirectory() const;
  bool AcceptsOtherDirectories() const;
  void SetAcceptsOtherDirectories(bool accepts);

  void AddSearchDirectory(View path);

  // An archive that fails to open stays listed and is tried again whenever a file is looked for.
  ZAMError AddArchive(View path, std::string_view key = {});

  // A URL is downloaded. Otherwise reading tries the search list in order and then the save
  // directory; writing only the latter. Null on failure. The environment must outlive the file.
  std::unique_ptr<ZAMFileObject> OpenFile(View name, ZAMFileOpenFlags mode);

  // Starts an "http://" or "https://" download, into `destination` as well if there is one.
  // `gives_up` may end the wait for the server's answer; see platform::WebRequest. The download
  // then still awaits it (EInternetFile::ResumeOpenURL).
  std::unique_ptr<EInternetHttpFile> OpenURL(View url,
                                             std::unique_ptr<ZAMFileObject> destination = nullptr,
                                             std::function<bool()> gives_up = {});

  // Where a file that the script writes, renames or deletes really lies. Unless other directories
  // are accepted, an absolute name keeps only its last part, and one that climbs out is refused.
  std::optional<std::u16string> ResolveSavePath(View name) const;

  // Makes the directories that lead to a file.
  static void CreateDirectories(View file_path);

 private:
  class ESearchEntry;

  void ApplyElement(const EDescription& element);
  void ApplyDisplay(const EDescription& element);
  void ApplyVariable(const EDescription& element);
  EInternetSession& CreateInternetSession();
  std::vector<ESearchEntry*> GetSearchList() const;
  std::u16string JoinSaveDirectory(View name) const;

  RTMContext* context_ = nullptr;
  std::map<std::u16string, std::u16string, std::less<>> variables_;
  std::u16string script_path_;
  DisplaySettings display_;
  std::vector<std::u16string> icon_files_;
  std::map<std::u16string, std::u16string, std::less<>> cursor_files_;

  mutable std::recursive_mutex mutex_;  // Guards what follows.
  std::u16string save_directory_;
  bool accepts_other_directories_ = false;
  std::vector<std::unique_ptr<ESearchEntry>> search_list_;
  std::vector<std::unique_ptr<RTMPluginModule>> plugins_;
  std::unique_ptr<EInternetSession> internet_session_;
};

}  // namespace pimora
