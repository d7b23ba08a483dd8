// What a script's File does to the world outside: other tools, pipes, archives and full disks.

#include <gmock/gmock.h>

#include <unistd.h>

#include <filesystem>

#include "base/io/raw_file.h"
#include "codec/archive/archive.h"
#include "support/engine_sandbox.h"
#include "support/printers.h"

namespace pimora::test {
namespace {

// gtest builds a new fixture, and so a new `sandbox_`, for each test. Several calls of Run in one
// test share that sandbox: `test.vds` is overwritten, while files that an earlier script wrote are
// still there.
class ScriptFiles : public testing::Test {
 protected:
  // A script whose `main` is `body`, with a File `file` at hand.
  void WriteScript(const std::string& name, const std::string& body) {
    // `body` goes inside `main` after the declaration of `file`, so it must not declare `file`
    // again or hold functions of its own.
    sandbox_.Write(name,
                   "Option loose type\nInclude \"testing.vdh\"\n"
                   "Function void main()\nFile file\n" +
                       body + "\nEndFunc\n");
  }

  // A bad exit status is recorded without ending the test, so the caller's comparison of the
  // output still runs and shows how far the script came.
  std::string Run(const std::string& body) {
    WriteScript("test.vds", body);
    const EngineRun run = sandbox_.Run("test.vds");
    EXPECT_EQ(run.status, 0) << run.errors;
    return run.output;
  }

  EngineSandbox sandbox_;
};

// Expects `file` to be open already. For the output of `seq n` both printed values are n: a loop
// that ran once too often would raise the count, and one that stopped early would print a smaller
// last line.
constexpr char kCountLines[] = R"(
  String line
  Integer count
  While file
    file.ReadText(line)
    count += 1
  EndWhile
  Print(line)
  Print(count)
)";

TEST_F(ScriptFiles, TextAgreesWithIconv) {
  const std::pair<std::string, std::string> encodings[] = {
      {"shift_jis", "CP932"}, {"utf-8", "UTF-8"},     {"iso-2022-jp", "ISO-2022-JP"},
      {"euc-jp", "EUC-JP"},   {"utf-16", "UTF-16LE"},
  };
  // The last character of the text, ソ, is the bytes 83 5C in CP932, and 5C alone is a backslash,
  // so code that works byte by byte would damage it.
  for (const auto& [name, iconv_name] : encodings) {
    SCOPED_TRACE(name);
    // The raw string opens with the quote and bracket that finish the SetCharacterEncoding call.
    // `file := 0` goes back to the start, so ReadText has to decode the first line that was just
    // written.
    EXPECT_EQ(Run("file.SetCharacterEncoding(\"" + name + R"(")
      file.Open("out.txt", 7)
      file += "表示 text ソ"
      file += 12
      file := 0
      String line
      file.ReadText(line)
      Print(line))"),
              "表示 text ソ\n");
    // Each `+=` ends its line with CR LF, and the number is written as the text 12. iconv adds no
    // byte order mark for UTF-16LE, so the script's file must have none either.
    EXPECT_EQ(
        sandbox_.Read("out.txt"),
        RunCommand(R"(printf '表示 text ソ\r\n12\r\n' | iconv -f UTF-8 -t )" + iconv_name).output);
  }
}

TEST_F(ScriptFiles, BinaryValuesAgreeWithPython) {
  Run(R"(
    file.Open("out.bin", 5)
    file.Write(-2, 1)
    file.Write(513, 2)
    file.Write(-70000)
    file.Write(5000000000, 8)
    file.Write(0.1, 4)
    file.Write(0.1))");
  // The `<` makes Python pack little-endian without padding, 1 + 2 + 4 + 8 + 4 + 8 = 27 bytes. It
  // also fixes the sizes used when Write gets no second argument: 4 bytes for the integer and 8
  // for the real number. 513 is 0x0201, so its bytes 01 02 show the order.
  EXPECT_EQ(sandbox_.Read("out.bin"),
            RunCommand("python3 -c \"import struct, sys; sys.stdout.buffer.write("
                       "struct.pack('<bhiqfd', -2, 513, -70000, 5000000000, 0.1, 0.1))\"")
                .output);
}

