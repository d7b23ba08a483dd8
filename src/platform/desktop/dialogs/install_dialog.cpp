#include "platform/desktop/dialogs/install_dialog.h"

#include "platform/desktop/dialogs/folder_browser.h"
#include "platform/desktop/dialogs/form.h"
#include "platform/threads/message_queue.h"

namespace pimora::platform {
namespace {

constexpr char16_t kInstall[] = u"インストール";
constexpr char16_t kDestinationCaption[] = u"インストール先";
constexpr size_t kMaxDestinationLength = 1024;
// Scripts may report every block; this is as often as that is drawn.
constexpr uint32_t kRepaintInterval = 16;

enum InstallControl : size_t {
  kDestinationGroup,
  kProgressGroup,
  kDestination,
  kBrowse,
  kDesktopShortcut,
  kMenuEntry,
  kAccept,
  kCancel,
  kOverallLabel,
  kOverallBar,
  kFileLabel,
  kFileBar,
};

// The layout is in dialog units, here scaled to suit LabelFont.
constexpr Box Units(int32_t x, int32_t y, int32_t width, int32_t height) {
  return {x * 9 / 4, y * 2, width * 9 / 4, height * 2};
}

Form::Layout InstallLayout(const InstallDialog::Options& options) {
  using enum Control::Kind;
  std::vector<Control> controls = {
      {kGroup, Units(10, 10, 175, 80), kDestinationCaption},
      {kGroup, Units(10, 95, 170, 70), u"進行状況"},
      {kEntry, Units(20, 30, 130, 15)},
      {kButton, Units(155, 30, 25, 15), u"参照"},
      {kCheckBox, Units(20, 55, 140, 10), u"デスクトップにショートカットを作成する"},
      {kCheckBox, Units(20, 70, 140, 10), u"スタートメニューに登録する"},
      {kButton, Units(75, 175, 50, 14), kInstall},
      {kButton, Units(130, 175, 50, 14), u"キャンセル"},
      {kLabel, Units(15, 110, 55, 10), u"全体の進行状況"},
      {kProgressBar, Units(20, 120, 150, 10)},
      {kLabel, Units(15, 135, 155, 8)},
      {kProgressBar, Units(20, 145, 150, 10)},
  };
  controls[kDestination].editor = widgets::LineEditor(options.choices.destination);
  controls[kDesktopShortcut].checked = options.choices.desktop_shortcut;
  controls[kDesktopShortcut].enabled = !options.desktop_shortcut_fixed;
  controls[kMenuEntry].checked = options.choices.menu_entry;
  controls[kMenuEntry].enabled = !options.menu_entry_fixed;
  return {.title = options.title.empty() ? kInstall : options.title,
          .size = Units(0, 0, 194, 205).Extent(),
          .controls = std::move(controls),
          .default_button = kAccept,
          .cancel_button = kCancel,
          .owner_window = options.owner_window};
}

}  // namespace

InstallDialog::InstallDialog(Options options) : options_(std::move(options)) {
  thread_ = Thread::Start([this] {
    Run();
    return 0U;
  });
  if (!thread_) answered_.Set();
}

InstallDialog::~InstallDialog() {
  closing_.Set();
  changed_.Set();
  if (thread_) thread_->ended().Wait();
}

std::optional<InstallChoices> InstallDialog::WaitForChoices() {
  Waitable* const answered[] = {&answered_};
  MessageQueue::Current()->WaitServingSentCalls(answered, kInfinite);
  const std::scoped_lock lock(mutex_);
  return choices_;
}

bool InstallDialog::IsCancelled() const {
  const std::scoped_lock lock(mutex_);
  return cancelled_;
}

void InstallDialog::SetFileText(std::u16string_view text) {
  const std::scoped_lock lock(mutex_);
  file_text_ = text;
  changed_.Set();
}

void InstallDialog::SetProgress(int32_t file, int32_t overall) {
  const std::scoped_lock lock(mutex_);
  file_progress_ = file;
  overall_progress_ = overall;
  changed_.Set();
}

int32_t InstallDialog::WindowId() const {
  const std::scoped_lock lock(mutex_);
  return window_id_;
}

// ---- The dialog's thread.

void InstallDialog::Run() {
  const std::unique_ptr<Form> form = Form::Open(InstallLayout(options_));
  if (!form) return answered_.Set();
  {
    const std::scoped_lock lock(mutex_);
    window_id_ = form->WindowId();
  }
  while (!closing_.IsSet()) Serve(*form);
}

void InstallDialog::Serve(Form& form) {
  ShowProgress(form);
  const std::optional<size_t> button = form.Run(&changed_);
  if (button == kBrowse) Browse(form);
  if (button == kAccept) Accept(form);
  if (button == kCancel) Answer(std::nullopt);
  if (!button) closing_.Wait(kRepaintInterval);
}

void InstallDialog::ShowProgress(Form& form) const {
  const std::scoped_lock lock(mutex_);
  form[kFileLabel].text = file_text_;
  form[kFileBar].position = file_progress_;
  form[kOverallBar].position = overall_progress_;
}

void InstallDialog::Browse(Form& form) {
  widgets::LineEditor& editor = form[kDestination].editor;
  if (auto folder =
          BrowseForFolder(editor.Text(), kDestinationCaption, form.WindowId(), &closing_)) {
    editor = widgets::LineEditor(std::move(*folder));
  }
}

void InstallDialog::Accept(Form& form) {
  for (const size_t control : {kDestination, kBrowse, kDesktopShortcut, kMenuEntry, kAccept}) {
    form[control].enabled = false;
  }
  Answer(InstallChoices{form[kDestination].editor.Text().substr(0, kMaxDestinationLength),
                        form[kDesktopShortcut].checked, form[kMenuEntry].checked});
}

void InstallDialog::Answer(std::optional<InstallChoices> choices) {
  const std::scoped_lock lock(mutex_);
  cancelled_ = !choices;
  if (!answered_.IsSet()) choices_ = std::move(choices);
  answered_.Set();
}

}  // namespace pimora::platform
