#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/files/files.h"
#include "support/scratch_directory.h"

namespace pimora::platform {
namespace {

namespace fs = std::filesystem;

// Writes `text` over the file at `path` and commits it.
bool WriteOver(const std::u16string& path, std::string_view text) {
  ReplacementFile file = ReplacementFile::Open(path);
  return file.IsOpen() && file.Duplicate().Write(text.data(), text.size()) == text.size() &&
         file.Commit();
}

mode_t PermissionsOf(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_mode & ALLPERMS : 0;
}

constexpr uid_t kNobody = 65534;

// Runs `step` in a child process that has given up root for the user nobody, and gives its answer;
// nothing if the child could not become that user. Root may read any folder, so what a user may
// not do is tried as one.
std::optional<bool> AsAnotherUser(const std::function<bool()>& step) {
  constexpr int kAnsweredTrue = 0;
  constexpr int kAnsweredFalse = 1;
  constexpr int kNotBecome = 2;
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
      _exit(kNotBecome);
    }
    _exit(step() ? kAnsweredTrue : kAnsweredFalse);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return std::nullopt;
  if (WEXITSTATUS(status) == kNotBecome) return std::nullopt;
  return WEXITSTATUS(status) == kAnsweredTrue;
}

// A folder that its user may write but not list still takes the draft, so a writer that stops
// before its commit leaves the old file whole.
TEST(ReplacementFile, InAFolderThatMayNotBeReadTheOldFileStaysUntilTheCommit) {
  if (geteuid() != 0) GTEST_SKIP() << "taking another user's part needs root";
  const test::ScratchDirectory scratch;
  scratch.Write("slots/save", "old");
  ASSERT_EQ(chmod(scratch.Path().c_str(), 0711), 0);
  ASSERT_EQ(chown(scratch.Path("slots").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown(scratch.Path("slots/save").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(scratch.Path("slots").c_str(), 0300), 0);
  const std::u16string save = scratch.WidePath("slots/save");

  const auto write_and_stop = [&] {
    ReplacementFile file = ReplacementFile::Open(save);
    return file.IsOpen() && file.Duplicate().Write("new", 3) == 3;  // And never commits.
  };
  EXPECT_EQ(AsAnotherUser(write_and_stop), true);
  EXPECT_EQ(scratch.Read("slots/save"), "old");
  // The new file takes the name, but only a folder that may be read can be synced to keep it.
  EXPECT_EQ(AsAnotherUser([&] { return WriteOver(save, "new"); }), false);
  EXPECT_EQ(scratch.Read("slots/save"), "new");
  ASSERT_EQ(chmod(scratch.Path("slots").c_str(), 0700), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Path("slots")), {}), 1);
}

TEST(ReplacementFile, AFileWithTwoNamesIsWrittenOverUnderBoth) {
  const test::ScratchDirectory scratch;
  scratch.Write("save", "old");
  ASSERT_EQ(link(scratch.Path("save").c_str(), scratch.Path("other name").c_str()), 0);
  ASSERT_TRUE(WriteOver(scratch.WidePath("save"), "new"));
  EXPECT_EQ(scratch.Read("save"), "new");
  EXPECT_EQ(scratch.Read("other name"), "new");
}

TEST(ReplacementFile, KeepsExtendedAttributes) {
  const test::ScratchDirectory scratch;
  scratch.Write("save", "old");
  constexpr std::string_view kValue = "kept";
  if (setxattr(scratch.Path("save").c_str(), "user.pimora", kValue.data(), kValue.size(), 0) != 0) {
    GTEST_SKIP() << "this file system keeps no extended attributes";
  }
  ReplacementFile file = ReplacementFile::Open(scratch.WidePath("save"));
  ASSERT_TRUE(file.KeepsOldFile());
  ASSERT_TRUE(file.Duplicate().Write("new", 3) == 3 && file.Commit());
  EXPECT_EQ(scratch.Read("save"), "new");
  char value[16] = {};
  EXPECT_EQ(getxattr(scratch.Path("save").c_str(), "user.pimora", value, sizeof value),
            static_cast<ssize_t>(kValue.size()));
  EXPECT_EQ(std::string_view(value), kValue);
}

// What happens to the old file and its folder while the draft is written is what the commit finds.
TEST(ReplacementFile, CommitsIntoTheFolderItOpenedWithTheOldFilesPermissionsOfThen) {
  const test::ScratchDirectory scratch;
  scratch.Write("slots/save", "old");
  ASSERT_EQ(chmod(scratch.Path("slots/save").c_str(), 0600), 0);
  ReplacementFile file = ReplacementFile::Open(scratch.WidePath("slots/save"));
  ASSERT_TRUE(file.KeepsOldFile());
  ASSERT_EQ(file.Duplicate().Write("new", 3), 3U);

  ASSERT_EQ(chmod(scratch.Path("slots/save").c_str(), 0640), 0);
  fs::rename(scratch.Path("slots"), scratch.Path("moved"));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(scratch.Read("moved/save"), "new");
  EXPECT_EQ(PermissionsOf(scratch.Path("moved/save")), 0640U);
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Path("moved")), {}), 1);
}

}  // namespace
}  // namespace pimora::platform