TEST_F(ScriptFiles, ReadsEveryLineOfAPipe) {
  // An empty name opens standard input.
  WriteScript("test.vds", std::string("file.Open(\"\")") + kCountLines);
  // The numbers take 108894 bytes, more than the 64 KiB that a Linux pipe holds by default, so the
  // script has to go on reading while `seq` writes. The output is taken straight from the shell
  // here, hence CR LF where the results of `Run` have LF.
  EXPECT_EQ(RunCommand("seq 20000 | (" + sandbox_.Command("test.vds") + ")").output,
            "20000\r\n20000\r\n");
}

// Between two lines another process changes the next one, and the File reads the change.
TEST_F(ScriptFiles, ReadsWhatAnotherProcessWroteBetweenTwoLines) {
  // "one" and its CR LF take 5 bytes, so "two" starts at offset 5, where `dd` writes below.
  sandbox_.Write("other.txt", "one\r\ntwo\r\nthree\r\n");
  sandbox_.Write("test.vds", R"(Option loose type
Include "host.vdh"
Include "testing.vdh"
Function void main()
  File file
  String line
  file.Open("other.txt")
  file.ReadText(line)
  File signal
  signal.Open("ready", FileCreate | FileWrite)
  signal.Close()
  While lnot signal.IsExisting("written")
    Sleep(10)
  EndWhile
  file.ReadText(line)
  Print(line)
EndFunc
)");
  const std::string ready = sandbox_.Path("ready");
  // The files `ready` and `written` fix the order: the script reads line one, the shell replaces
  // line two, the script reads on. The shell polls for up to 400 * 0.05 = 20 seconds. Without
  // `conv=notrunc`, `dd` would cut the file off at offset 5 before writing. A File that served the
  // second line from bytes read ahead would print "two".
  EXPECT_EQ(
      RunCommand("(" + sandbox_.Command("test.vds") + ") & engine=$!; for i in $(seq 400);" +
                 " do [ -e '" + ready + "' ] && break; sleep 0.05; done; cd '" + sandbox_.Path() +
                 "' && printf TWO | dd of=other.txt bs=1 seek=5 conv=notrunc 2>/dev/null" +
                 " && touch written; wait $engine")
          .output,
      "TWO\r\n");
}

TEST_F(ScriptFiles, ReadsEveryLineOfACodedArchiveEntry) {
  {
    // The block ends the life of `file` before a script opens the archive. `archive` is declared
    // after the file and the directory it uses, so it is destroyed first.
    TOVAKDirectory entries;
    entries.AddFileEntry("lines.txt", 0, TOVAKEncoding::kCompressedAndEnciphered);
    const auto file = OpenRawFile(sandbox_.WidePath("data.arc"), kCreateForUpdate);
    const std::string lines = RunCommand("seq 9000").output;
    TOVAKArchive archive;
    ASSERT_OK(archive.Open(*file, &entries));
    ASSERT_OK(archive.OpenFile("lines.txt", "key"));
    ASSERT_TRUE(archive.WriteExactly(lines.data(), lines.size()));
    ASSERT_OK(archive.Close());
  }
  // Both values of OpenArchiveFile's last argument must give the same lines. The leading 1 is
  // CloseArchive failing with no archive open; the final 0 is the sum of two closes, so both
  // succeeded.
  for (const std::string streamed : {"0", "1"}) {
    EXPECT_EQ(
        Run(R"(
      file.Open("data.arc")
      Print(file.CloseArchive())
      file.OpenArchive()
      file.OpenArchiveFile("lines.txt", "key", )" +
            streamed + ")" + kCountLines + "Print(file.CloseArchiveFile() + file.CloseArchive())"),
        "1\n9000\n9000\n0\n");
  }
}

