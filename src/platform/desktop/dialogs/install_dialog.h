// The installer's one dialog. It first asks where to install and which shortcuts to make, and then
// stays open to show the progress, with only its Cancel button alive.
//
// It runs on a thread of its own, so it answers the user whatever the script is doing, and setting
// the progress never waits for the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/threads/thread.h"
#include "platform/threads/wait.h"

namespace pimora::platform {

class Form;

struct InstallChoices {
  std::u16string destination;
  bool desktop_shortcut = false;
  bool menu_entry = false;
};

class InstallDialog {
 public:
  struct Options {
    std::u16string title;  // Empty: the usual one.
    InstallChoices choices;
    bool desktop_shortcut_fixed = false;
    bool menu_entry_fixed = false;
    int32_t owner_window = 0;
  };

  explicit InstallDialog(Options options);
  ~InstallDialog();

  // Nothing when the user cancels, or when the dialog cannot be shown.
  std::optional<InstallChoices> WaitForChoices();
  bool IsCancelled() const;

  void SetFileText(std::u16string_view text);
  // In thousandths.
  void SetProgress(int32_t file, int32_t overall);

  // 0 when it is not shown.
  int32_t WindowId() const;
  int32_t OwnerWindow() const { return options_.owner_window; }

 private:
  void Run();
  void Serve(Form& form);
  void ShowProgress(Form& form) const;
  void Browse(Form& form);
  void Accept(Form& form);
  void Answer(std::optional<InstallChoices> choices);

  const Options options_;

  mutable std::mutex mutex_;  // Guards the next group.
  int32_t window_id_ = 0;
  std::optional<InstallChoices> choices_;
  bool cancelled_ = false;
  std::u16string file_text_ = u"現在のファイル";
  int32_t file_progress_ = 0;
  int32_t overall_progress_ = 0;

  Event answered_;
  Event closing_;
  Event changed_{Event::Mode::kAutoReset};  // The progress, or `closing_`.
  std::unique_ptr<Thread> thread_;
};

}  // namespace pimora::platform
