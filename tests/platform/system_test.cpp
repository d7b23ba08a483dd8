/*
 * Covers small platform services: text conversion, command lines, guarded calls, standard folders,
 * shared libraries and unattended dialogs. Several tests change the environment or the dialog
 * provider, which the whole process shares, and put them back before they end.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/dialogs.h"
#include "platform/files/folders.h"
#include "platform/process/dynamic_library.h"
#include "platform/process/fault.h"
#include "platform/process/process.h"
#include "platform/text/unicode.h"
#include "support/faults.h"
#include "support/scoped_variable.h"
#include "support/scratch_directory.h"

namespace pimora::platform {
namespace {

TEST(UnicodeTest, ConvertsEveryLengthAndReplacesWhatIsMalformed) {
  EXPECT_EQ(ToUtf8(u"aé表😀\U0010FFFF"), "aé表😀\U0010FFFF");
  EXPECT_EQ(FromUtf8("aé表😀\U0010FFFF"), u"aé表😀\U0010FFFF");
  // Surrogates in the wrong order form no pair, so each is replaced by itself.
  EXPECT_EQ(ToUtf8(u"\xDC00-\xD800"), "\uFFFD-\uFFFD");
  // In turn: a stray continuation byte, an overlong slash, an encoded surrogate, a value above
  // U+10FFFF and a sequence cut short. Each becomes a single replacement character, not one per
  // byte, and the slash added below must not be swallowed with it.
  for (const char* bad : {"\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE8\xA1"}) {
    EXPECT_EQ(FromUtf8(bad), u"\uFFFD");
    EXPECT_EQ(FromUtf8(std::string(bad) + "/"), u"\uFFFD/");
  }
}

TEST(CommandLineTest, FollowsTheQuotingRules) {
  // Backslashes are special only before a quote: three and a quote give one backslash and a
  // literal quote, two and a quote give one backslash and end the quoting. A doubled quote inside
  // quotes is a literal one, and an unclosed quote runs to the end.
  const std::pair<std::u16string, std::vector<std::u16string>> cases[] = {
      {u" a \t b ", {u"a", u"b"}},
      {uR"("a b" "" c"d e"f)", {u"a b", u"", u"cd ef"}},
      {uR"(a\\b c\ d)", {uR"(a\\b)", uR"(c\)", u"d"}},
      {uR"(a\\\"b "c\\" d)", {uR"(a\"b)", uR"(c\)", u"d"}},
      {uR"("a""b c)", {uR"(a"b c)"}},
  };
  for (const auto& [line, arguments] : cases) EXPECT_EQ(SplitCommandLine(line), arguments);
}

TEST(GuardedCallTest, SurvivesFaultsAndExceptionsAndNests) {
  EXPECT_FALSE(GuardedCall(test::WriteToNowhere));
  EXPECT_FALSE(GuardedCall(test::OverflowStack));
  EXPECT_FALSE(GuardedCall([] { throw std::runtime_error("thrown"); }));
  // The inner guard takes the fault, so the outer call counts as a success.
  EXPECT_TRUE(GuardedCall([] { EXPECT_FALSE(GuardedCall(test::DivideByZero)); }));
  EXPECT_FALSE(GuardedCall([] {
    // An inner guard that has ended must leave the outer one in force for the fault that follows.
    EXPECT_TRUE(GuardedCall([] {}));
    test::WriteToNowhere();
  }));
}

TEST(GuardedCallTest, AFaultOutsideAnyGuardStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Using a guard once first shows that whatever it sets up does not swallow later faults outside
  // it.
  GuardedCall([] {});
  EXPECT_DEATH(test::WriteToNowhere(), "");
}

TEST(FoldersTest, FollowHomeAndTheXdgSettings) {
  const test::ScratchDirectory home;
  // The XDG rules ignore relative paths, so the configuration folder falls back to .config under
  // HOME. The trailing slash of "/data/" must not be doubled in the result.
  const test::ScopedVariable variables[] = {{"HOME", home.Path()},
                                            {"XDG_CONFIG_HOME", "relative/is/ignored"},
                                            {"XDG_DATA_HOME", "/data/"},
                                            {"XDG_DESKTOP_DIR", std::nullopt}};
  EXPECT_EQ(StandardFolderPath(StandardFolder::kPrograms), u"/data/applications");
  EXPECT_EQ(StandardFolderPath(StandardFolder::kDesktop), home.WidePath("Desktop"));
  // The folder was already asked for once, so the second call must read the settings afresh.
  home.Write(".config/user-dirs.dirs", "# Comment\nXDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n");
  EXPECT_EQ(StandardFolderPath(StandardFolder::kDesktop), home.WidePath("デスクトップ"));
}

TEST(DynamicLibraryTest, FindsExportsAndReportsWhatIsMissing) {
  const auto library = DynamicLibrary::Open(u"libm.so.6");
  ASSERT_TRUE(library);
  EXPECT_EQ(library->FindFunction<double(double)>("sqrt")(9), 3);
  EXPECT_EQ(library->FindSymbol("no_such_export"), nullptr);
  EXPECT_FALSE(DynamicLibrary::Open(u""));
  EXPECT_FALSE(DynamicLibrary::LoadEngineModule("no_such_module"));
}

TEST(DialogsTest, AnUnattendedBoxIsLoggedAndTakesItsSafeAnswer) {
  // Would say yes to everything, so the No and the missing file name below prove that nobody was
  // asked.
  struct Agreeable : DialogProvider {
    std::optional<MessageBoxAnswer> ShowMessageBox(const MessageBoxRequest&) override {
      return MessageBoxAnswer::kYes;
    }
    std::optional<std::u16string> AskSaveFileName(const SaveDialogRequest&) override {
      return u"a";
    }
  } person;
  DialogProvider* previous = SetDialogProvider(&person);
  const test::ScopedVariable unattended("PIMORA_UNATTENDED", "1");

  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessageBox({u"消す？", u"確認", MessageBoxButtons::kYesNo}), MessageBoxAnswer::kNo);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "確認: 消す？\n");
  EXPECT_EQ(AskSaveFileName({}), std::nullopt);
  // The provider is a local object, so it must be taken out before it is destroyed.
  SetDialogProvider(previous);
}

}  // namespace
}  // namespace pimora::platform