TEST_F(ScriptFiles, ASaveToAFullDiskFails) {
  // On Linux `/dev/full` can be opened, but each write to it fails for lack of space. So Open
  // prints 0 and the three saves print 1. The link gives the device a name inside the sandbox.
  std::filesystem::create_symlink("/dev/full", sandbox_.Path("full"));
  EXPECT_EQ(Run(R"(
    Print(file.Open("full", 4))
    Print(file.SaveObject(1))
    Print(file.SaveContext())
    Print(file.DumpContext()))"),
            "0\n1\n1\n1\n");
}

// Saves the running script over disk/slot.sav, together with as many bytes of noise.txt as its
// second argument says (it prints half as many characters), or with "hang" stays in the middle
// of it; "load" resumes the save.
constexpr char kSlotScript[] = R"(Option loose type
Include "host.vdh"
Include "testing.vdh"
Function void main(Array arguments)
  File slot
  If arguments[0] == "load"
    slot.Open("disk/slot.sav")
    Print(slot.LoadContext())
    Return
  EndIf
  String noise
  File source
  source.SetCharacterEncoding("utf-16")
  source.Open("noise.txt")
  source.Read(noise, Integer(arguments[1]))
  String name := arguments[0]
  slot.Open("disk/slot.sav", FileCreate | FileWrite)
  Integer result := slot.SaveContext()
  If name == "hang" && result == 0
    File marker
    marker.Open("saving", FileCreate | FileWrite)
    marker.Close()
    Sleep(60000)
  EndIf
  Print(name + " " + String(result) + " " + String(sizeof noise))
EndFunc
)";

class Saves : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(sandbox_.Path("disk"));
    sandbox_.Write("slot.vds", kSlotScript);
    // 40000 bytes cover the largest amount that a test asks for, 30000.
    RunCommand("head -c 40000 /dev/urandom > '" + sandbox_.Path("noise.txt") + "'");
  }

  // With "load", a successful LoadContext does not come back to its own Print: the saved run goes
  // on after its SaveContext, with its own name and noise. The output therefore tells which save
  // was in the slot.
  std::string Run(const std::string& arguments) {
    const EngineRun run = sandbox_.Run("slot.vds " + arguments);
    EXPECT_EQ(run.status, 0) << run.errors;
    return run.output;
  }

  // `-A` also lists names that begin with a dot, so a hidden leftover would show. Scripts and
  // noise lie outside `disk` and do not appear.
  std::string ListDisk() { return RunCommand("ls -A '" + sandbox_.Path("disk") + "'").output; }

  EngineSandbox sandbox_;
};

// Killed between opening the slot and closing it: the old save is what the slot holds, and the
// next save clears away what the killed one left.
TEST_F(Saves, AKillDuringASaveLeavesTheLastOne) {
  EXPECT_EQ(Run("first 100"), "first 0 50\n");
  // `$!` is the subshell, so the engine is looked up as its child and killed directly. SIGKILL
  // cannot be caught, which leaves the engine no chance to tidy up. Waiting for the subshell makes
  // sure that the run is over before the disk is examined.
  const std::string killed =
      RunCommand("exec </dev/null >/dev/null 2>&1; (" + sandbox_.Command("slot.vds hang 30000") +
                 ") & runner=$!; for i in $(seq 400); do [ -e '" + sandbox_.Path("saving") +
                 "' ] && break; sleep 0.05; done; engine=$(pgrep -P $runner); kill -KILL $engine; "
                 "wait $runner; echo $engine")
          .output;
  // The script creates `saving` only after SaveContext returned 0 and while the slot is still
  // open, so the marker proves that the kill came at the intended moment.
  ASSERT_TRUE(std::filesystem::exists(sandbox_.Path("saving")));
  EXPECT_THAT(ListDisk(), testing::HasSubstr(".part"));
  EXPECT_EQ(Run("load"), "first 0 50\n");

  EXPECT_EQ(Run("second 10"), "second 0 5\n");
  EXPECT_EQ(ListDisk(), "slot.sav\n") << "left by " << killed;
  EXPECT_EQ(Run("load"), "second 0 5\n");
}

