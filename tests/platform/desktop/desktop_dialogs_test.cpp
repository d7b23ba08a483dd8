/*
 * Shows the real desktop dialogs on a virtual desktop and answers them with xdotool. A dialog
 * blocks its caller, so each runs through std::async while the test thread waits for its window,
 * sends keys or clicks, and then collects the answer from the future.
 */
#include "platform/desktop/dialogs/desktop_dialogs.h"

#include <gtest/gtest.h>

#include <future>

#include "platform/dialogs.h"
#include "platform/files/path.h"
#include "support/scratch_directory.h"
#include "support/virtual_desktop.h"

namespace pimora::platform {
namespace {

using test::Xdotool;

// Puts the real dialogs in place for one test: the variable would keep them from showing, and the
// destructor takes the provider out again.
struct RealDialogs {
  RealDialogs() {
    unsetenv("PIMORA_UNATTENDED");
    InstallDesktopDialogs();
  }
  ~RealDialogs() { SetDialogProvider(nullptr); }
};

// Waits until a window other than `previous` has the keyboard.
std::string NextDialog(const std::string& previous = {}) {
  std::string id;
  test::Eventually([&] {
    id = Xdotool("getactivewindow 2>/dev/null");
    return !id.empty() && id != previous;
  });
  return id;
}

// Without a display the calls must return at once with no answer, not wait for one.
TEST(DesktopDialogs, AreNotShownWithoutADisplay) {
  const RealDialogs dialogs;
  EXPECT_EQ(TryShowMessageBox({.text = u"nobody is there"}), std::nullopt);
  EXPECT_EQ(AskSaveFileName({}), std::nullopt);
}

TEST(DesktopDialogs, MessageBoxAnswersToKeysAndClicks) {
  test::RunOnVirtualDesktop([] {
    const RealDialogs dialogs;
    const MessageBoxRequest request{u"初期化中にエラーが発生しました。\n\nSecond line", u"確認",
                                    MessageBoxButtons::kYesNoCancel, MessageBoxIcon::kError};
    // Tab moves from Yes to No, so Yes has the focus at first. The click is placed relative to the
    // window's corner, so a changed layout can move the button from under it.
    const std::pair<std::string, MessageBoxAnswer> cases[] = {
        {"key Tab Return", MessageBoxAnswer::kNo},
        {"key Escape", MessageBoxAnswer::kCancel},
        {"getactivewindow mousemove --window %1 60 105 click 1", MessageBoxAnswer::kYes},
    };
    std::string id;
    for (const auto& [input, expected] : cases) {
      auto answer = std::async(std::launch::async, TryShowMessageBox, request);
      // The window of the previous case may still be closing, so its id is passed on to keep it
      // from being taken for the new one.
      id = NextDialog(id);
      Xdotool(input);
      EXPECT_EQ(answer.get(), expected) << input;
    }
  });
}

TEST(DesktopDialogs, SavingAddsTheExtensionAndAsksBeforeOverwriting) {
  test::RunOnVirtualDesktop([] {
    const RealDialogs dialogs;
    const test::ScratchDirectory folder;
    folder.Write("a.txt", "keep");
    // The request names no folder, so the dialog starts here, where the typed "a" meets the
    // existing a.txt.
    ASSERT_TRUE(SetCurrentDirectory(folder.WidePath()));
    auto path = std::async(std::launch::async, AskSaveFileName,
                           SaveDialogRequest{u"保存", u"Text (*.txt)", u"*.txt", u"txt"});

    // The default answer to overwriting is no, which leads back to the name.
    std::string id;
    // "a" becomes a.txt, which exists, so a question appears; Return declines it; back at the
    // name, "a" is replaced by "b". Each step waits for a new window, or the keys would go to the
    // old one.
    for (const std::string keys : {"a Return", "Return", "BackSpace b Return"}) {
      id = NextDialog(id);
      Xdotool("key " + keys);
    }
    EXPECT_EQ(path.get(), folder.WidePath("b.txt"));
  });
}

TEST(DesktopDialogs, SavingStartsInTheFolderAskedForWhenItIsThere) {
  test::RunOnVirtualDesktop([] {
    const RealDialogs dialogs;
    const test::ScratchDirectory current;
    const test::ScratchDirectory saves;
    ASSERT_TRUE(SetCurrentDirectory(current.WidePath()));
    // Never created, so the dialog must fall back to the current folder.
    const std::u16string missing = saves.WidePath("missing");
    const std::pair<std::u16string, std::u16string> cases[] = {
        {saves.WidePath(), saves.WidePath("a.txt")},
        {missing, current.WidePath("a.txt")},
    };
    std::string id;
    for (const auto& [folder, expected] : cases) {
      SaveDialogRequest request{u"保存", u"Text (*.txt)", u"*.txt", u"txt"};
      request.initial_folder = folder;
      auto path = std::async(std::launch::async, AskSaveFileName, request);
      id = NextDialog(id);
      Xdotool("key a Return");
      EXPECT_EQ(path.get(), expected);
    }
  });
}

}  // namespace
}  // namespace pimora::platform
