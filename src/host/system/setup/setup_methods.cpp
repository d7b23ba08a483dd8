// Setup as scripts see it. Most methods answer 0, or 1 for a failure that the script may survive.

#include <vector>

#include "base/diagnostics/trace.h"
#include "base/io/memory_file.h"
#include "engine/window/game_window.h"
#include "host/graphics/window/window.h"
#include "host/system/files/file.h"
#include "host/system/setup/digests.h"
#include "host/system/setup/install_paths.h"
#include "host/system/setup/setup.h"
#include "host/system/setup/uninstall_entry.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/dialogs/folder_browser.h"
#include "platform/dialogs.h"
#include "platform/files/folders.h"
#include "platform/files/volume.h"
#include "platform/process/launcher.h"
#include "platform/text/cp932.h"
#include "script/object/messages.h"
#include "script/object/method_table.h"
#include "script/object/types/structure.h"
#include "script/vm/context.h"
#include "script/vm/environment/environment.h"

namespace pimora {
namespace {

using View = std::u16string_view;
using Text = std::u16string;
using platform::StandardFolder;

// These are returned as they are, as errors of the call itself, and not through ReturnResult(),
// which turns a failure into an answer.
constexpr ZAMError kNeedsString = u"引数に String オブジェクトが指定されていません";
constexpr ZAMError kNeedsIntegerType = u"引数に Integer 型オブジェクトが指定されていません";
constexpr ZAMError kNeedsUninstallInfo = u"引数に UninstallInfo オブジェクトが指定されていません";

// A missing target is passed over, which lets callers hand on optional arguments unchecked.
void Store(RTMInteger* target, uint64_t value) {
  if (target) target->SetValue(static_cast<int64_t>(value));
}

// ---- Dialogs. They block the calling thread only, and meanwhile their owner takes no input.

enum DialogFlag : int32_t {
  // The low bits say what is chosen, and the bits from 0x100 up say which choice is fixed. 0x101
  // is a desktop shortcut that is chosen and fixed.
  kDesktopShortcut = 0x001,
  kMenuEntry = 0x002,
  kDesktopShortcutFixed = 0x100,
  kMenuEntryFixed = 0x200,
};

// The id of a script Window's display; 0 for one without a display, and for any other value.
int32_t OwnerAt(const MethodCall& call, size_t index) {
  const auto* window = call.Object<RTMWindow>(index, RTMWindow::kTypeName);
  const std::shared_ptr<EGameWindow> display = window ? window->GetGameWindow() : nullptr;
  return display ? display->GetHandle() : 0;
}

// `destination` and `flags` bring in the first choices and take back the user's. Arguments are
// counted with the Setup itself as 0, so the destination is 1, the flags are 2 and the owner is 4.
ZAMError CreateInstallationDialog(RTMSetup& setup, MethodCall& call, RTMString* destination,
                                  int32_t flags, Text title) {
  if (!destination) {
    return u"CreateInstallationDialog : 1つ目の引数が String オブジェクトではありません。";
  }
  const std::optional<platform::InstallChoices> choices = setup.CreateInstallationDialog({
      .title = std::move(title),
      .choices = {Text(destination->View()), (flags & kDesktopShortcut) != 0,
                  (flags & kMenuEntry) != 0},
      .desktop_shortcut_fixed = (flags & kDesktopShortcutFixed) != 0,
      .menu_entry_fixed = (flags & kMenuEntryFixed) != 0,
      .owner_window = OwnerAt(call, 4),
  });
  // Nothing has been written back at this point, so the script's variables keep their values when
  // the dialog is cancelled or cannot be shown.
  if (!choices) return call.ReturnResult(zamErrGeneral);

  // Only the two choice bits are replaced. If 0x103 goes in and the user drops the menu entry,
  // 0x101 comes out.
  flags &= ~(kDesktopShortcut | kMenuEntry);
  if (choices->desktop_shortcut) flags |= kDesktopShortcut;
  if (choices->menu_entry) flags |= kMenuEntry;
  // Looked up again, since other threads have run meanwhile.
  if (auto* text = call.Object<RTMString>(1, RTMString::kTypeName)) {
    text->SetText(choices->destination);
  }
  if (auto* integer = call.Object<RTMInteger>(2)) integer->SetValue(flags);
  return call.Return();
}

ZAMError CloseInstallationDialog(RTMSetup& setup, MethodCall& call) {
  setup.CloseInstallationDialog();
  return call.Return();
}

// Without a dialog the answer is 0 as well, so it does not tell whether one is open.
ZAMError IsInstallationDialogCanceled(RTMSetup& setup, MethodCall& call) {
  return call.Return(setup.GetDialog() && setup.GetDialog()->IsCancelled() ? 1 : 0);
}

ZAMError SetInstallationDialogFileText(RTMSetup& setup, MethodCall& call, View text) {
  // Without a dialog this does nothing and still succeeds, so a script can report its progress the
  // same way whether or not it shows one. SetInstallationDialogProgress() does likewise.
  if (setup.GetDialog()) setup.GetDialog()->SetFileText(text);
  return call.Return();
}

ZAMError SetInstallationDialogProgress(RTMSetup& setup, MethodCall& call, int32_t file,
                                       int32_t overall) {
  if (setup.GetDialog()) setup.GetDialog()->SetProgress(file, overall);
  return call.Return();
}

// The type's lowest three hexadecimal digits are the default button, the icon and the buttons.
ZAMError InstallationMessageBox(RTMSetup& setup, MethodCall& call, Text text, Text caption,
                                uint32_t type) {
  constexpr int kNotShown = 0;
  int32_t owner = OwnerAt(call, 4);
  const platform::InstallDialog* dialog = setup.GetDialog();
  // The install dialog takes over as owner when the script names none, or names the window that
  // the dialog itself belongs to, since that window takes no input while the dialog is open. Any
  // other window is kept.
  if (dialog && (owner == 0 || owner == dialog->OwnerWindow())) owner = dialog->WindowId();

  // A type of 0x124 gives buttons 4, icon 2 and default button 1.
  const std::optional<platform::MessageBoxAnswer> answer = platform::TryShowMessageBox({
      .text = text,
      .caption = caption,
      .buttons = static_cast<platform::MessageBoxButtons>(type & 0xF),
      .icon = static_cast<platform::MessageBoxIcon>(type >> 4 & 0xF),
      .default_button = static_cast<int>(type >> 8 & 0xF),
      .owner_window = static_cast<uint32_t>(owner),
  });
  return call.Return(answer ? static_cast<int>(*answer) : kNotShown);
}

// The owner can come as a number in argument 4 or as a Window in argument 3. The number is
// preferred, and the Window is used when the number names no window.
ZAMError BrowseForFolder(RTMSetup&, MethodCall& call, RTMString* path, Text title) {
  if (!path) return u"引数に String 型オブジェクトが指定されていません。";
  int64_t handle = 0;
  RETURN_IF_ERROR(call.Read(4, handle));
  auto owner = static_cast<int32_t>(handle);
  // The comparison with `handle` catches numbers that do not fit: 0x100000001 would be cut to 1
  // and could hit a window that nobody meant.
  if (owner == 0 || owner != handle || !platform::FindWindowFrame(owner)) owner = OwnerAt(call, 3);

  const std::optional<Text> folder = platform::BrowseForFolder(Text(path->View()), title, owner);
  if (!folder) return call.ReturnResult(zamErrAborted);
  // Looked up again for the same reason as in CreateInstallationDialog(): other threads may have
  // run while the dialog was open.
  if (auto* text = call.Object<RTMString>(1, RTMString::kTypeName)) text->SetText(*folder);
  return call.Return();
}

// ---- Digests and the machine.

// Of a text's CP932 bytes, or of the rest of a File.
template <class Digest>
ZAMError MakeDigest(RTMSetup&, MethodCall& call) {
  constexpr size_t kBlockSize = 65536;
  Digest digest;
  View text;
  // Text is tried first. The error is kept, because it becomes the answer when the argument is not
  // a File with something open either.
  const ZAMError not_text = call.Read(1, text);
  if (not_text.Succeeded()) {
    const std::string bytes = platform::EncodeCp932(text);
    digest.Add({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    return call.Return(digest.Finish());
  }

  auto* file = call.Object<RTMFile>(1, RTMFile::kTypeName);
  ZAMFileObject* input = file ? file->GetCurrentFile() : nullptr;
  if (!input) return not_text;
  std::vector<uint8_t> block(kBlockSize);
  // Reads from where the File stands and leaves it at the end. 100000 bytes are added as blocks of
  // 65536 and 34464, which keeps memory use independent of the file's size.
  while (const size_t count = input->Read(block.data(), block.size())) {
    digest.Add({block.data(), count});
  }
  return call.Return(digest.Finish());
}

// This system has none.
ZAMError GetWindowsProductID(RTMSetup&, MethodCall& call) { return call.Return(View()); }

// The folder is a template argument, so that each script method gets a function of its own with
// the signature that the table expects.
template <StandardFolder kFolder>
ZAMError GetFolder(RTMSetup&, MethodCall& call) {
  return call.Return(platform::StandardFolderPath(kFolder));
}

ZAMError GetCurrentModulePath(RTMSetup&, MethodCall& call) {
  return call.Return(platform::ExecutablePath());
}

ZAMError GetDiskVolumeName(RTMSetup&, MethodCall& call, View root, RTMString* name) {
  if (!name) return u"引数に String 型オブジェクトが指定されていません";
  const std::optional<platform::Volume> volume = platform::FindVolume(root);
  // A volume that is not found leaves the script's String as it was; GetDiskSerialNumber() treats
  // its Integer the same way.
  if (volume) name->SetText(volume->label);
  return call.ReturnResult(SuccessIf(volume.has_value()));
}

ZAMError GetDiskSerialNumber(RTMSetup&, MethodCall& call, View root, RTMInteger* serial) {
  if (!serial) return kNeedsIntegerType;
  const std::optional<platform::Volume> volume = platform::FindVolume(root);
  if (volume) Store(serial, volume->serial_number);
  return call.ReturnResult(SuccessIf(volume.has_value()));
}

ZAMError GetDiskFreeSpace(RTMSetup&, MethodCall& call, View root, RTMInteger* available,
                          RTMInteger* total, RTMInteger* free) {
  // All three targets are checked before the volume is looked up, so the script gets either all
  // the numbers or none.
  if (!available || !total || !free) return kNeedsIntegerType;
  const std::optional<platform::Volume> volume = platform::FindVolume(root);
  if (!volume) return call.ReturnResult(zamErrGeneral);
  Store(available, volume->available_bytes);
  Store(total, volume->total_bytes);
  Store(free, volume->free_bytes);
  return call.Return();
}

// The answer is whether the name is taken, so a true one is no failure here.
ZAMError BootCheck(RTMSetup& setup, MethodCall& call, View name, bool keep) {
  return call.Return(setup.BootCheck(name, keep));
}

ZAMError ReleaseBootCheck(RTMSetup& setup, MethodCall& call) {
  setup.ReleaseBootCheck();
  return call.Return();
}

// ---- Other programs.

// The desktop has one way to open a thing, which stands for all of these. It cannot print.
bool MeansOpening(View operation) {
  // The empty operation stands for an argument that was left out or given as empty text. Case does
  // not matter, so "Open" matches too, while "print" is refused.
  for (const View known : {u"", u"open", u"explore", u"edit", u"runas"}) {
    if (EqualsNoCase(operation, known)) return true;
  }
  return false;
}

ZAMError ShellExecute(RTMSetup&, MethodCall& call, View operation, View file, View parameters) {
  // An unknown operation stops before Launch(), so nothing is started for it. Launch() is not told
  // which of the known ones was asked for.
  return call.ReturnResult(
      SuccessIf(MeansOpening(operation) && platform::Launch(file, parameters)));
}

// There is one process object for each Setup, and GetExecuteExitCode() asks that one, so a script
// that needs an exit code should fetch it before it starts the next program.
ZAMError ExecuteProcess(RTMSetup& setup, MethodCall& call, View application, View command_line,
                        uint32_t flags, View environment, View directory) {
  return call.ReturnResult(
      setup.GetProcess().Create(application, command_line, flags, environment, directory));
}

// A wait for the child gives way to a pause, and is made again after it for what is left of its
// time, so that a save on another thread does not wait as long as the child runs.
ZAMError GetExecuteExitCode(RTMSetup& setup, MethodCall& call, std::optional<uint32_t> timeout) {
  ZAMProcess& process = setup.GetProcess();
  const ZAMSyncObject::Handle ended = process.handle();  // The child may be closed meanwhile.
  if (!ended) return call.ReturnResult(zamErrGeneral);
  RTMContext& context = MachineOf(call.Context());
  // Without a timeout the wait is endless as far as the script can tell, but RepeatableWaitLimit()
  // may split it into several calls.
  const ZAMError waited = context.WaitForObject(
      ended.get(), context.RepeatableWaitLimit(timeout.value_or(kInfinite)), kWaitInterruptible);
  // Comes before the result is judged, because after a pause the call is made again and this
  // answer is not the final one.
  context.RepeatCallIfPaused(waited);
  // An aborted wait is reported to the script as a timeout; other errors pass through unchanged.
  if (waited.Failed()) return call.ReturnResult(waited == zamErrAborted ? zamErrTimeout : waited);
  uint32_t exit_code = 0;
  // The child has ended by now, so a timeout of 0 is enough to collect its exit code.
  const ZAMError result = process.WaitForExit(0, &exit_code);
  // The Integer is looked up only after the wait, since other threads may have run meanwhile. It
  // is optional, and Store() passes over a missing one.
  if (result.Succeeded()) Store(call.Object<RTMInteger>(2, RTMInteger::kTypeName), exit_code);
  return call.ReturnResult(result);
}

// ---- The install list.

enum ArchiveFlag : uint32_t { kCompress = 1, kEncipher = 2 };

EFileList& ListOf(RTMSetup& setup) { return setup.GetInstaller().List(); }

ZAMError MeasureInstallSize(RTMSetup& setup, MethodCall& call, RTMInteger* total) {
  if (!total) return u"引数に Integer オブジェクトが指定されていません。";
  const std::optional<uint64_t> size = setup.GetInstaller().MeasureInstallSize();
  // A list that cannot be measured stores 0 along with the failure, so the script does not go on
  // with an old number.
  Store(total, size.value_or(0));
  return call.ReturnResult(SuccessIf(size.has_value()));
}

// Like the other methods that add to the list, this only describes what is to be installed.
// Nothing is written until InstallNextFile() reaches the element.
ZAMError AddInstallDirectory(RTMSetup& setup, MethodCall& call, View directory) {
  ListOf(setup).AddDirectory(directory);
  return call.Return();
}

ZAMError AddInstallArchiveDirectory(RTMSetup& setup, MethodCall& call, View directory,
                                    std::optional<View> password, uint32_t flags) {
  using enum TOVAKEncoding;
  // Indexed by the flags themselves, so the order has to follow ArchiveFlag: 0 is raw, 1
  // compressed, 2 enciphered and 3 both. Other bits are masked off, so 6 counts as 2.
  constexpr TOVAKEncoding kByFlags[] = {kRaw, kCompressed, kEnciphered, kCompressedAndEnciphered};
  ListOf(setup).AddArchiveDirectory(directory, password, kByFlags[flags & (kCompress | kEncipher)]);
  return call.Return();
}

ZAMError AddInstallFile(RTMSetup& setup, MethodCall& call, View directory, View source) {
  ListOf(setup).AddFile(directory, source);
  return call.Return();
}

ZAMError AddInstallArchiveTree(RTMSetup& setup, MethodCall& call, View directory, Text archive,
                               std::optional<View> password) {
  // The list is given no context to open the archive through, so the script's path has to be
  // expanded beforehand.
  if (const RTMEnvironment* environment = MachineOf(call.Context()).GetEnvironment()) {
    archive = environment->ExpandPath(archive);
  }
  return call.ReturnResult(ListOf(setup).AddArchiveTree(directory, archive, password));
}

ZAMError AddInstallDirectoryTree(RTMSetup& setup, MethodCall& call, View directory, View source) {
  return call.ReturnResult(ListOf(setup).AddDirectoryTree(directory, source));
}

// ---- Copying.

ZAMError GetLastErrorMsg(RTMSetup& setup, MethodCall& call, RTMString* message) {
  if (!message) return kNeedsString;
  // Taken once, so that the message and the status come from the same moment even if a copy is
  // running.
  const CopyProgress progress = setup.GetInstaller().GetProgress();
  message->SetText(progress.message);
  return call.ReturnResult(progress.status);
}

// A script calls this first, then InstallNextFile() and WaitForCurrentCopy() in turn until
// IsFinishedInstall() is true, and then EndInstall(). A second BeginInstall() fails until that
// last call was made.
ZAMError BeginInstall(RTMSetup& setup, MethodCall& call, View root) {
  return call.ReturnResult(setup.GetInstaller().BeginInstall(root));
}

ZAMError IsFinishedInstall(RTMSetup& setup, MethodCall& call) {
  return call.Return(setup.GetInstaller().IsFinishedInstall());
}

ZAMError InstallNextFile(RTMSetup& setup, MethodCall& call, RTMString* destination,
                         RTMString* source) {
  if (!destination || !source) return kNeedsString;
  const auto copy = setup.GetInstaller().InstallNextFile(MachineOf(call.Context()));
  // This one failure covers a running copy, the end of the list and an element that failed.
  // IsFinishedInstall() tells the end apart, and GetLastErrorMsg() gives the message of a failed
  // element. Both Strings keep their old text.
  if (!copy) return call.ReturnResult(zamErrGeneral);
  destination->SetText(copy->destination);
  source->SetText(copy->source);
  return call.Return();
}

ZAMError GetCurrentCopiedBytes(RTMSetup& setup, MethodCall& call, RTMInteger* length) {
  // One snapshot serves both numbers, so the bytes copied and the length belong to the same file.
  // GetTotalCopiedBytes() does the same for the whole install. In both, the Integer may be left
  // out.
  const CopyProgress progress = setup.GetInstaller().GetProgress();
  Store(length, progress.file_length);
  return call.Return(progress.file_copied);
}

ZAMError GetTotalCopiedBytes(RTMSetup& setup, MethodCall& call, RTMInteger* size) {
  const CopyProgress progress = setup.GetInstaller().GetProgress();
  Store(size, progress.total_size);
  return call.Return(progress.total_copied);
}

// Gives way to a pause as GetExecuteExitCode() does.
ZAMError WaitForCurrentCopy(RTMSetup& setup, MethodCall& call, uint32_t timeout) {
  RTMContext& context = MachineOf(call.Context());
  const ZAMError result =
      setup.GetInstaller().WaitForCurrentCopy(context.RepeatableWaitLimit(timeout), context);
  context.RepeatCallIfPaused(result);
  // Here an aborted wait is passed on as it is, unlike in GetExecuteExitCode(), where it becomes a
  // timeout.
  return call.ReturnResult(result);
}

ZAMError EndInstall(RTMSetup& setup, MethodCall& call) {
  setup.GetInstaller().EndInstall();
  return call.Return();
}

// ---- The log and what it holds.

ZAMError ReadInstalledLog(RTMSetup& setup, MethodCall& call) {
  EFileList& log = setup.GetInstallation().Log();
  // Argument 1 is either a File or a path. A File that has nothing open is a failure and is not
  // tried as a path.
  if (auto* file = call.Object<RTMFile>(1, RTMFile::kTypeName)) {
    ZAMFileObject* input = file->GetCurrentFile();
    return call.ReturnResult(input ? log.Load(*input) : zamErrGeneral);
  }
  View path;
  RETURN_IF_ERROR(call.Read(1, path));
  const auto input = MachineOf(call.Context()).OpenFile(path, kOpenForReading);
  return call.ReturnResult(input ? log.Load(*input) : zamErrGeneral);
}

ZAMError WriteInstalledLog(RTMSetup& setup, MethodCall& call) {
  const EFileList& log = setup.GetInstallation().Log();
  // An open File receives the log directly, so a failure halfway can leave a part of it there.
  if (auto* file = call.Object<RTMFile>(1, RTMFile::kTypeName)) {
    ZAMFileObject* output = file->GetCurrentFile();
    return call.ReturnResult(output ? log.Save(*output) : zamErrGeneral);
  }
  View path;
  RETURN_IF_ERROR(call.Read(1, path));
  EMemoryFile output;
  // The log is put together in memory first, so the file at `path` is not touched when saving
  // fails.
  const bool saved = log.Save(output).Succeeded() &&
                     MachineOf(call.Context()).WriteWholeFile(path, output.GetBytes());
  return call.ReturnResult(SuccessIf(saved));
}

// The operations return nothing, so the script gets 0 even if a file could not be deleted. It has
// to ask IsNecessaryRebootToDelete() afterwards.
template <void (Installation::*kOperation)(View)>
ZAMError WithPath(RTMSetup& setup, MethodCall& call, View path) {
  (setup.GetInstallation().*kOperation)(path);
  return call.Return();
}

// Made where the installer writes the files that go into it.
ZAMError InstallCreateDirectory(RTMSetup& setup, MethodCall& call, View path) {
  Installation& installation = setup.GetInstallation();
  const RTMEnvironment* environment = MachineOf(call.Context()).GetEnvironment();
  // Without an environment the installation resolves the path against its root by itself.
  // Otherwise it is resolved here, since only the environment knows the real place, and it goes to
  // AddDirectory() as a complete path. A path that the environment refuses creates nothing, and
  // the answer is still 0.
  if (path.empty() || !environment) {
    installation.InstallCreateDirectory(path);
  } else if (const std::optional<std::u16string> real_path =
                 environment->ResolveSavePath(ResolvePath(installation.Root(), path))) {
    installation.AddDirectory(*real_path);
  }
  return call.Return();
}

// A failure reaches the script, but the shortcut is in the log even then, so a later uninstall
// covers it either way.
ZAMError InstallCreateShortcutFile(RTMSetup& setup, MethodCall& call, View folder, View name,
                                   View target, View arguments) {
  return call.ReturnResult(
      setup.GetInstallation().InstallCreateShortcutFile(folder, name, target, arguments));
}

ZAMError IsNecessaryRebootToDelete(RTMSetup& setup, MethodCall& call) {
  return call.Return(setup.GetInstallation().IsNecessaryRebootToDelete());
}

// Files in use can be deleted here, so a restart would help with none that are left.
ZAMError RebootWindows(RTMSetup& setup, MethodCall& call) {
  if (setup.GetInstallation().IsNecessaryRebootToDelete()) {
    zamTrace("Setup.RebootWindows: some files could not be deleted; not restarting.\n");
  }
  return call.Return();
}

// ---- The uninstall entry.

template <auto kOperation>
ZAMError WithUninstallInfo(RTMSetup&, MethodCall& call, View key) {
  // One body serves both reading and registering: the structure is passed by reference, so the
  // operation can take its values from it or put them in.
  auto* info = call.Object<RTMStructure>(2, u"UninstallInfo");
  return info ? call.ReturnResult(kOperation(key, *info)) : kNeedsUninstallInfo;
}

template <class Value, auto kGetter>
ZAMError GetRegValue(RTMSetup&, MethodCall& call, View key, View name, Value default_value) {
  // The key is a temporary that lives until the end of this statement, so text that refers into it
  // would still be there while Return() takes it. `default_value` is what the getter is given to
  // fall back on.
  return call.Return((OpenUninstallKey(key).*kGetter)(name, default_value));
}

// The value's type and the setter are chosen together in the method table, which keeps the integer
// and string variants in one body. Unlike the getters, this reports failure to the script.
template <class Value, auto kSetter>
ZAMError SetRegValue(RTMSetup&, MethodCall& call, View key, View name, Value value) {
  return call.ReturnResult((OpenUninstallKey(key).*kSetter)(name, value));
}

ZAMError RemoveUninstallEntry(RTMSetup&, MethodCall& call, View key) {
  return call.ReturnResult(UnRegisterUninstall(key));
}

}  // namespace

// The names in quotes are what scripts call, and they can differ from the function behind them:
// MakeDigest() appears three times, once for each digest, and RemoveUninstallEntry() is known as
// UnRegisterUninstall.
const MethodTable& RTMSetup::Methods() {
  using Key = ERegistryKey;
  // Built on the first call and shared by all Setup objects. The numbers are the least and the
  // most arguments, counting the Setup itself: 2 and 3 for BootCheck mean a required name and an
  // optional `keep`, and a single number allows no other count. Where a function shares its name
  // with a member of RTMSetup, `pimora::` is needed, because the member would be found first in
  // this scope.
  static const MethodTable table(
      {
          Method<&pimora::CreateInstallationDialog>(u"CreateInstallationDialog", 2, 5),
          Method<&pimora::CloseInstallationDialog>(u"CloseInstallationDialog", 1),
          Method<&IsInstallationDialogCanceled>(u"IsInstallationDialogCanceled", 1),
          Method<&SetInstallationDialogFileText>(u"SetInstallationDialogFileText", 2),
          Method<&SetInstallationDialogProgress>(u"SetInstallationDialogProgress", 3),
          Method<&InstallationMessageBox>(u"InstallationMessageBox", 3, 5),
          Method<&GetWindowsProductID>(u"GetWindowsProductID", 1),
          Method<&MakeDigest<MD5Digest>>(u"MakeMD5Digest", 2),
          Method<&MakeDigest<CRC32Digest>>(u"CalcCRC32", 2),
          Method<&MakeDigest<SumDigest>>(u"CheckSum32", 2),
          Method<&GetFolder<StandardFolder::kDesktop>>(u"GetDesktopDirectory", 1),
          Method<&GetFolder<StandardFolder::kPrograms>>(u"GetStartMenuDirectory", 1),
          Method<&GetFolder<StandardFolder::kApplicationData>>(u"GetAppDataDirectory", 1),
          Method<&GetFolder<StandardFolder::kEngineData>>(u"GetWindowsDirectory", 1),
          Method<&GetCurrentModulePath>(u"GetCurrentModulePath", 1),
          Method<&GetDiskVolumeName>(u"GetDiskVolumeName", 3),
          Method<&GetDiskSerialNumber>(u"GetDiskSerialNumber", 3),
          Method<&GetDiskFreeSpace>(u"GetDiskFreeSpace", 5),
          Method<&ShellExecute>(u"ShellExecute", 3, 4),
          Method<&ExecuteProcess>(u"ExecuteProcess", 3, 6),
          Method<&GetExecuteExitCode>(u"GetExecuteExitCode", 1, 3),
          Method<&BrowseForFolder>(u"BrowseForFolder", 3, 5),
          Method<&ReadInstalledLog>(u"ReadInstalledLog", 2),
          Method<&WriteInstalledLog>(u"WriteInstalledLog", 2),
          Method<&MeasureInstallSize>(u"MeasureInstallSize", 2),
          Method<&AddInstallDirectory>(u"AddInstallDirectory", 2),
          Method<&AddInstallArchiveDirectory>(u"AddInstallArchiveDirectory", 2, 4),
          Method<&AddInstallFile>(u"AddInstallFile", 3),
          Method<&AddInstallArchiveTree>(u"AddInstallArchiveTree", 3, 4),
          Method<&AddInstallDirectoryTree>(u"AddInstallDirectoryTree", 3),
          Method<&pimora::BootCheck>(u"BootCheck", 2, 3),
          Method<&pimora::ReleaseBootCheck>(u"ReleaseBootCheck", 1),
          Method<&GetLastErrorMsg>(u"GetLastErrorMsg", 2),
          Method<&BeginInstall>(u"BeginInstall", 2),
          Method<&IsFinishedInstall>(u"IsFinishedInstall", 1),
          Method<&InstallNextFile>(u"InstallNextFile", 3),
          Method<&GetCurrentCopiedBytes>(u"GetCurrentCopiedBytes", 1, 2),
          Method<&GetTotalCopiedBytes>(u"GetTotalCopiedBytes", 1, 2),
          Method<&WaitForCurrentCopy>(u"WaitForCurrentCopy", 2),
          Method<&EndInstall>(u"EndInstall", 1),
          Method<&WithPath<&Installation::AddInstallFileLog>>(u"AddInstallFileLog", 2),
          Method<&InstallCreateDirectory>(u"InstallCreateDirectory", 2),
          Method<&InstallCreateShortcutFile>(u"InstallCreateShortcutFile", 4, 5),
          Method<&WithUninstallInfo<&GetUninstallInfo>>(u"GetUninstallInfo", 3),
          Method<&WithUninstallInfo<&RegisterUninstall>>(u"RegisterUninstall", 3),
          Method<&GetRegValue<uint32_t, &Key::GetDWordValue>>(u"GetRegUninstallInteger32", 3, 4),
          Method<&GetRegValue<uint64_t, &Key::GetQWordValue>>(u"GetRegUninstallInteger64", 3, 4),
          Method<&GetRegValue<View, &Key::GetStringValue>>(u"GetRegUninstallString", 3, 4),
          Method<&SetRegValue<uint32_t, &Key::SetDWordValue>>(u"SetRegUninstallInteger32", 4),
          Method<&SetRegValue<uint64_t, &Key::SetQWordValue>>(u"SetRegUninstallInteger64", 4),
          Method<&SetRegValue<View, &Key::SetStringValue>>(u"SetRegUninstallString", 4),
          Method<&WithPath<&Installation::Uninstall>>(u"Uninstall", 2),
          Method<&WithPath<&Installation::DeleteInstalledFile>>(u"DeleteInstalledFile", 2),
          Method<&IsNecessaryRebootToDelete>(u"IsNecessaryRebootToDelete", 1),
          Method<&RemoveUninstallEntry>(u"UnRegisterUninstall", 2),
          Method<&RebootWindows>(u"RebootWindows", 1),
      },
      {.unknown_name = kUnknownContainerFunction, .bad_index = kBadContainerFunctionIndex});
  return table;
}

}  // namespace pimora