// A save that the engine refuses, here one made on a thread, has written nothing, and the slot
// keeps the save before it once the File is closed, which Close reports too.
TEST_F(Saves, ARefusedSaveLeavesTheLastOne) {
  EXPECT_EQ(Run("first 100"), "first 0 50\n");
  sandbox_.Write("thread.vds", R"(Option loose type
Include "host.vdh"
Include "testing.vdh"
Function Integer SaveOnAThread()
  File slot
  slot.Open("disk/slot.sav", FileCreate | FileWrite)
  Integer saved := slot.SaveContext()
  Return saved * 10 + slot.Close()
EndFunc
Function void main()
  Thread worker
  worker.BeginThread("SaveOnAThread")
  Print(worker.GetThreadResult())
EndFunc
)");
  // The thread returns `saved * 10 + slot.Close()`, so 11 means that both calls returned 1.
  EXPECT_EQ(sandbox_.Run("thread.vds").output, "11\n");
  EXPECT_EQ(Run("load"), "first 0 50\n");
  EXPECT_EQ(ListDisk(), "slot.sav\n");
}

// A disk of 64 KiB of its own, which needs root; the test is skipped elsewhere.
class SmallDisk : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp returns from it and keeps the test body from running, but TearDown is still
    // called; `mounted_` tells it whether there is anything to unmount.
    if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    std::filesystem::create_directory(sandbox_.Path("disk"));
    mounted_ = RunCommand("mount -t tmpfs -o size=64k tmpfs '" + sandbox_.Path("disk") + "' 2>&1")
                   .status == 0;
    if (!mounted_) GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  void TearDown() override {
    if (mounted_) {
      // Runs before `sandbox_` is destroyed, so the mount is gone by then. `umount` fails if a
      // process still has a file open on the disk.
      EXPECT_EQ(RunCommand("umount '" + sandbox_.Path("disk") + "'").status, 0);
    }
  }

  EngineSandbox sandbox_;
  bool mounted_ = false;
};

// Each writes a whole file by name, which a full disk must not leave half-written.
TEST_F(SmallDisk, AFileThatDoesNotFitLeavesTheOldOneAlone) {
  sandbox_.Write("main.vds", R"(Option loose type
Include "host.vdh"
Include "testing.vdh"
Function void main()
  Sprite canvas
  canvas.CreateSprite(FormatRgb, 100, 50)
  File file
  file.Open("picture.bmp", FileCreate | FileWrite)
  file.SaveThumbnailImage(canvas)
  Resource picture
  picture.LoadImage("picture.bmp")
  Setup setup
  setup.AddInstallFileLog("name" * 1000)
  Print(picture.SaveImage("disk/old.bmp", "image/bmp"))
  Print(picture.SaveImage("disk/old.avi", "video/avi"))
  Print(setup.WriteInstalledLog("disk/old.xml"))
EndFunc
)");
  // The old files must be in place before the filler takes the remaining space.
  for (const char* name : {"disk/old.bmp", "disk/old.avi", "disk/old.xml"}) {
    sandbox_.Write(name, "old");
  }
  // `cat` runs until the disk is full, so its failure is expected and its message is dropped.
  RunCommand("cat /dev/zero > '" + sandbox_.Path("disk/filler") + "' 2>/dev/null");

  EngineRun run = sandbox_.Run("main.vds");
  EXPECT_EQ(run.output, "1\n1\n1\n") << run.errors;
  for (const char* name : {"disk/old.bmp", "disk/old.avi", "disk/old.xml"}) {
    EXPECT_EQ(sandbox_.Read(name), "old") << name;
  }
  // No partly written file may stay behind under another name.
  EXPECT_EQ(RunCommand("ls -A '" + sandbox_.Path("disk") + "'").output,
            "filler\nold.avi\nold.bmp\nold.xml\n");

  // The same script now succeeds, which shows that the lack of space caused the three failures
  // above.
  std::filesystem::remove(sandbox_.Path("disk/filler"));
  run = sandbox_.Run("main.vds");
  EXPECT_EQ(run.output, "0\n0\n0\n") << run.errors;
  // EXPECT_TRUE keeps a mismatch from printing two whole bitmaps.
  EXPECT_TRUE(sandbox_.Read("disk/old.bmp") == sandbox_.Read("picture.bmp"));
  EXPECT_THAT(sandbox_.Read("disk/old.xml"), testing::HasSubstr("namename"));
}

