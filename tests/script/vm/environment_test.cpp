/*
 * Checks how the environment reads its XML configuration and which file a script gets when it
 * opens one by name. Configure wraps the given elements in a `script` document and loads it with a
 * scratch directory as base, so `$(CURRENT)` in a path leads into that directory. Tests then place
 * files in directories, an archive and the save directory, and tell by the contents which source
 * answered. Writing is tested the other way round, by looking where the file appeared.
 */
#include "script/vm/environment/environment.h"

#include <filesystem>

#include "base/io/memory_file.h"
#include "base/io/raw_file.h"
#include "codec/archive/archive.h"
#include "support/printers.h"
#include "support/scratch_directory.h"

namespace pimora {
namespace {

class Environment : public testing::Test {
 protected:
  ZAMError Configure(const std::string& elements) {
    const std::string document = "<script src=\"game.bin\">" + elements + "</script>";
    EMemoryFile file;
    file.Open(document.data(), document.size());
    environment_.SetBaseDirectory(scratch_.WidePath() + u"/", nullptr);
    return environment_.LoadConfiguration(file);
  }

  // The two bracketed results keep a file that was not found apart from one that gave fewer bytes
  // than its length.
  std::string Read(std::u16string_view name) {
    const auto file = environment_.OpenFile(name, kOpenForReading);
    if (!file) return "(missing)";
    std::string text(file->GetLength(), '\0');
    return file->ReadExactly(text.data(), text.size()) ? text : "(short)";
  }

  // The names are needed twice: the archive takes its directory when it is opened, and the
  // contents follow name by name. Each file holds the 7 bytes "archive", which identify the source
  // in Read.
  void WriteArchive(std::string_view archive_name, std::initializer_list<const char*> names) {
    TOVAKDirectory entries;
    for (const char* name : names) entries.AddFileEntry(name);
    const auto file = OpenRawFile(scratch_.WidePath(archive_name), kCreateForUpdate);
    TOVAKArchive archive;
    ASSERT_OK(archive.Open(*file, &entries));
    for (const char* name : names) {
      ASSERT_OK(archive.OpenFile(name));
      ASSERT_TRUE(archive.WriteExactly("archive", 7));
    }
    ASSERT_OK(archive.Close());
  }

  test::ScratchDirectory scratch_;
  RTMEnvironment environment_;
};

TEST_F(Environment, ReadsItsDocument) {
  ASSERT_OK(Configure(R"x(
      <envvar name="NAME" def="$(CURRENT)"/>
      <save_dir path="any"/>
      <save_dir path="$$(NAME)$(NONE)" version="6" accept_other_dir="true"/>
      <save_dir path="old" version="5.1"/>
      <save_dir path="minor" version="6.0"/>
      <save_dir path="other" platform="1"/>
      <icon id="a" src="a.ico"/><icon id="IDI_MAIN" src="main.ico"/>
      <display caption="Game" width="800" CooperationLevel="fullscreen" change_mode="True"/>)x"));
  EXPECT_EQ(environment_.GetScriptPath(), u"game.bin");
  // The entry with version 6 wins over the one without a version and over 5.1 and 6.0. Variables
  // are replaced in one pass: `$(NAME)` becomes the text `$(CURRENT)`, which is not expanded
  // again, and the unknown `$(NONE)` stays as written.
  EXPECT_EQ(environment_.GetSaveDirectory(), u"$$(CURRENT)$(NONE)");
  EXPECT_TRUE(environment_.AcceptsOtherDirectories());
  EXPECT_EQ(environment_.GetIconFiles().front(), u"main.ico");

  const DisplaySettings& display = environment_.Display();
  EXPECT_EQ(display.boot_name, u"Game");
  // The document gives no height, so 480 is the default.
  EXPECT_EQ(std::tuple(display.width, display.height, display.cooperation_level),
            std::tuple(800, 480, 3));
  // "True" with a capital does not count as true, unlike the "true" of `accept_other_dir`.
  EXPECT_FALSE(display.allows_mode_change);
}

TEST_F(Environment, LooksInDirectoryThenArchiveThenSaveDirectory) {
  scratch_.Write("data/first", "directory");
  for (const char* name : {"save/first", "save/second", "save/third"}) scratch_.Write(name, "save");
  ASSERT_OK(Configure(R"x(<file path="$(CURRENT)\data"/><archive path="$(CURRENT)\late.dat"/>
                          <save_dir path="$(CURRENT)\save"/>)x"));
  // The archive is configured but not yet there, which is no error; once written, it is used
  // without loading the configuration again.
  EXPECT_EQ(Read(u"second"), "save");

  WriteArchive("late.dat", {"first", "second"});
  EXPECT_EQ(Read(u"first"), "directory");
  EXPECT_EQ(Read(u"second"), "archive");
  EXPECT_EQ(Read(u"third"), "save");
  EXPECT_EQ(Read(u"fourth"), "(missing)");
}

TEST_F(Environment, ConfinesWritesToTheSaveDirectory) {
  scratch_.Write("data/precious", "kept");
  ASSERT_OK(Configure(R"x(<file path="$(CURRENT)\data"/><save_dir path="$(CURRENT)\save"/>)x"));
  EXPECT_TRUE(environment_.OpenFile(u"deep\\er/file", kOpenForWriting));
  // An absolute path is reduced to its file name and lands in the save directory.
  EXPECT_TRUE(environment_.OpenFile(scratch_.WidePath("absolute"), kOpenForWriting));
  // The file exists in the data directory, but creating makes a new one in the save directory and
  // leaves that one untouched.
  EXPECT_TRUE(environment_.OpenFile(u"precious", kFileCreate | kFileRead));
  // Going up with `..` past the save directory is refused, with either kind of slash.
  EXPECT_FALSE(environment_.OpenFile(u"deep/..\\..\\data/precious", kOpenForWriting));
  EXPECT_TRUE(std::filesystem::exists(scratch_.Path("save/deep/er/file")));
  EXPECT_TRUE(std::filesystem::exists(scratch_.Path("save/absolute")));
  EXPECT_EQ(scratch_.Read("data/precious"), "kept");

  // With other directories accepted, the same absolute path is now opened where it points.
  environment_.SetSaveDirectory(scratch_.WidePath("save"), true);
  EXPECT_TRUE(environment_.OpenFile(scratch_.WidePath("absolute"), kOpenForWriting));
  EXPECT_TRUE(std::filesystem::exists(scratch_.Path("absolute")));
}

}  // namespace
}  // namespace pimora
