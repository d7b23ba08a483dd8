// Install scripts, run by the real executable and checked with the system's own tools.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "base/io/memory_file.h"
#include "base/io/raw_file.h"
#include "codec/archive/archive.h"
#include "host/system/setup/file_copier.h"
#include "host/system/setup/file_list.h"
#include "script/vm/environment/environment.h"
#include "support/engine_sandbox.h"
#include "support/printers.h"
#include "support/virtual_desktop.h"

namespace pimora {
namespace {

using test::Xdotool;
using testing::HasSubstr;

// Install() prints every complaint.
constexpr char kPrelude[] = R"(
Option loose type
Include "testing.vdh"
DeclareType Setup
Prototype Integer SetSystemPerformance(Integer setting, Integer value) native
Prototype Integer Sleep(Integer time) native
Constant SettingAcceptOtherDirectories := 2, ArchiveCompressed := 1, ArchiveEnciphered := 2
Constant InstallDesktopShortcut := 1, InstallDesktopShortcutFixed := 256
Function void Install(Setup& setup, String root)
  String destination, source, message
  setup.BeginInstall(root)
  While lnot setup.IsFinishedInstall()
    If setup.InstallNextFile(destination, source) == 0
      setup.WaitForCurrentCopy(-1)
    EndIf
    setup.GetLastErrorMsg(message)
    If message != "" land lnot setup.IsFinishedInstall()
      Print(message)
    EndIf
  EndWhile
  setup.EndInstall()
EndFunc
Function void main(Reference arguments)
  SetSystemPerformance(SettingAcceptOtherDirectories, 1)
  String here := arguments[0]
  Setup setup
)";

// Each test fills the sandbox folder, runs the engine there on a script, and then checks the
// script's output and the files that it left.
class InstallScript : public testing::Test {
 protected:
  // The prelude leaves main open after declaring `here` and `setup`, so a body is just the
  // statements that follow, and Run closes the function. What `environment` holds goes to the
  // sandbox with the command, and may be variables or a program such as strace that starts the
  // engine.
  std::string Run(const std::string& body, const std::string& environment = {}) {
    sandbox_.Write("main.vds", kPrelude + body + "\nEndFunc\n");
    // The shell expands $PWD, so the script gets the sandbox's full path as its first argument.
    const test::EngineRun run = sandbox_.Run("main.vds \"$PWD\"", environment);
    EXPECT_EQ(run.status, 0) << run.errors;
    return run.output;
  }

  // The parentheses make the redirection cover the whole command line, so complaints from any part
  // of it appear in the result. A status other than 0 fails the test but does not stop it.
  std::string Shell(const std::string& command) {
    const auto result = test::RunCommand("cd '" + sandbox_.Path() + "' && (" + command + ") 2>&1");
    EXPECT_EQ(result.status, 0) << command << '\n' << result.output;
    return result.output;
  }

  void MakeDisc() {
    // In Shift-JIS the second byte of ソ and of 表 is that of a backslash, and "#" parts an archive
    // from its entry in a path, so this name breaks code that splits paths carelessly.
    sandbox_.Write("disc/表示/ソ#1.txt", "trail bytes, and no archive");
    sandbox_.Write("disc/empty", "");
    // "hollow" stays empty to show that folders without files are installed too.
    Shell("mkdir -p disc/a/b disc/hollow && seq 40000 > disc/a/b/long");
  }