// A save that does not fit is reported, and the one before it still resumes the game.
TEST_F(SmallDisk, ASaveThatDoesNotFitLeavesTheLastOne) {
  sandbox_.Write("slot.vds", kSlotScript);
  RunCommand("head -c 40000 /dev/urandom > '" + sandbox_.Path("noise.txt") + "'");
  EXPECT_EQ(sandbox_.Run("slot.vds first 100").output, "first 0 50\n");
  RunCommand("cat /dev/zero > '" + sandbox_.Path("disk/filler") + "' 2>/dev/null");

  EngineRun run = sandbox_.Run("slot.vds second 30000");
  // The noise is read from outside the small disk, so all 30000 bytes arrive as 15000 characters,
  // and the 1 comes from SaveContext itself.
  EXPECT_EQ(run.output, "second 1 15000\n") << run.errors;
  EXPECT_EQ(RunCommand("ls -A '" + sandbox_.Path("disk") + "'").output, "filler\nslot.sav\n");
  run = sandbox_.Run("slot.vds load");
  EXPECT_EQ(run.output, "first 0 50\n") << run.errors;
}

TEST_F(ScriptFiles, EveryTruncatedSaveIsRefused) {
  // Each round copies the first `length` bytes of the save into a new memory file; `:= 0` rewinds
  // the source before the copy and the copy before the load. The lengths run from 0 to the full
  // length inclusive, so the one accepted load is the complete save.
  EXPECT_EQ(Run(R"(
    File whole
    whole.CreateMemoryFile()
    whole.SaveObject({1, "two", 3.0}, "title")
    Integer accepted
    For length := 0 To whole.GetLength()
      whole := 0
      file.CreateMemoryFile()
      file.Write(whole, length)
      file := 0
      Array loaded
      If file.LoadObject(loaded) == 0
        accepted += 1
      EndIf
    Next
    Print(accepted))"),
            "1\n");
}

TEST_F(ScriptFiles, NothingOutsideTheSaveDirectoryIsChangedOrReopened) {
  sandbox_.Write("secret", "kept");
  // The script runs from `game`, which puts `secret` one level above its directory. The header is
  // copied there for the script's Include.
  sandbox_.Write("game/testing.vdh", sandbox_.Read("testing.vdh"));
  WriteScript("game/test.vds", "String absolute := \"" + sandbox_.Path("secret") + R"("
    Print(file.Open("../secret", 5))
    Print(file.Open("a/../../secret", 4))
    Print(file.Rename("../secret"))
    Print(file.Rename(absolute))
    Print(file.Rename("testing.vdh", "..\\moved"))

    File save
    Print(file.Open(absolute))
    save.CreateMemoryFile()
    Array files
    files += file
    Print(files[0].GetLength())
    save.SaveObject(files)
    save := 0
    save.LoadObject(files)
    Print(files[0].GetLength())

    Print(file.Open(absolute, 5)))");
  const EngineRun run = sandbox_.Run("game/test.vds");
  // The five writes and renames that lead outside return 1. Reading by absolute path is allowed:
  // 0, then the length 4 of "kept". After SaveObject and LoadObject the File in the array has
  // length 0, as it is not opened again. The last Open, with an absolute path and flags 5, returns
  // 0 but creates `game/secret` instead.
  EXPECT_EQ(run.output, "1\n1\n1\n1\n1\n0\n4\n0\n0\n") << run.errors;
  EXPECT_EQ(sandbox_.Read("secret"), "kept");
  EXPECT_TRUE(std::filesystem::exists(sandbox_.Path("game/secret")));
}

}  // namespace
}  // namespace pimora::test
