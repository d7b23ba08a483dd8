/*
 * Checks that registry keys and their values are kept in a file, are found again whatever the case
 * of their names, and survive failed and concurrent writes. The fixture points XDG_CONFIG_HOME at
 * a scratch directory, so each test starts with no keys.
 */
#include "base/registry_key.h"

#include <filesystem>
#include <thread>
#include <vector>

#include "support/printers.h"
#include "support/scoped_variable.h"
#include "support/scratch_directory.h"

namespace pimora {
namespace {

constexpr RegistryRoot kUser = RegistryRoot::kCurrentUser;

class RegistryKeyTest : public testing::Test {
 protected:
  // Must stay ahead of settings_, whose initializer asks it for the path.
  test::ScratchDirectory scratch_;
  test::ScopedVariable settings_{"XDG_CONFIG_HOME", scratch_.Path()};
  ERegistryKey key_;
};
using RegistryKeyConcurrencyTest = RegistryKeyTest;

TEST_F(RegistryKeyTest, ValuesSurviveInTheFileWhateverTheirNamesHold) {
  ASSERT_OK(key_.CreateKey(kUser, u"Software\\../ゲーム]\n"));
  EXPECT_OK(key_.SetStringValue(u"[a=b]", u"é 100%41\r\n[x]"));
  EXPECT_OK(key_.SetDWordValue(u"Count", 0x0A0D00FF));
  EXPECT_OK(key_.SetQWordValue(u"", 1ull << 63));
  EXPECT_OK(key_.SetRealValue(u"real", -0.1));

  ERegistryKey reader;
  ASSERT_OK(reader.OpenKey(*FindRegistryRoot(u"hkey_current_user"), u"SOFTWARE\\../ゲーム]\n\\",
                           RegistryAccess::kRead));
  EXPECT_EQ(reader.GetStringValue(u"[a=b]"), u"é 100%41\r\n[x]");
  EXPECT_EQ(reader.GetDWordValue(u"COUNT"), 0x0A0D00FFu);
  EXPECT_EQ(reader.GetQWordValue(u""), 1ull << 63);
  EXPECT_EQ(reader.GetRealValue(u"real"), -0.1);

  EXPECT_EQ(reader.GetStringValue(u"missing", u"default"), u"default");
  // A value of another type counts as missing, so the default comes back.
  EXPECT_EQ(reader.GetRealValue(u"Count", 2), 2);
  EXPECT_EQ(reader.GetDWordValue(u"real", 2), 2u);
  EXPECT_EQ(reader.DeleteValue(u"Count"), zamErrGeneral);
  EXPECT_OK(key_.DeleteValue(u"Count"));
  // The reader was opened before the deletion and still notices it, so an open key doesn't answer
  // from a copy of its own.
  EXPECT_EQ(reader.GetDWordValue(u"Count", 2), 2u);
}

TEST_F(RegistryKeyTest, OnlyLeavesCanBeDeleted) {
  EXPECT_EQ(key_.OpenKey(kUser, u"a"), zamErrGeneral);
  // This sibling only shares the first letter of its name with a, and must not pass for a subkey
  // when a is deleted below.
  ASSERT_OK(key_.CreateKey(kUser, u"ab"));
  ASSERT_OK(key_.CreateKey(kUser, u"a\\b"));
  EXPECT_EQ(ERegistryKey::DeleteKey(RegistryRoot::kLocalMachine, u"a\\b"), zamErrGeneral);
  EXPECT_EQ(ERegistryKey::DeleteKey(kUser, u"A"), zamErrGeneral);
  EXPECT_OK(ERegistryKey::DeleteKey(kUser, u"A\\B"));
  // key_ still refers to the deleted a\b, and writing through it must not bring the key back.
  EXPECT_EQ(key_.SetDWordValue(u"late", 1), zamErrGeneral);
  EXPECT_OK(ERegistryKey::DeleteKey(kUser, u"A"));
}

TEST_F(RegistryKeyTest, AFailedWriteIsReportedAndKeepsTheOldValue) {
  ASSERT_OK(key_.CreateKey(kUser, u"a"));
  ASSERT_OK(key_.SetDWordValue(u"value", 1));
  // Every write to /dev/full fails for lack of space, so the new contents can't be saved.
  std::filesystem::create_symlink("/dev/full", scratch_.Path("pimora/registry.new"));
  EXPECT_EQ(key_.SetDWordValue(u"value", 2), zamErrGeneral);
  EXPECT_EQ(key_.GetDWordValue(u"value"), 1u);
}

TEST_F(RegistryKeyConcurrencyTest, WritersLoseNothing) {
  constexpr std::u16string_view kNames = u"abcdefgh";
  {
    // The threads are joined at the end of this block, before the values are read.
    std::vector<std::jthread> writers;
    for (const char16_t name : kNames) {
      writers.emplace_back([name] {
        ERegistryKey key;
        EXPECT_OK(key.CreateKey(kUser, u"shared"));
        EXPECT_OK(key.SetDWordValue({&name, 1}, name));
      });
    }
  }
  ASSERT_OK(key_.OpenKey(kUser, u"shared"));
  for (const char16_t name : kNames) EXPECT_EQ(key_.GetDWordValue({&name, 1}), name);
}

}  // namespace
}  // namespace pimora