  test::EngineSandbox sandbox_;
};

TEST_F(InstallScript, InstallsFoldersAndArchivesAndRemovesOnlyThose) {
  MakeDisc();
  // The link leads back to its own folder, so following it would never end. The script "run" must
  // still be executable once installed.
  Shell("echo 'exit 0' > run && chmod +x run && ln -s . disc/loop");
  // The tree is installed twice, once loose and once by way of the archive. Each copy has 228894
  // bytes of numbers and 27 of text, and "run" adds 7: 2 * 228921 + 7 = 457849. The shortcut in a
  // folder that does not exist returns 1.
  EXPECT_EQ(Run(R"(
    Setup packer
    packer.AddInstallArchiveDirectory("data.arc", "鍵", ArchiveCompressed | ArchiveEnciphered)
    packer.AddInstallDirectoryTree("data.arc\\x\\y", here + "/disc")
    Install(packer, here)
    setup.AddInstallDirectoryTree("deep\\loose", here + "/disc")
    setup.AddInstallArchiveTree("unpacked", here + "/data.arc", "鍵")
    setup.AddInstallFile("", here + "/run")
    Install(setup, here + "/games/one")
    Integer size
    Print(setup.GetTotalCopiedBytes(size))
    Print(size)
    String desktop := setup.GetDesktopDirectory()
    Print(setup.InstallCreateShortcutFile(desktop, "遊ぶ", here + "/games/one/run", "\"a $b\" 5%"))
    Print(setup.InstallCreateShortcutFile(here + "/nowhere", "lost", "run"))
    Print(setup.WriteInstalledLog("log.xml")))"),
            "457849\n457849\n0\n1\n0\n");
  // The link was not installed, so it has to go before the trees can be equal.
  Shell("rm disc/loop && diff -r disc games/one/deep/loose && diff -r disc games/one/unpacked/x/y");
  Shell("games/one/run && xmllint log.xml && desktop-file-validate home/Desktop/遊ぶ.desktop");
  // In a desktop entry "$" needs a backslash within quotes, which is itself escaped once more, and
  // "%" is doubled because a single one starts a field code.
  EXPECT_THAT(sandbox_.Read("home/Desktop/遊ぶ.desktop"), HasSubstr(R"(/run" "a \\$b" "5%%")"));

  RTMEnvironment environment;
  // These two bytes are 鍵 in Shift-JIS, the form in which the archive's key has to be given here.
  ASSERT_OK(environment.AddArchive(sandbox_.WidePath("data.arc"), "\x8C\xAE"));
  EXPECT_NE(environment.OpenFile(u"x/y/a/b/long", kOpenForReading), nullptr);

  // A file that is not in the log must survive the uninstall, and with it each folder on the way
  // to it.
  sandbox_.Write("games/one/unpacked/x/saved", "the user's");
  // The log is read back by a new process, so Uninstall knows only what the file tells it.
  // Deleting "games" then fails because the folder is not empty, which turns the last answer from
  // 0 to -1.
  EXPECT_EQ(Run(R"(
    Print(setup.ReadInstalledLog("log.xml"))
    setup.Uninstall(here + "/games/one")
    Print(setup.IsNecessaryRebootToDelete())
    setup.DeleteInstalledFile(here + "/games")
    Print(setup.IsNecessaryRebootToDelete()))"),
            "0\n0\n-1\n");
  EXPECT_EQ(Shell("find games home/Desktop"),
            "games\ngames/one\ngames/one/unpacked\ngames/one/unpacked/x\n"
            "games/one/unpacked/x/saved\nhome/Desktop\n");
}

TEST_F(InstallScript, ReportsEachFailureAndGoesOn) {
  sandbox_.Write("a", std::string(3000, 'a'));
  sandbox_.Write("b", "b");
  // The archive is enciphered but not compressed, so the 3000 bytes of "a" keep their length in
  // it.
  Run(R"(
    setup.AddInstallArchiveDirectory("bad.arc", "", ArchiveEnciphered)
    setup.AddInstallFile("bad.arc", here + "/a")
    Install(setup, here))");
  std::string damaged = sandbox_.Read("bad.arc");
  // One flipped bit among the file's bytes is enough to make its checksum differ.
  damaged[damaged.size() - 1000] ^= 1;
  sandbox_.Write("bad.arc", damaged);
  // Opening /dev/full works but each write to it fails as if the disk were full.
  Shell("mkdir -p out/full && ln -s /dev/full out/full/b");

  // The sandbox's path may end in a slash and $PWD does not, so the slash is cut off to match the
  // messages.
  const std::string here = sandbox_.Path().substr(0, sandbox_.Path().find_last_not_of('/') + 1);
  // The entries fail in turn: a wrong checksum, a missing source, a full disk, a file copied onto
  // itself and an archive inside another archive. The last entry has to be installed all the same,
  // and writing the log to a full disk returns 1.
  EXPECT_EQ(Run(R"(
    setup.AddInstallFile("damaged", here + "/bad.arc#a")
    setup.AddInstallFile("damaged", here + "/missing")
    setup.AddInstallFile("full", here + "/b")
    setup.AddInstallFile(here, here + "/a")
    setup.AddInstallArchiveDirectory("outer")
    setup.AddInstallArchiveDirectory("outer\\inner")
    setup.AddInstallFile("last", here + "/b")
    Install(setup, here + "/out")
    Print(setup.WriteInstalledLog("/dev/full")))"),
            "ファイルのチェックサムが一致しません。\n" + here + "/missing を開けませんでした。\n" +
                "ファイルの書き出しに失敗しました。\n" + here + "\\a を開けませんでした。\n" +
                here + "/out\\outer#\\inner アーカイブを開始できませんでした。\n1\n");
  // Opening the destination of the copy onto itself for writing would have emptied its source.
  EXPECT_EQ(sandbox_.Read("a").size(), 3000U);
  EXPECT_EQ(sandbox_.Read("out/last/b"), "b");
}

// Also under the longest names that the system takes, of one byte or three to a character.
TEST_F(InstallScript, ReplacesAFileThatIsThereWhateverTheCaseOfItsName) {
  std::string longest_japanese;
  // 表 takes 3 bytes in UTF-8, so 85 of them make 255, the most that a file name may have. A hidden
  // draft cannot be named by adding to such a name.
  for (int i = 0; i < 85; ++i) longest_japanese += "表";
  const std::string longest[] = {std::string(255, 'n'), longest_japanese};
  sandbox_.Write("disc/Data/save.txt", "new");
  sandbox_.Write("game/data/SAVE.TXT", "an older and longer text");
  for (const std::string& name : longest) {
    sandbox_.Write("disc/Data/" + name, "new");
    sandbox_.Write("game/data/" + name, "old");
  }
  EXPECT_EQ(Run(R"(
    setup.AddInstallDirectoryTree("", here + "/disc")
    Install(setup, here + "/game"))"),
            "");
  // The count includes hidden files, so it shows both that no draft is left and that save.txt did
  // not appear beside SAVE.TXT.
  EXPECT_EQ(Shell("ls -A game/data | wc -l"), "3\n");
  EXPECT_EQ(sandbox_.Read("game/data/SAVE.TXT"), "new");
  for (const std::string& name : longest) EXPECT_EQ(sandbox_.Read("game/data/" + name), "new");
}

// The replacement of a file that only its owner may read is never open to others, not even while
// it is being given the old file's permissions, which the system is told to take its time over.
TEST_F(InstallScript, KeepsAPrivateFilePrivateWhileItIsReplaced) {
  if (test::RunCommand("strace -V").status != 0) GTEST_SKIP() << "no strace";
  sandbox_.Write("disc/save.txt", "new");
  sandbox_.Write("game/save.txt", "old");
  Shell("chmod 600 game/save.txt");
  // The watcher starts before the install and looks for the draft every 10 ms, up to 1000 times.
  // The install is held for a second before each fchmod, which leaves time for many looks. If no
  // draft is ever seen the result is empty and the comparison below fails.
  auto modes = std::async(std::launch::async, [&] {
    return Shell(
        "for attempt in $(seq 1000); do"
        " stat -c %a game/.save.txt.*.part 2>/dev/null && break; sleep 0.01; done");
  });
  // A traced process cannot look for leaks.
  EXPECT_EQ(Run(R"(
    setup.AddInstallFile("", here + "/disc/save.txt")
    Install(setup, here + "/game"))",
                "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq -o /dev/null"
                " -e trace=fchmod -e inject=fchmod:delay_enter=1000000"),
            "");
  // Waiting for the watcher comes first, as it still runs commands in the sandbox.
  EXPECT_EQ(modes.get(), "600\n");
  EXPECT_EQ(sandbox_.Read("game/save.txt"), "new");
  EXPECT_EQ(Shell("stat -c %a game/save.txt"), "600\n");
}

// A file that may be changed is written where it is, as it always was, when its folder takes no new
// names, when the folder is shared and lets only the file's owner replace it, and when the new file
// could not be given the old one's owner and group. One that may not be changed is left alone.
TEST_F(InstallScript, ReplacesOnlyWhatTheUserMayChange) {
  if (geteuid() != 0) GTEST_SKIP() << "taking another user's part needs root";
  // As seen by an ordinary user, "locked" takes no new files, "shared" has the sticky bit, so only
  // a file's owner may rename over it, and "open" allows replacing but would leave the new file
  // with another owner.
  const std::string folders[] = {"locked", "shared", "open"};
  sandbox_.Write("disc/save.txt", "new");
  sandbox_.Write("disc/fixed.txt", "new");
  for (const std::string& folder : folders) {
    sandbox_.Write(folder + "/save.txt", "an older and longer text");
    sandbox_.Write(folder + "/log.xml", "old");
  }
  sandbox_.Write("open/fixed.txt", "old");
  // The sandbox's own folder needs 755 so that the other user can enter it. Only open/fixed.txt is
  // read-only, in a folder that would allow it to be replaced.
  Shell(
      "chmod 755 . disc locked && chmod 777 home open && chmod 1777 shared &&"
      " chmod 666 locked/* shared/* open/* && chmod 444 open/fixed.txt");
  const std::string here = sandbox_.Path().substr(0, sandbox_.Path().find_last_not_of('/') + 1);
  // The engine runs as user and group 65534 with no further groups, while the files belong to
  // root. Only the read-only file may be reported.
  EXPECT_EQ(Run(R"(
    setup.AddInstallFile("", here + "/disc/save.txt")
    setup.AddInstallFile(here + "/open", here + "/disc/fixed.txt")
    setup.AddInstallFile(here + "/open", here + "/disc/save.txt")
    setup.AddInstallFile(here + "/shared", here + "/disc/save.txt")
    Install(setup, here + "/locked")
    Print(setup.WriteInstalledLog(here + "/locked/log.xml"))
    Print(setup.WriteInstalledLog(here + "/shared/log.xml"))
    Print(setup.WriteInstalledLog(here + "/open/log.xml")))",
                "setpriv --reuid=65534 --regid=65534 --clear-groups"),
            here + "/open\\fixed.txt を開けませんでした。\n0\n0\n0\n");
  EXPECT_EQ(sandbox_.Read("open/fixed.txt"), "old");
  for (const std::string& folder : folders) {
    EXPECT_EQ(sandbox_.Read(folder + "/save.txt"), "new") << folder;
    EXPECT_THAT(sandbox_.Read(folder + "/log.xml"), HasSubstr("save.txt")) << folder;
    // Writing in place keeps root as the owner and 666 as the mode, where a renamed draft would
    // belong to 65534.
    EXPECT_EQ(Shell("cd " + folder + " && stat -c '%u:%g %a' save.txt log.xml"),
              "0:0 666\n0:0 666\n")
        << folder;
  }
  // No draft may be left in the folders where one could have been made.
  EXPECT_EQ(Shell("ls -A shared open"),
            "open:\nfixed.txt\nlog.xml\nsave.txt\n\nshared:\nlog.xml\nsave.txt\n");
}

