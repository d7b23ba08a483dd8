/*
 * Tests the file classes, from files on disk and in memory to paged buffers and a stream shared by
 * two threads. Two helpers turn reads and writes into strings, and a repeating pattern makes data
 * that is lost or out of place show up. Files on disk live in a scratch directory, and /dev/full
 * stands for a disk on which writes fail. Much of what is checked is what remains after a failure:
 * the position, the data still held and the error that is reported.
 */
#include <malloc.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "base/io/file_mapped_buffer.h"
#include "base/io/memory_file.h"
#include "base/io/raw_file.h"
#include "base/io/stream_buffer.h"
#include "base/io/stream_file_buffer.h"
#include "base/io/sync_stream_file.h"
#include "platform/files/path.h"
#include "support/printers.h"
#include "support/scratch_directory.h"

namespace pimora {
namespace {

// The text is cut to the count that was read, so asking for 9 characters of "upper" gives 5, and
// the end of the file gives an empty string.
std::string ReadText(ZAMFileObject& file, size_t size) {
  std::string text(size, '\0');
  text.resize(file.ReadFully(text.data(), size));
  return text;
}

bool WriteText(ZAMFileObject& file, std::string_view text) {
  return file.WriteExactly(text.data(), text.size());
}

// No two pages of any size that the files use are alike.
std::string Pattern(size_t size) {
  std::string text(size, '\0');
  // 251 is a prime, so it shares no factor with a page size that is a power of two. With pages of
  // 4096 bytes, the first begins with 0 and the second with 80.
  for (size_t index = 0; index < size; ++index) text[index] = static_cast<char>(index % 251);
  return text;
}

TEST(RawFile, PathsIgnoreCaseAndTakeEitherSeparator) {
  test::ScratchDirectory scratch;
  scratch.Write("é/data/表/A.TXT", "upper");
  scratch.Write("é/data/表/b.txt", "exact");
  scratch.Write("é/data/表/B.txt", "other");

  const auto file = OpenRawFile(scratch.WidePath("É\\DATA\\表\\a.txt"), kOpenForReading);
  ASSERT_TRUE(file);
  EXPECT_EQ(ReadText(*file, 9), "upper");
  EXPECT_EQ(file->GetFileName(), u"A.TXT");
  // b.txt and B.txt both exist, and the name that matches exactly wins over the one that differs
  // in case.
  EXPECT_EQ(ReadText(*file->OpenRelatedFile(u"b.txt", kOpenForReading), 9), "exact");

  // The existing folders are found whatever their case, while the new file keeps the case it was
  // given. The file is a temporary and closes at the end of the statement, before its contents are
  // read.
  ASSERT_TRUE(WriteText(*OpenRawFile(scratch.WidePath("é\\Data\\New"), kOpenForWriting), "new"));
  EXPECT_EQ(scratch.Read("é/data/New"), "new");
}

TEST(RawFile, RefusesWhatIsNotAFile) {
  test::ScratchDirectory scratch;
  EXPECT_FALSE(OpenRawFile(scratch.WidePath(), kOpenForReading));
  EXPECT_FALSE(OpenRawFile(scratch.WidePath("missing"), kOpenForUpdate));
  EXPECT_FALSE(OpenRawFile(scratch.WidePath("missing"), 0));
  // Opening for writing does not create a file on a drive that does not exist.
  EXPECT_FALSE(OpenRawFile(u"Q:\\file", kOpenForWriting));
  EXPECT_FALSE(OpenRawFile(u"", kOpenForWriting));
}

TEST(RawFile, DuplicatesHaveTheirOwnPosition) {
  test::ScratchDirectory scratch;
  scratch.Write("file", "abcdef");
  const auto file = OpenRawFile(scratch.WidePath("file"), kOpenForUpdate);
  EXPECT_EQ(ReadText(*file, 2), "ab");
  EXPECT_EQ(ReadText(*file->Duplicate(), 3), "abc");
  // Going back 9 from position 2 would pass the beginning. The call returns 0, but the position
  // stays at 2, as the next read shows with "cd".
  EXPECT_EQ(file->Seek(-9, SeekOrigin::kCurrent), 0u);
  EXPECT_EQ(ReadText(*file, 2), "cd");
  // Cuts the file at the current position, 4.
  EXPECT_OK(file->SetEndOfFile());
  EXPECT_EQ(scratch.Read("file"), "abcd");

  const platform::CalendarTime written = {.year = 2001, .month = 2, .day = 3, .hour = 4};
  platform::CalendarTime read;
  ASSERT_OK(file->SetFileTime(nullptr, nullptr, &written));
  ASSERT_OK(file->GetFileTime(nullptr, nullptr, &read));
  // The day of the week was not given when writing. It is worked out on reading, with Sunday as 0:
  // 3 February 2001 was a Saturday, 6.
  EXPECT_EQ(std::tuple(read.year, read.month, read.day, read.hour, read.day_of_week),
            std::tuple(2001, 2, 3, 4, 6));
}

// A folder in the file's place makes every commit fail. Of two copies that close at once, one must
// say so, whichever comes last; the race is run many times to meet both orders and a tie.
TEST(RawFileThreads, OfCopiesClosingAtOnceOneReportsAFailedReplacement) {
  constexpr int kRounds = 1000;
  const test::ScratchDirectory scratch;
  for (int round = 0; round < kRounds; ++round) {
    scratch.Write("save", "old");
    const auto first = OpenRawFile(scratch.WidePath("save"), kOpenForWriting);
    ASSERT_TRUE(first && WriteText(*first, "new"));
    const std::unique_ptr<ZAMFileObject> second = first->Duplicate();
    // The file is replaced by a folder only after both copies are open, so that opening succeeds
    // and just the commit at closing fails.
    std::filesystem::remove(scratch.Path("save"));
    std::filesystem::create_directory(scratch.Path("save"));

    std::atomic<int> waiting =
        2;  // Spinning, so that both closes start as nearly at once as can be.
    const auto close_when_both_wait = [&waiting](ZAMFileObject& file) {
      --waiting;
      while (waiting > 0) {
      }
      // The cast reaches Close of ERawFile, whose result is what the test is about; a destructor
      // could not report one.
      return static_cast<ERawFile&>(file).Close();
    };
    bool closed[2] = {};
    std::thread other([&] { closed[1] = close_when_both_wait(*second); });
    closed[0] = close_when_both_wait(*first);
    other.join();
    // Exactly one of the two may succeed. Two successes would hide the loss of the data, and two
    // failures would report it twice.
    ASSERT_EQ(closed[0] + closed[1], 1) << "in round " << round;
    // The folder has to go, or the next round could not write its file.
    std::filesystem::remove(scratch.Path("save"));
  }
}

TEST(Directory, ListsByWildcardAndRenamesWithoutOverwriting) {
  test::ScratchDirectory scratch;
  for (const char* name : {"b.SAV", "a.sav", "plain"}) scratch.Write(name, name);
  const auto names = [&](std::u16string_view pattern) {
    std::u16string joined;
    for (const auto& entry : platform::ListDirectory(scratch.WidePath(), pattern)) {
      joined += entry.name + u';';
    }
    return joined;
  };
  EXPECT_EQ(names(u"?.s*v"), u"a.sav;b.SAV;");
  // B.sav is the existing b.SAV when case is ignored, so the renaming is refused. Changing only
  // the case of a file's own name, as below, is allowed.
  EXPECT_FALSE(platform::RenameFile(scratch.WidePath("a.sav"), scratch.WidePath("B.sav")));
  EXPECT_TRUE(platform::RenameFile(scratch.WidePath("plain"), scratch.WidePath("Plain")));
  // As in Windows, *.* also matches a name without a dot.
  EXPECT_EQ(names(u"*.*"), u"Plain;a.sav;b.SAV;");
}

TEST(MemoryFile, GrowsOnlyWhenWritable) {
  EMemoryFile file;
  EXPECT_EQ(file.Seek(2), 2u);
  ASSERT_TRUE(WriteText(file, "x"));
  EXPECT_EQ(ReadText(*file.Duplicate(), 9), std::string("\0\0x", 3));
  // An offset that would overflow leaves the position at 3, the end of the file.
  EXPECT_EQ(file.LargeSeek(INT64_MAX, SeekOrigin::kEnd), 3u);

  file.Open("abc", 3);
  // A file opened over given bytes is read only. Seeking past its end is allowed but does not
  // lengthen it.
  EXPECT_FALSE(WriteText(file, "x"));
  EXPECT_EQ(file.Seek(7), 7u);
  EXPECT_EQ(file.GetLength(), 3u);
  EXPECT_EQ(ReadText(file, 1), "");
}

TEST(BinaryFields, FailuresStickAndFalseCountsCostNothing) {
  std::vector<uint8_t> bytes;
  BinaryWriter out(bytes);
  out.WriteU16(0x0102);
  out.WriteCountedWideText(u"表");
  out.WriteU32(0xFFFFFFFF);
  out.WriteU8(5);
  // Numbers are stored with the low byte first, and a text follows its count in four bytes: 1, 0,
  // 0, 0 and then 68H, 88H for the one character.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{2, 1, 1, 0, 0, 0, 0x68, 0x88, 255, 255, 255, 255, 5}));

  BinaryReader in(bytes);
  EXPECT_EQ(in.ReadU16(), 0x0102);
  EXPECT_EQ(in.ReadCountedWideText(), u"表");
  // Five bytes are left, and three items of two bytes would need six.
  EXPECT_FALSE(in.CanHold(3, 2));
  // The count read here is 4294967295. It is refused against the bytes that are left, before room
  // is made for it.
  EXPECT_EQ(in.ReadCountedWideText(), u"");
  // One byte, 5, is still unread, but after a failure each read gives zero.
  EXPECT_EQ(in.ReadU8(), 0);
  EXPECT_TRUE(in.Failed());

  const auto full = OpenRawFile(u"/dev/full", kFileWrite);
  BinaryWriter to_full_disk(*full);
  to_full_disk.WriteU32(1);
  EXPECT_EQ(to_full_disk.Result(), zamErrGeneral);
}

TEST(StreamBuffer, KeepsOrderWhileItSlidesAndGrows) {
  const std::string pattern = Pattern(200'000);
  EStreamFileBuffer queue;
  std::string received;
  // The steps run 1, 7, 49, 343, 2401, 7806 and so on, while at most 3000 bytes are taken out each
  // time. The queue therefore both empties and grows on the way. As 9001 is a prime, the step
  // never becomes 0.
  for (size_t sent = 0, step = 1; sent < pattern.size(); sent += step, step = step * 7 % 9001) {
    ASSERT_TRUE(WriteText(queue, pattern.substr(sent, step)));
    received += ReadText(queue, 3000);
  }
  EXPECT_TRUE(received + ReadText(queue, pattern.size()) == pattern);

  ASSERT_TRUE(WriteText(queue, "0123456789"));
  // Seeking drops the first four characters and Truncate the last one, which leaves "45678".
  // Offset 3 is then the 7, which becomes x. At offset 4 only one byte is left, so a request for
  // two gives null.
  queue.Seek(4);
  queue.Truncate(1);
  *queue.GetBufferAt(3, 2) = 'x';
  EXPECT_EQ(queue.GetBufferAt(4, 2), nullptr);
  // The failed write takes nothing out of the queue, so the text can still be read.
  EXPECT_EQ(queue.WriteToFile(*OpenRawFile(u"/dev/full", kFileWrite)), zamErrGeneral);
  EXPECT_EQ(ReadText(queue, 9), "456x8");
}

TEST(StreamBuffer, SpillsIntoAFileAsItFillsAndStopsAtAFailedWrite) {
  const std::string pattern = Pattern(10'000);
  EMemoryFile file;
  EStreamBuffer text;
  text.SpillInto(&file, 4096);
  for (size_t sent = 0; sent < pattern.size(); sent += 100) {
    text.Write(pattern.data() + sent, 100);
    EXPECT_LT(text.GetLength(), 4096u);
  }
  // The limit is passed at the 41st piece of 100 bytes. After two spills 1800 bytes are still
  // held, and WriteToFile adds them.
  EXPECT_EQ(file.GetLargeLength(), 8200u);  // Two spills of 4100.
  ASSERT_TRUE(text.WriteToFile(file).Succeeded());
  EXPECT_TRUE(std::string(file.GetBytes().begin(), file.GetBytes().end()) == pattern);
  EXPECT_FALSE(text.SpillFailed());

  const auto full = OpenRawFile(u"/dev/full", kFileWrite);
  text.SpillInto(full.get(), 10);
  text.Write(pattern.data(), 20);
  EXPECT_TRUE(text.SpillFailed());
  text.Write(pattern.data(), 20);
  EXPECT_EQ(text.GetLength(), 40u);  // Kept, and tried no more.
}

TEST(FileMappedBuffer, ChangesSurviveEvictionAndDestruction) {
  constexpr size_t kPage = EFileMappedBuffer::kPageSize;
  std::string expected = Pattern(2 * kPage + 10);
  // Declared outside the block, as the buffer writes its changed pages here when it is destroyed.
  EMemoryFile backing;
  {
    EFileMappedBuffer buffer;
    ASSERT_OK(buffer.Attach(&backing, 1));
    ASSERT_TRUE(WriteText(buffer, expected));
    // The eight bytes begin two before a page boundary. Unlocking with 4 keeps only the first
    // four, two on each page; the other four must not reach the file.
    std::ranges::fill(buffer.LockWrite(kPage - 2, 8), 'x');
    ASSERT_OK(buffer.Unlock(4));
    expected.replace(kPage - 2, 4, "xxxx");

    // The range asked for goes far past the end, and the view is cut to what exists.
    const auto view = buffer.LockRead(kPage - 3, 9 * kPage);
    EXPECT_TRUE(std::string(view.begin(), view.end()) == expected.substr(kPage - 3));
    ASSERT_TRUE(WriteText(buffer, "end"));
  }
  EXPECT_TRUE(ReadText(*backing.Duplicate(), 3 * kPage) == expected + "end");
}

TEST(SyncStreamFileThreads, StreamsThroughItsSpillFileInBoundedMemory) {
  // The length is a multiple of 251, so the pattern runs on without a break from one block to the
  // next.
  const std::string block = Pattern(251 * 4000);
  constexpr int kBlockCount = 100;
  ERawFile spill;
  ASSERT_OK(spill.OpenHandle(platform::File::CreateTemporary(), kCreateForUpdate));
  ESyncStreamFile stream;
  stream.BeginStream({}, &spill);
  char byte = 0;
  // Nothing has been written yet and the stream has not ended, so the read gives up after its
  // timeout with nothing.
  EXPECT_EQ(stream.ReadWithTimeout(&byte, 1, false, 5), 0u);

  const size_t memory_before = mallinfo2().uordblks;
  std::jthread producer([&] {
    for (int index = 0; index < kBlockCount; ++index) EXPECT_TRUE(WriteText(stream, block));
    stream.EndStream();
  });
  for (int index = 0; index < kBlockCount; ++index) {
    ASSERT_TRUE(ReadText(stream, block.size()) == block);
  }
  EXPECT_EQ(ReadText(stream, 1), "");
  // About 100 MB pass through, yet the heap may grow by less than four blocks, about 4 MB. The
  // rest has to be in the spill file.
  EXPECT_LT(mallinfo2().uordblks, memory_before + 4 * block.size());
  EXPECT_EQ(spill.GetLargeLength(), kBlockCount * block.size());

  EXPECT_EQ(stream.Seek(251), 251u);
  // A position past the end is refused and the old one, 251, stays. The pattern starts again
  // there, so the read matches the beginning of the block.
  EXPECT_EQ(stream.Seek(1, SeekOrigin::kEnd), 251u);
  EXPECT_EQ(ReadText(stream, 5), block.substr(0, 5));
}

TEST(SyncStreamFile, KeepsPagesThatCannotBeSpilled) {
  const std::string contents = Pattern(40'000);
  const auto full = OpenRawFile(u"/dev/full", kOpenForUpdate);
  ESyncStreamFile stream;
  stream.BeginStream(50'000, full.get());
  ASSERT_TRUE(WriteText(stream, contents));
  // The announced length of 50000 is reported, though only 40000 bytes have come. After the stream
  // ends, a reader gets just those 40000.
  EXPECT_EQ(stream.GetLength(), 50'000u);
  stream.EndStream();
  EXPECT_TRUE(stream.HasSpillFailed());
  EXPECT_TRUE(ReadText(*stream.Duplicate(), 50'000) == contents);
}

}  // namespace
}  // namespace pimora
