// Questions for the person at the machine, who may not be there. The text of every message box goes
// to the debug output. The box is shown only if a DialogProvider is installed and finds a display,
// and PIMORA_UNATTENDED is not set; otherwise it takes its safe answer at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pimora::platform {

// Scripts use the numbers of these three enumerations.
enum class MessageBoxButtons {
  kOk = 0,
  kOkCancel = 1,
  kAbortRetryIgnore = 2,
  kYesNoCancel = 3,
  kYesNo = 4,
  kRetryCancel = 5,
};
enum class MessageBoxIcon { kNone = 0, kError = 1, kQuestion = 2, kWarning = 3, kInformation = 4 };
enum class MessageBoxAnswer {
  kOk = 1,
  kCancel = 2,
  kAbort = 3,
  kRetry = 4,
  kIgnore = 5,
  kYes = 6,
  kNo = 7,
};

struct MessageBoxRequest {
  std::u16string_view text = {};
  std::u16string_view caption = {};
  MessageBoxButtons buttons = MessageBoxButtons::kOk;
  MessageBoxIcon icon = MessageBoxIcon::kNone;
  int default_button = 0;     // Counted from the left.
  uint32_t owner_window = 0;  // A window's id, or 0.
};

struct SaveDialogRequest {
  std::u16string_view title = {};
  std::u16string_view filter_name = {};        // "Text files (*.txt)"
  std::u16string_view filter_pattern = {};     // "*.txt"
  std::u16string_view default_extension = {};  // "txt"
  std::u16string_view initial_name = {};
  std::u16string_view initial_folder = {};  // Where a name starts without one; else the current.
  uint32_t owner_window = 0;
};

// Real dialogs. Called on whichever thread asks, and blocks that thread alone.
class DialogProvider {
 public:
  virtual ~DialogProvider() = default;

  // Nothing when the box could not be shown.
  virtual std::optional<MessageBoxAnswer> ShowMessageBox(const MessageBoxRequest& request) = 0;
  // Nothing when cancelled or not shown. Asks before it answers with a file that exists.
  virtual std::optional<std::u16string> AskSaveFileName(const SaveDialogRequest& request) = 0;
};

// Borrows `provider` (null: none) and gives the previous one.
DialogProvider* SetDialogProvider(DialogProvider* provider);

// Whether PIMORA_UNATTENDED forbids dialogs.
bool IsUnattended();
// Whether a dialog would be tried at all: a provider is installed and dialogs are not forbidden.
bool MayShowDialogs();

// The answer that commits to nothing: Cancel, Abort or No, and OK where that is the only button.
MessageBoxAnswer SafeAnswer(MessageBoxButtons buttons);

// Nothing when the box was not shown.
std::optional<MessageBoxAnswer> TryShowMessageBox(const MessageBoxRequest& request);
// The safe answer when the box was not shown.
MessageBoxAnswer ShowMessageBox(const MessageBoxRequest& request);
std::optional<std::u16string> AskSaveFileName(const SaveDialogRequest& request);

}  // namespace pimora::platform