// A file whose hidden twin would pass the longest path that the system takes is written in place.
TEST_F(InstallScript, ReplacesAFileAtTheLongestPath) {
  // Linux allows 4096 bytes for a path, of which the closing zero takes one.
  constexpr size_t kLongestPath = 4095;
  const std::string name(100, 'f');
  const std::string step(200, 'd');
  std::string folder = "game";
  // What the last folder's name may take, which steps of 200 leave between 51 and 251 bytes.
  const auto room = [&] { return kLongestPath - sandbox_.Path(folder).size() - 2 - name.size(); };
  int steps = 0;
  // A step takes 201 bytes with its slash. Going on only above 251 leaves at least 51 for the last
  // name, so it cannot be empty, and at most 251, within the 255 that one name may have.
  for (; room() > 1 + step.size() + 50; ++steps) folder += "/" + step;
  const std::string last(room(), 'e');
  folder += "/" + last;
  ASSERT_EQ(sandbox_.Path(folder + "/" + name).size(), kLongestPath);
  sandbox_.Write("disc/" + name, "new");
  sandbox_.Write(folder + "/" + name, "an older and longer text");
  // The folder is put together by the script, as a literal text would be too long.
  EXPECT_EQ(Run(R"(
    String folder := "game"
    Integer steps := 0
    While steps < )" +
                std::to_string(steps) + R"(
      folder := folder + "/)" +
                step + R"("
      steps := steps + 1
    EndWhile
    folder := folder + "/)" +
                last + R"("
    setup.AddInstallFile(folder, here + "/disc/)" +
                name + R"(")
    Install(setup, here)
    Print(setup.WriteInstalledLog(here + "/" + folder + "/)" +
                name + R"(")))"),
            "0\n");
  // The log is written over the file that was just installed, so both ways of writing meet the
  // same path. Finding the file's name inside shows that the log took the place of its text.
  EXPECT_THAT(sandbox_.Read(folder + "/" + name), HasSubstr(name));
}

