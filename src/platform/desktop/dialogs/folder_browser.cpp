#include "platform/desktop/dialogs/folder_browser.h"

#include "platform/desktop/dialogs/form.h"
#include "platform/files/files.h"
#include "platform/files/folders.h"
#include "platform/files/path.h"

namespace pimora::platform {
namespace {

using View = std::u16string_view;

enum BrowserControl : size_t { kPrompt, kPath, kFolders, kAccept, kCancel };

Form::Layout BrowserLayout(View prompt, int32_t owner_window) {
  using enum Control::Kind;
  return {.title = u"フォルダーの参照",
          .size = {420, 392},
          .controls = {{kLabel, {16, 12, 388, 20}, std::u16string(prompt)},
                       {kEntry, {16, 40, 388, 28}},
                       {kList, {16, 76, 388, 268}},
                       {kButton, {204, 352, 96, 28}, u"OK"},
                       {kButton, {308, 352, 96, 28}, u"キャンセル"}},
          .default_button = kAccept,
          .cancel_button = kCancel,
          .owner_window = owner_window};
}

bool IsFolder(View path) { return GetFileStatus(path).value_or(FileStatus()).is_directory; }

// Without a final separator, except for the root.
std::u16string NearestFolder(View path) {
  std::u16string folder = GetFullPath(path);
  if (folder.empty()) folder = StandardFolderPath(StandardFolder::kHome);
  while (!folder.empty() && (folder.ends_with(u'/') || !IsFolder(folder))) {
    folder.resize(folder.rfind(u'/'));
  }
  return folder.empty() ? u"/" : folder;
}

void ShowFolder(Form& form, const std::u16string& folder) {
  form[kPath].editor = widgets::LineEditor(folder);
  Control& list = form[kFolders];
  list.position = 0;
  list.rows = {u".."};
  for (DirectoryEntry& entry : ListDirectory(folder)) {
    const bool hidden = entry.name.starts_with(u'.');
    if (entry.status.is_directory && !hidden) list.rows.push_back(std::move(entry.name));
  }
}

}  // namespace

std::optional<std::u16string> BrowseForFolder(View start, View prompt, int32_t owner_window,
                                              Waitable* interrupt) {
  const std::unique_ptr<Form> form = Form::Open(BrowserLayout(prompt, owner_window));
  if (!form) return std::nullopt;

  for (std::u16string folder = NearestFolder(start);;) {
    ShowFolder(*form, folder);
    const size_t chosen = form->Run(interrupt).value_or(kCancel);
    if (chosen == kCancel) return std::nullopt;
    if (chosen == kFolders) {
      const Control& list = (*form)[kFolders];
      folder = NearestFolder(folder + u'/' + list.rows[list.position]);
      continue;
    }
    const std::u16string& typed = (*form)[kPath].editor.Text();
    folder = NearestFolder(typed);
    if (IsFolder(typed)) return folder;
  }
}

}  // namespace pimora::platform
