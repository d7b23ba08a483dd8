/*
 * Turns message boxes and the question for a save path into prompts, and turns the index of the
 * chosen button back into an answer. The save question repeats until a path is accepted or the
 * user gives up, and its own warnings go through the same message box. One provider object,
 * registered by InstallDesktopDialogs, serves both.
 */
#include "platform/desktop/dialogs/desktop_dialogs.h"

#include <algorithm>
#include <filesystem>

#include "platform/desktop/dialogs/prompt.h"
#include "platform/dialogs.h"
#include "platform/files/path.h"

namespace pimora::platform {
namespace {

using enum MessageBoxAnswer;

// The order matters twice: buttons are added in it, and ShowMessageBox uses the chosen index to
// look up the answer. A value not listed gets a lone OK, so the list is never empty.
std::vector<MessageBoxAnswer> AnswersOf(MessageBoxButtons buttons) {
  switch (buttons) {
    case MessageBoxButtons::kOkCancel:
      return {kOk, kCancel};
    case MessageBoxButtons::kAbortRetryIgnore:
      return {kAbort, kRetry, kIgnore};
    case MessageBoxButtons::kYesNoCancel:
      return {kYes, kNo, kCancel};
    case MessageBoxButtons::kYesNo:
      return {kYes, kNo};
    case MessageBoxButtons::kRetryCancel:
      return {kRetry, kCancel};
    default:
      return {kOk};
  }
}

// The table follows the enum from kOk on: kOk, kCancel, kAbort, kRetry, kIgnore, kYes, kNo. A new
// answer needs its label at the matching place.
std::u16string_view LabelOf(MessageBoxAnswer answer) {
  constexpr std::u16string_view kLabels[] = {u"OK",   u"キャンセル", u"中止",  u"再試行",
                                             u"無視", u"はい",       u"いいえ"};
  return kLabels[static_cast<int>(answer) - static_cast<int>(kOk)];
}

std::optional<uint32_t> AccentOf(MessageBoxIcon icon) {
  constexpr uint32_t kRed = 0xD13438;
  constexpr uint32_t kAmber = 0xF2B01E;
  constexpr uint32_t kBlue = 0x2A6FC9;
  if (icon == MessageBoxIcon::kNone) return std::nullopt;
  if (icon == MessageBoxIcon::kError) return kRed;
  return icon == MessageBoxIcon::kWarning ? kAmber : kBlue;
}

class DesktopDialogs final : public DialogProvider {
 public:
  std::optional<MessageBoxAnswer> ShowMessageBox(const MessageBoxRequest& request) override {
    const std::vector<MessageBoxAnswer> answers = AnswersOf(request.buttons);
    // A negative default is raised to 0 first, since the cast would make it a huge index.
    Prompt prompt{.title = request.caption,
                  .text = std::u16string(request.text),
                  .accent = AccentOf(request.icon),
                  .default_button = static_cast<size_t>(std::max(request.default_button, 0)),
                  .owner_window = static_cast<int32_t>(request.owner_window)};
    for (const MessageBoxAnswer answer : answers) {
      // The size before the push is the index that this button is about to get.
      if (answer == SafeAnswer(request.buttons)) prompt.escape_button = prompt.buttons.size();
      prompt.buttons.push_back(LabelOf(answer));
    }
    const std::optional<size_t> choice = ShowPrompt(prompt);
    if (!choice) return std::nullopt;
    return answers[*choice];
  }

  std::optional<std::u16string> AskSaveFileName(const SaveDialogRequest& request) override {
    constexpr size_t kSaveButton = 0;
    Prompt prompt{.title = request.title,
                  .text = u"保存先のファイル名: " + std::u16string(request.filter_name),
                  .entry = request.initial_name.empty() ? StartingFolder(request) + u"/"
                                                        : GetFullPath(request.initial_name),
                  .buttons = {u"保存", LabelOf(kCancel)},
                  .escape_button = 1,
                  .owner_window = static_cast<int32_t>(request.owner_window)};
    // Any other result, an empty one included, ends the loop. After a refusal the same prompt is
    // shown again, and AcceptPath has changed only its own copy of the entry.
    while (ShowPrompt(prompt) == kSaveButton) {
      if (std::optional<std::u16string> path = AcceptPath(*prompt.entry, request)) return path;
    }
    return std::nullopt;
  }

 private:
  // The folder asked for when it is there, else the current one.
  static std::u16string StartingFolder(const SaveDialogRequest& request) {
    if (request.initial_folder.empty()) return GetCurrentDirectory();
    std::error_code ignored;
    const std::u16string folder = GetFullPath(request.initial_folder);
    const bool exists = std::filesystem::is_directory(ToNativePath(folder).value_or(""), ignored);
    return exists ? folder : GetCurrentDirectory();
  }

  // The full path to save to, or nothing when the user has to think again.
  std::optional<std::u16string> AcceptPath(std::u16string path, const SaveDialogRequest& request) {
    namespace fs = std::filesystem;
    // `path` is captured by reference, so a message shows it as it stands by then, with any
    // extension added. The 1 preselects No in the overwrite question.
    const auto ask = [&](std::u16string_view text, MessageBoxButtons buttons) {
      return ShowMessageBox({path + u"\n" + std::u16string(text), request.title, buttons,
                             MessageBoxIcon::kWarning, 1, request.owner_window});
    };

    std::error_code ignored;
    const fs::path typed = ToNativePath(path).value_or("");
    if (path.empty() || fs::is_directory(typed, ignored)) return std::nullopt;
    // With the extension "txt", "notes" becomes "notes.txt" while "notes.dat" stays as typed. This
    // precedes the checks below so that they look at the file that would be written.
    if (typed.has_filename() && !typed.has_extension() && !request.default_extension.empty()) {
      path.append(u".").append(request.default_extension);
    }

    path = GetFullPath(path);
    const fs::path target = ToNativePath(path).value_or("");
    // A path that ends in a slash, or that could not be converted, has no file name in `typed` and
    // is refused here too.
    if (!typed.has_filename() || !fs::is_directory(target.parent_path(), ignored)) {
      ask(u"フォルダーが見つかりません。", MessageBoxButtons::kOk);
      return std::nullopt;
    }
    // Only a Yes goes on: an empty optional never equals kYes, so a box without an answer keeps
    // the existing file.
    if (fs::exists(target, ignored) &&
        ask(u"既に存在します。上書きしますか？", MessageBoxButtons::kYesNo) != kYes) {
      return std::nullopt;
    }
    return path;
  }
};

}  // namespace

void InstallDesktopDialogs() {
  // A function static, so repeated calls register the same object.
  static auto* const dialogs = new DesktopDialogs;  // A box may be needed while statics go.
  SetDialogProvider(dialogs);
}

}  // namespace pimora::platform