// Hidden files that an earlier process left behind when it was stopped half-way do not stop a later
// one that was given the same number, as happens from one start of a machine to the next.
TEST_F(InstallScript, ReplacesPastWhatAStoppedProcessLeftBehind) {
  if (geteuid() != 0) GTEST_SKIP() << "numbering processes anew needs root";
  sandbox_.Write("disc/save.txt", "new");
  sandbox_.Write("game/save.txt", "old");
  sandbox_.Write("log.xml", "old");
  // A new process namespace counts from 1, so the engine gets one of the first few numbers. Drafts
  // for processes 1 to 3 stand ready beside both files, three for each process, so the first names
  // that it tries may be taken.
  Shell(
      "for process in 1 2 3; do for draft in 0 1 2; do"
      " echo left > game/.save.txt.$process-$draft.part;"
      " echo left > .log.xml.$process-$draft.part; done; done");
  EXPECT_EQ(Run(R"(
    setup.AddInstallFile("", here + "/disc/save.txt")
    Install(setup, here + "/game")
    Print(setup.WriteInstalledLog(here + "/log.xml")))",
                "unshare --pid --fork --mount-proc"),
            "0\n");
  EXPECT_EQ(sandbox_.Read("game/save.txt"), "new");
  EXPECT_THAT(sandbox_.Read("log.xml"), HasSubstr("save.txt"));
}

// A killed install leaves a hidden draft beside each file that it was replacing. Installing the
// file again, and uninstalling its folder, remove the drafts of processes that have gone, but not
// the draft of one that still runs.
TEST_F(InstallScript, RemovesWhatAKilledInstallLeftBehind) {
  sandbox_.Write("disc/save.txt", "new");
  sandbox_.Write("disc/kept/data", "new");
  // The same script runs twice, first to install and later to install over the result.
  const std::string install = R"(
    setup.AddInstallDirectoryTree("tree", here + "/disc")
    Install(setup, here + "/game")
    Print(setup.WriteInstalledLog("log.xml")))";
  EXPECT_EQ(Run(install), "0\n");
  // The shell prints its own number and has ended by the time Shell returns, so the number belongs
  // to no running process. Converting it to an integer drops the line break.
  const std::string gone = std::to_string(std::stoi(Shell("sh -c 'echo $$'")));
  // The test itself is a process that surely runs until the checks are done.
  const std::string running = std::to_string(getpid());
  // Two drafts belong to installed files and to a process that has gone, one to a process that
  // still runs, and the last to a file, "other", that was never installed.
  for (const std::string& draft :
       {".save.txt." + gone + "-0.part", "kept/.data." + gone + "-7.part",
        "kept/.data." + running + "-0.part", "kept/.other." + gone + "-0.part"}) {
    sandbox_.Write("game/tree/" + draft, "left");
  }

  EXPECT_EQ(Run(install), "0\n");
  // Installing again clears only drafts of the files that it writes, so the one for "other" stays
  // along with the running process's.
  EXPECT_EQ(Shell("cd game/tree && find . | sort"), ".\n./kept\n./kept/.data." + running +
                                                        "-0.part\n./kept/.other." + gone +
                                                        "-0.part\n./kept/data\n./save.txt\n");
  EXPECT_EQ(Run(R"(
    Print(setup.ReadInstalledLog("log.xml"))
    setup.Uninstall(here + "/game"))"),
            "0\n");
  // Uninstalling clears the folder's drafts of gone processes, "other" included. The running
  // process's draft stays and keeps its two folders from being removed.
  EXPECT_EQ(Shell("find game | sort"),
            "game\ngame/tree\ngame/tree/kept\ngame/tree/kept/.data." + running + "-0.part\n");
}

// A file that is mounted on its own, as a container may be given one, cannot be renamed over, so it
// is written in place.
TEST_F(InstallScript, ReplacesAFileMountedOnItsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  const std::string names[] = {"save.txt", "log.xml"};
  sandbox_.Write("disc/save.txt", "new");
  // The files in "outside" appear in "game" through the mounts, so whatever is written there can
  // be read back outside.
  for (const std::string& name : names) {
    sandbox_.Write("outside/" + name, "an older and longer text");
    sandbox_.Write("game/" + name, "");
  }
  for (const std::string& name : names) {
    const std::string mount = "mount --bind '" + sandbox_.Path("outside/" + name) + "' '" +
                              sandbox_.Path("game/" + name) + "' 2>&1";
    if (test::RunCommand(mount).status != 0) GTEST_SKIP() << "no file can be mounted here";
  }
  const std::string output = Run(R"(
    setup.AddInstallFile("", here + "/disc/save.txt")
    Install(setup, here + "/game")
    Print(setup.WriteInstalledLog(here + "/game/log.xml")))");
  // The listing is taken while the files are still mounted, and the checks wait until the mounts
  // are undone.
  const std::string listing = Shell("ls -A game");
  for (const std::string& name : names) {
    EXPECT_EQ(test::RunCommand("umount '" + sandbox_.Path("game/" + name) + "'").status, 0);
  }
  EXPECT_EQ(output, "0\n");
  EXPECT_EQ(listing, "log.xml\nsave.txt\n");
  // The text is now shorter than the old one, so writing in place must also cut the file to its
  // new length.
  EXPECT_EQ(sandbox_.Read("outside/save.txt"), "new");
  EXPECT_THAT(sandbox_.Read("outside/log.xml"), HasSubstr("save.txt"));
}

// ".." after a link leaves the folder that the link leads to, as the system sees it, so the log
// names the files that were written and no others.
TEST_F(InstallScript, LogsWhatWasWrittenBeyondALinkAndRemovesOnlyThat) {
  sandbox_.Write("disc/app.txt", "installed");
  sandbox_.Write("game/app.txt", "the user's");
  // The system reads link/../game as real/game, while dropping "link/.." from the text would give
  // the user's own "game".
  Shell("mkdir -p real/inner && ln -s real/inner link");
  Run(R"(
    setup.AddInstallFile("", here + "/disc/app.txt")
    Install(setup, here + "/link/../game")
    setup.Uninstall(here + "/link/../game"))");
  // The installed copy and the folder made for it are gone from "real", and the user's app.txt is
  // untouched.
  EXPECT_EQ(Shell("find game real | sort"), "game\ngame/app.txt\nreal\nreal/inner\n");
}

// A link goes on pointing where it did, also to a file that is not there yet.
TEST_F(InstallScript, WritesTheLogThroughALinkToAFileNotYetMade) {
  Shell("mkdir elsewhere && ln -s elsewhere/log.xml log.xml");
  sandbox_.Write("disc/app.txt", "installed");
  EXPECT_EQ(Run(R"(
    setup.AddInstallFile("", here + "/disc/app.txt")
    Install(setup, here + "/game")
    Print(setup.WriteInstalledLog(here + "/log.xml")))"),
            "0\n");
  // Renaming a finished log over the link would have turned it into an ordinary file.
  EXPECT_EQ(Shell("readlink log.xml"), "elsewhere/log.xml\n");
  EXPECT_THAT(sandbox_.Read("elsewhere/log.xml"), HasSubstr("app.txt"));
}

// A file or an archive that is there already stays whole until all of its replacement is written.
TEST_F(InstallScript, AReplacementThatDoesNotFitLeavesTheOldFileAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  // 100000 random bytes cannot fit into the 64 KiB file system mounted below, even compressed,
  // while "little" can.
  Shell("mkdir -p disk && head -c 100000 /dev/urandom > big && echo small > little");
  if (test::RunCommand("mount -t tmpfs -o size=64k tmpfs '" + sandbox_.Path("disk") + "' 2>&1")
          .status != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  // The old file is in capitals, so the replacement for "big" has to find it by a name of
  // different case.
  Shell("mkdir disk/game && echo old > disk/game/BIG && echo old > disk/game/data.arc");
  const std::string output = Run(R"(
    String message
    setup.AddInstallFile("", here + "/big")
    setup.AddInstallFile("", here + "/little")
    setup.AddInstallArchiveDirectory("data.arc")
    setup.AddInstallFile("data.arc", here + "/big")
    Install(setup, here + "/disk/game")
    Print(setup.GetLastErrorMsg(message)))");
  // What the disk holds disappears when it is unmounted, so all of it is read first and checked
  // afterwards.
  const std::string listing = Shell("ls -A disk/game");
  const std::string little = sandbox_.Read("disk/game/little");
  const std::string big = sandbox_.Read("disk/game/BIG");
  const std::string archive = sandbox_.Read("disk/game/data.arc");
  EXPECT_EQ(test::RunCommand("umount '" + sandbox_.Path("disk") + "'").status, 0);

  EXPECT_EQ(output, "ファイルの書き出しに失敗しました。\nファイルの書き出しに失敗しました。\n2\n");
  // Neither failure leaves a draft, and the small file is installed although the big one failed.
  EXPECT_EQ(listing, "BIG\ndata.arc\nlittle\n");
  EXPECT_EQ(little, "small\n");
  EXPECT_TRUE(big == "old\n" && archive == "old\n") << big.size() << " " << archive.size();
}

// Ending an install between two files of an archive leaves an archive that was there as it was, and
// a new one with what was written.
TEST_F(InstallScript, EndingBetweenTheFilesOfAnArchiveKeepsTheOldOne) {
  sandbox_.Write("a", "first");
  sandbox_.Write("b", "second");
  sandbox_.Write("game/data.arc", "old");
  // One Setup runs both installs from the same list. Each ends after the first of the archive's
  // two files, once over an existing archive and once in a folder without one.
  Run(R"(
    String destination, source
    setup.AddInstallArchiveDirectory("data.arc")
    setup.AddInstallFile("data.arc", here + "/a")
    setup.AddInstallFile("data.arc", here + "/b")
    setup.BeginInstall(here + "/game")
    setup.InstallNextFile(destination, source)
    setup.WaitForCurrentCopy(-1)
    setup.EndInstall()
    setup.BeginInstall(here + "/fresh")
    setup.InstallNextFile(destination, source)
    setup.WaitForCurrentCopy(-1)
    setup.EndInstall())");
  EXPECT_EQ(Shell("ls -A game fresh"), "fresh:\ndata.arc\n\ngame:\ndata.arc\n");
  EXPECT_EQ(sandbox_.Read("game/data.arc"), "old");
  // "first" alone has 5 bytes, so a larger file shows that it was written in an archive's form.
  EXPECT_GT(sandbox_.Read("fresh/data.arc").size(), 5U);
}

// Remembers the size of every read.
class CountedReads : public EMemoryFile {
 public:
  using EMemoryFile::EMemoryFile;
  // Keeps the size that was asked for, not the number of bytes that came back.
  size_t Read(void* buffer, size_t size) override {
    reads.push_back(size);
    return EMemoryFile::Read(buffer, size);
  }
  std::vector<size_t> reads;
};

TEST(FileCopier, CopiesInBlocksOf64KiB) {
  // One byte more than two blocks makes the last read a short one: 131073 = 65536 + 65536 + 1.
  const std::vector<uint8_t> bytes(65536 * 2 + 1, 7);
  CountedReads source(bytes);
  EMemoryFile destination;
  // Declared after both files, the copier is destroyed before them.
  FileCopier copier;
  ASSERT_OK(copier.Start());
  copier.Copy({.source = &source,
               .destination = &destination,
               .finish_source = [] { return true; },
               .finish_destination = [](bool) { return true; }});
  // The copy runs on the copier's own thread, so nothing may be checked before this event. ASSERT
  // ends the test here if the copy takes more than 10 seconds.
  ASSERT_TRUE(copier.FinishedEvent().Wait(10000));
  EXPECT_EQ(source.reads, (std::vector<size_t>{65536, 65536, 1}));
  EXPECT_TRUE(std::ranges::equal(destination.GetBytes(), bytes));
  EXPECT_EQ(copier.GetProgress().total_copied, bytes.size());
}

TEST_F(InstallScript, EndingCancelsALongCopy) {
  // The file is sparse and its copy goes to /dev/null, so a terabyte takes no disk space and yet
  // cannot be copied within the 20 ms that the script waits.
  Shell("truncate -s 1T huge && mkdir out && ln -s /dev/null out/huge");
  // The wait runs out and prints 4. Starting another file or another install while the copy runs
  // is refused, and the two answers add up to 2. EndInstall stops the copy, after which the
  // message says that it was cancelled.
  EXPECT_EQ(Run(R"(
    String destination, source, message
    setup.AddInstallFile("", here + "/huge")
    setup.BeginInstall(here + "/out")
    setup.InstallNextFile(destination, source)
    Print(setup.WaitForCurrentCopy(20))
    Print(setup.InstallNextFile(destination, source) + setup.BeginInstall("elsewhere"))
    Print(setup.GetLastErrorMsg(message))
    setup.EndInstall()
    Print(setup.GetLastErrorMsg(message))
    Print(message))"),
            "4\n2\n5\n2\nキャンセルしました。\n");
}

TEST_F(InstallScript, RefusesEntriesThatLeadOutOfTheDestination) {
  {
    // The names try a parent folder, a root, a drive and a folder called "..", with one good name
    // among them. The inner block closes the archive before it is read.
    TOVAKDirectory entries;
    for (const char* name : {"../up", "\\root", "c:x", "good"}) entries.AddFileEntry(name);
    entries.AddFileEntry("..", kArchiveDirectoryAttribute);
    const auto file = OpenRawFile(sandbox_.WidePath("evil.arc"), kOpenForWriting);
    TOVAKArchive archive;
    ASSERT_OK(archive.Open(*file, &entries));
  }
  EFileList list;
  // The call reports failure for the bad names but still adds the good one: the list has the
  // single folder "game", and that folder has a single element.
  EXPECT_TRUE(list.AddArchiveTree(u"game", sandbox_.WidePath("evil.arc"), {}).Failed());
  EXPECT_EQ(list.GetSetup()->GetElementCount(), 1);
  EXPECT_EQ(list.AddDirectory(u"game").GetElementCount(), 1);
}

TEST(FileList, NestsDirectoriesAtWholeNamesOnly) {
  EFileList list;
  // The references are used after later calls, so adding a directory must not move the ones that
  // are there.
  EDescription& unnamed = list.AddDirectory(u"");
  EDescription& app = list.AddDirectory(u"/App");
  EDescription& data = list.AddDirectory(u"/App\\data\\");
  // An empty name matches no other directory, so the ones added later are not nested in it.
  EXPECT_EQ(unnamed.GetElementCount(), 0);
  EXPECT_EQ(data.GetParent(), &app);
  // Letter case and the kind of slash do not matter, and x, which was never added, gets no
  // directory of its own in between.
  EXPECT_EQ(list.AddDirectory(u"/app/DATA/x/y").GetParent(), &data);
  // "/Apple" starts with the letters of "/App" but is a different name, so it goes to the top.
  EXPECT_EQ(list.AddDirectory(u"/Apple").GetParent(), list.GetSetup());

  EDescription& file = list.AddFile(u"/App", u"a/readme.txt");
  // A second file of the same name in the same folder, whatever its case, takes over the first
  // one's entry, and the path is then that of the later source.
  EXPECT_EQ(&list.AddFile(u"/App/", u"b/README.TXT"), &file);
  EXPECT_EQ(EFileList::PathOf(file).view(), u"b/README.TXT");
}

TEST_F(InstallScript, DigestsAndDiskSizeAgreeWithOtherTools) {
  // `tail -c +4` starts at the fourth byte, which matches Seek(3) in the script, so both sides
  // digest the last 200120 bytes. Of the disk's sizes only the total is compared, because the free
  // space can change between the two runs.
  const std::string expected = Shell(
      "head -c 200123 /dev/urandom > noise && tail -c +4 noise > rest &&"
      " md5sum < rest | cut -c-32 | tr a-f A-F &&"
      " python3 -c 'import zlib; print(zlib.crc32(open(\"rest\", \"rb\").read()))' &&"
      " df -B1 --output=size . | tail -1 | tr -d ' '");
  // The digest reads the file to its end, so the script seeks again before the CRC.
  EXPECT_EQ(Run(R"(
    File file
    file.Open("noise")
    file.Seek(3)
    Print(setup.MakeMD5Digest(file))
    file.Seek(3)
    Print(setup.CalcCRC32(file))
    Integer available, total, unused
    setup.GetDiskFreeSpace(here, available, total, unused)
    Print(total))"),
            expected);
}

// The holder runs in the background until its output says "held", and a second process must then
// be told -1. Killing the holder gives it no chance to clean up, so the 0 that follows shows that
// the mark ends with its process.
TEST_F(InstallScript, BootCheckSeesAnotherProcessUntilItIsKilled) {
  // The call is left open so that the holder can add a second argument and the checker can close
  // it. The slash in the name would be wrong in a plain file name.
  const std::string check = "Print(setup.BootCheck(\"ゲーム/1\"";
  sandbox_.Write("hold.vds",
                 std::string(kPrelude) + check + ", 1))\nPrint(\"held\")\nSleep(60000)\nEndFunc\n");
  sandbox_.Write("check.vds", std::string(kPrelude) + check + "))\nEndFunc\n");
  // The engine runs under `timeout`, whose child is the one to kill.
  EXPECT_EQ(Shell("(" + sandbox_.Command("hold.vds .") +
                  " > held) & runner=$! &&"
                  " until grep -qs held held || ! kill -0 $runner; do sleep 0.05; done && (" +
                  sandbox_.Command("check.vds .") +
                  ") && kill -KILL $(pgrep -P $runner) &&"
                  " { ! wait $runner; } 2>/dev/null && (" +
                  sandbox_.Command("check.vds .") + ")"),
            "-1\r\n0\r\n");
  // This output comes straight from the engine, so its lines end in a carriage return and a line
  // feed, which Run's results do not show.
  EXPECT_EQ(sandbox_.Read("held"), "0\r\nheld\r\n");
}

TEST_F(InstallScript, ShellExecuteRunsProgramsAndHandsOverDocuments) {
  sandbox_.Write("bin/xdg-open", "#!/bin/sh\nprintf '[%s]' \"$@\"\n");
  sandbox_.Write("-notes.txt", "");
  Shell("chmod +x bin/xdg-open");
  const auto launch = [&](const std::string& arguments) {
    // Putting the sandbox's "bin" first in PATH makes the engine find this xdg-open before the
    // system's.
    return Run("setup.ShellExecute(" + arguments + ")", "PATH=\"$PWD/bin:$PATH\"");
  };
  // Quotes group words, but "$c" arrives as it is, so no shell has expanded it.
  EXPECT_EQ(launch(R"("open", here + "/bin/xdg-open", "\"a b\" $c")"), "[a b][$c]");
  // The backslash and the wrong case are resolved to the real file, and the full path keeps a name
  // that starts with "-" from looking like an option.
  EXPECT_EQ(launch(R"("", here + "\\-NOTES.txt")"), "[" + sandbox_.Path("-notes.txt") + "]");
  EXPECT_EQ(launch(R"("open", "mailto:a@b")"), "[mailto:a@b]");
  // Text that is neither a file nor an address but looks like an option is not handed over at all,
  // or "[--help]" would be printed.
  EXPECT_EQ(launch(R"("open", "--help")"), "");
}

TEST_F(InstallScript, TheDialogTakesChoicesShowsProgressAndCancels) {
  const test::VirtualDesktop desktop;
  ASSERT_TRUE(desktop.IsRunning());
  Shell("mkdir -p games/sub");
  // The script waits inside the dialog until it is answered, so it runs on another thread while
  // this one types and clicks.
  auto output = std::async(std::launch::async, [&] {
    return Run(R"(
      String path := here + "/games/new"
      Integer options := InstallDesktopShortcut | InstallDesktopShortcutFixed | 16
      Print(setup.CreateInstallationDialog(path, options, "Setup"))
      Print(options)
      Print(path)
      setup.SetInstallationDialogFileText("データ.arc")
      setup.SetInstallationDialogProgress(500, 250)
      While setup.IsInstallationDialogCanceled() == 0
        Sleep(10)
      EndWhile
      Print(setup.CreateInstallationDialog(path)))",
               std::string("PIMORA_UNATTENDED=0 SDL_VIDEODRIVER=x11 DISPLAY=") + getenv("DISPLAY"));
  });
  const std::string dialog = test::WaitForWindow("Setup");
  // Keys go to whichever window is active, so each group of them waits for the focus to arrive.
  // While no window is active neither case counts as reached.
  const auto wait_for_focus = [&](bool on_dialog) {
    EXPECT_TRUE(test::Eventually([&] {
      const std::string active = Xdotool("getactivewindow 2>/dev/null");
      return !active.empty() && (active == dialog) == on_dialog;
    }));
  };
  wait_for_focus(true);
  Xdotool("key Tab space");  // The browser opens at "games", with ".." and "sub" in its list.
  wait_for_focus(false);
  // The keys pick "sub" in the list and confirm it, after which the dialog's path is games/sub.
  Xdotool("key Tab Down Return Tab Return");
  wait_for_focus(true);
  // The path gets "/x" added. The options start as 1 + 256 + 16 = 273, and the space bar adds 2,
  // which gives the 275 expected below.
  Xdotool("key shift+Tab slash x Tab Tab space Return");  // Passes over the fixed option.

  const test::ScreenArea area = test::GetClientArea(dialog).value_or(test::ScreenArea());
  const auto filled_percent = [&](int y) {
    const std::vector<uint32_t> bar = test::CaptureScreen({area.x + 47, area.y + y, 333, 1});
    // Adding 166, half of 333, rounds to the nearest percent: 83 filled pixels give (8300 + 166) /
    // 333 = 25.
    return (std::ranges::count(bar, 0x2A6FC9U) * 100 + 166) / 333;
  };
  // Progress is given in thousandths, so 250 fills a quarter of the upper bar and 500 half of the
  // lower one. The script sets both in one call, so only the first needs waiting for.
  EXPECT_TRUE(test::Eventually([&] { return filled_percent(250) == 25; }));
  EXPECT_EQ(filled_percent(300), 50);
  Xdotool("mousemove --window " + dialog + " 340 364 click 1");
  // Getting the output waits for the script to end, which it does only after the click has
  // cancelled the dialog. The last 1 is the answer to the dialog that was asked for after that.
  EXPECT_EQ(output.get(), "0\n275\n" + sandbox_.Path("games/sub/x") + "\n1\n");
}

}  // namespace
}  // namespace pimora
