/*
 * Packs real and made-up files into archives held in memory and reads them back, for four
 * encodings, and fixes the stored byte layout. Writing follows one order: a listing is given to
 * Open() or DescendDirectory(), the listed entries are written, and Close() ends the archive. The
 * fixture's helpers take the encoding from the test parameter, so the same tests cover each
 * encoding. Reading opens the finished bytes from their start without a listing. A last test edits
 * an XML list of entries and checks that it is the same after saving and loading.
 */
#include "codec/archive/archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "codec/archive/entry_list_document.h"
#include "samples.h"
#include "support/printers.h"
#include "support/project_paths.h"

namespace pimora::test {
namespace {

namespace fs = std::filesystem;
using Access = TOVAKArchive::Access;

constexpr char kPassword[] = "open sesame";

Bytes ContentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Writes in two calls, so encoding has to carry on from one call to the next: five bytes go out as
// two and three, an empty entry as two writes of nothing. The entry is left open; callers go
// straight on to the next entry, directory change or Close().
ZAMError WriteEntry(TOVAKArchive& archive, std::string_view name, const Bytes& contents) {
  RETURN_IF_ERROR(archive.OpenFile(name, kPassword));
  const size_t half = contents.size() / 2;
  return SuccessIf(archive.WriteExactly(contents.data(), half) &&
                   archive.WriteExactly(contents.data() + half, contents.size() - half));
}

class ArchiveTest : public testing::TestWithParam<TOVAKEncoding> {
 protected:
  static TOVAKDirectory List(const fs::path& folder) {
    TOVAKDirectory entries;
    for (const auto& item : fs::directory_iterator(folder)) {
      entries.AddFileEntry(item.path().filename().string(),
                           item.is_directory() ? kArchiveDirectoryAttribute : 0, GetParam());
    }
    return entries;
  }

  // Works depth first, and DescendDirectory() and AscendDirectory() must stay paired, or later
  // siblings would land in the wrong directory. It returns void because the ASSERT macros can only
  // leave such functions.
  static void Pack(TOVAKArchive& archive, const fs::path& folder) {
    for (const auto& item : fs::directory_iterator(folder)) {
      const std::string name = item.path().filename().string();
      if (!item.is_directory()) {
        ASSERT_OK(WriteEntry(archive, name, ContentsOf(item)));
        continue;
      }
      const TOVAKDirectory entries = List(item);
      ASSERT_OK(archive.DescendDirectory(name, &entries));
      Pack(archive, item);
      ASSERT_OK(archive.AscendDirectory());
    }
  }

  // Close() is part of the result, since a write error may not show before the archive is
  // finished.
  static ZAMError WriteSingleFile(ZAMFileObject& file, const Bytes& contents) {
    TOVAKDirectory entries;
    entries.AddFileEntry("data", 0, GetParam());
    TOVAKArchive archive;
    RETURN_IF_ERROR(archive.Open(file, &entries));
    RETURN_IF_ERROR(WriteEntry(archive, "data", contents));
    return archive.Close();
  }

  // Damage may come to light only after the data has been read, so the entry is read to its end
  // and CloseFile() gives the verdict. The contents themselves are not compared.
  static bool CanRead(const Bytes& bytes, std::string_view password, Access access) {
    EMemoryFile file(bytes);
    TOVAKArchive archive;
    if (archive.Open(file).Failed()) return false;
    if (archive.OpenFile("data", password, access).Failed()) return false;
    ReadRest(archive);
    return archive.CloseFile().Succeeded();
  }
};

TEST_P(ArchiveTest, SourceTreeSurvives) {
  const fs::path root = fs::path(SourceDirectory()) / "src/codec";
  EMemoryFile file;
  TOVAKArchive archive;
  const TOVAKDirectory entries = List(root);
  ASSERT_OK(archive.Open(file, &entries));
  Pack(archive, root);
  ASSERT_OK(archive.Close());

  // Writing leaves the position behind the archive, and Open() has to find the header at the
  // current position.
  file.Seek(0);
  ASSERT_OK(archive.Open(file));
  for (const Access access : {Access::kWhole, Access::kStreamed}) {
    for (const auto& item : fs::recursive_directory_iterator(root)) {
      const std::string path = item.path().lexically_relative(root).string();
      SCOPED_TRACE(path);
      // Opening must fail for directories and for nothing else, so the two flags have to be equal.
      ASSERT_EQ(archive.OpenFileByPath(path, kPassword, access).Failed(), item.is_directory());
      if (item.is_directory()) continue;
      EXPECT_EQ(archive.GetLargeLength(), item.file_size());
      // Comparing inside EXPECT_TRUE keeps whole source files out of a failure message.
      EXPECT_TRUE(ReadRest(archive) == ContentsOf(item));
      EXPECT_OK(archive.CloseFile());
    }
  }
}

TEST_P(ArchiveTest, DamageAndWrongPasswordsAreNoticed) {
  EMemoryFile file;
  ASSERT_OK(WriteSingleFile(file, MixedBytes(70'000)));
  const Bytes intact = BytesOf(file);
  const Bytes cut(intact.begin(), intact.end() - 100);
  Bytes flipped = intact;
  flipped[intact.size() / 2] ^= 0x10;

  for (const Access access : {Access::kWhole, Access::kStreamed}) {
    EXPECT_TRUE(CanRead(intact, kPassword, access));
    // A password matters only to the enciphered encodings; the others must open with a wrong one
    // too.
    EXPECT_EQ(CanRead(intact, "wrong", access), !IsEnciphered(GetParam()));
    // Raw data carries no check that notices one flipped bit, whereas a missing tail, below, is
    // noticed in every encoding.
    EXPECT_EQ(CanRead(flipped, kPassword, access), GetParam() == TOVAKEncoding::kRaw);
    EXPECT_FALSE(CanRead(cut, kPassword, access));
  }
}

TEST_P(ArchiveTest, EmptyFileSurvivesAndAFullDiskIsReported) {
  EMemoryFile file;
  ASSERT_OK(WriteSingleFile(file, {}));
  EXPECT_TRUE(CanRead(BytesOf(file), kPassword, Access::kWhole));
  // Room grows from 0 to 273 in steps of 7, so that writing breaks off at many different points,
  // and each of them must surface as an error.
  for (size_t room = 0; room < 280; room += 7) {
    CrampedFile cramped(room);
    EXPECT_TRUE(WriteSingleFile(cramped, MixedBytes(40)).Failed()) << room;
  }
}

TEST_P(ArchiveTest, DuplicateOutlivesTheEntry) {
  const Bytes contents = MixedBytes(1000);
  EMemoryFile file;
  ASSERT_OK(WriteSingleFile(file, contents));
  file.Seek(0);
  TOVAKArchive archive;
  ASSERT_OK(archive.Open(file));
  // The entry was stored as "data": names are matched without regard to case.
  ASSERT_OK(archive.OpenFile("DATA", kPassword));
  const auto copy = archive.Duplicate();
  // The copy must go on working once the archive is closed, though the memory file beneath it is
  // still there.
  ASSERT_OK(archive.Close());
  EXPECT_EQ(copy->GetLength(), contents.size());
  EXPECT_EQ(ReadRest(*copy), contents);
}

INSTANTIATE_TEST_SUITE_P(Encodings, ArchiveTest,
                         testing::Values(TOVAKEncoding::kRaw, TOVAKEncoding::kCompressed,
                                         TOVAKEncoding::kEnciphered,
                                         TOVAKEncoding::kCompressedAndEnciphered));

TEST(ArchiveFormatTest, StoredBytes) {
  using namespace std::string_view_literals;
  TOVAKDirectory entries;
  // The length and the position of the entry are not given here; the archive has to fill them in.
  entries.AddFileEntry("a", 0x20, TOVAKEncoding::kEnciphered, 9).extra = {0xEE};
  EMemoryFile file;
  TOVAKArchive archive;
  ASSERT_OK(archive.Open(file, &entries));
  ASSERT_OK(WriteEntry(archive, "a", {1, 2, 3, 4, 5}));
  ASSERT_OK(archive.Close());

  // The record's length 0x2F is 47: a count of 4 bytes and one entry of 43. Position 0x3F is 63,
  // the 16 bytes of the record's header plus those 47, so it counts from the end of the 64-byte
  // file header. The data record's 0x24 is 36, for 32 enciphered bytes and 4 more. The sv suffix
  // keeps the zeros, at the first of which a plain C string would end.
  const Bytes expected = BytesOf(
      "DirEntry\x2F\0\0\0\0\0\0\0\1\0\0\0"
      "\5\0\0\0\0\0\0\0\x20\0\0\0\0\0\0\x40\x3F\0\0\0\0\0\0\0\x09\0\0\0\0\0\0\0"
      "\1\0\0\0\xEE\2\0\0\0a\0"
      "filedata\x24\0\0\0\0\0\0\0"sv);
  const Bytes stored = BytesOf(file);
  ASSERT_EQ(stored.size(), 64 + expected.size() + 32 + 4);
  EXPECT_EQ(Bytes(stored.begin() + 64, stored.end() - 36), expected);
  // The last four bytes are the contents combined by exclusive or in groups of four: 1 ^ 5 = 4,
  // then 2, 3 and 4 unchanged.
  EXPECT_EQ(Bytes(stored.end() - 4, stored.end()), (Bytes{4, 2, 3, 4}));
}

TEST(ArchiveFormatTest, NamesPathsAndRelatedFiles) {
  const std::string folder = "\x95\x5C";  // One character, whose second byte is a backslash.
  TOVAKDirectory root;
  root.AddFileEntry(folder, kArchiveDirectoryAttribute);
  TOVAKDirectory inner;
  for (const char* name : {"b.txt", "_unwritten", "A.txt", "a.bin"}) inner.AddFileEntry(name);

  EMemoryFile file;
  TOVAKArchive archive;
  ASSERT_OK(archive.Open(file, &root));
  ASSERT_OK(archive.DescendDirectory(folder, &inner));
  for (const char* name : {"b.txt", "A.txt", "a.bin"}) {
    ASSERT_OK(WriteEntry(archive, name, BytesOf(name)));
  }
  ASSERT_OK(archive.Close());

  file.Seek(0);
  ASSERT_OK(archive.Open(file));
  // The path holds two backslashes in a row, and only the second separates. Splitting byte by byte
  // would cut the folder's character in half.
  ASSERT_OK(archive.OpenFileByPath(folder + "\\B.TXT"));
  EXPECT_EQ(ReadRest(*archive.OpenRelatedFile(u"a.txt", kOpenForReading)), BytesOf("A.txt"));
  EXPECT_EQ(archive.OpenRelatedFile(u"absent", kOpenForReading), nullptr);
  // The related file was found in the folder of the open entry and had its own position, so b.txt
  // is still read from its start.
  EXPECT_EQ(ReadRest(archive), BytesOf("b.txt"));
  EXPECT_TRUE(archive.OpenFile("_unwritten").Failed());
  EXPECT_TRUE(archive.DescendDirectory("a.bin").Failed());

  TOVAKDirectory listing;
  ASSERT_OK(archive.GetFileEntries(listing));
  std::string names;
  for (const TOVAKFileEntry& entry : listing.GetEntries()) names += entry.name + " ";
  // Sorted without regard to case, and as if in capitals: "_" is 0x5F, which comes after "B"
  // (0x42) but would come before "b" (0x62).
  EXPECT_EQ(names, "a.bin A.txt b.txt _unwritten ");

  ASSERT_OK(archive.ChangeDirectory(""));
  EXPECT_TRUE(archive.AscendDirectory().Failed());
  EXPECT_NE(archive.GetCurrentDirectory()->FindFileEntry(folder), nullptr);
}

TEST(ArchiveFormatTest, ProgressCanStopDecoding) {
  EMemoryFile file;
  // Lets decoding run to the halfway mark and then returns an error, which must come back from
  // OpenFile() unchanged.
  struct Impatient : TOVAKArchive {
    ZAMError OnDecodeProgress(uint64_t done, uint64_t total) override {
      return done > total / 2 ? zamErrAborted : zamErrSuccess;
    }
  } archive;
  TOVAKDirectory entries;
  entries.AddFileEntry("data", 0, TOVAKEncoding::kCompressed);
  ASSERT_OK(archive.Open(file, &entries));
  ASSERT_OK(WriteEntry(archive, "data", Bytes(50'000, 1)));
  ASSERT_OK(archive.Close());

  file.Seek(0);
  ASSERT_OK(archive.Open(file));
  // This way of opening decodes the entry at once and so meets the abort; opening it as a stream,
  // below, does not.
  EXPECT_EQ(archive.OpenFile("data"), zamErrAborted);
  EXPECT_OK(archive.OpenFile("data", {}, Access::kStreamed));
}

TEST(EntryListDocumentTest, EditedTreeSurvivesSavingAndLoading) {
  EMemoryFile written(BytesOf(R"(<directory name="a"><directory name="b">
      <file name="x" encoding="TOVAK_Code"/><note/><file name="y" encoding="other"/>
      </directory></directory>)"));
  TOVAKEntryListDocument list;
  ASSERT_OK(list.Load(written));
  // Case and a trailing backslash are ignored, while GetCurrentDirectory() reports the stored
  // spelling. The failed change to x, which is a file, must leave the directory as it was.
  ASSERT_OK(list.SetCurrentDirectory(u"A\\b\\"));
  EXPECT_TRUE(list.SetCurrentDirectory(u"a\\b\\x").Failed());
  EXPECT_EQ(list.GetCurrentDirectory(), u"a\\b");
  ASSERT_EQ(list.GetItems().size(), 2u);
  EXPECT_EQ(list.GetItems().front().encoding, TOVAKEncoding::kCompressed);
  // An unknown encoding name is read as raw, and the note element between the two files is
  // skipped.
  EXPECT_EQ(list.GetItems().back().encoding, TOVAKEncoding::kRaw);

  ASSERT_OK(list.AscendDirectory());
  list.AddDirectory(u"音楽");
  ASSERT_OK(list.DescendDirectory(u"音楽"));
  list.AddFile(u"theme", TOVAKEncoding::kEnciphered, u"<\"\\&>");
  // The loaded document starts at the root, so this one has to return there before their items are
  // compared.
  ASSERT_OK(list.SetCurrentDirectory(u""));
  EXPECT_TRUE(list.AscendDirectory().Failed());

  EMemoryFile saved;
  ASSERT_OK(list.Save(saved));
  saved.Seek(0);
  TOVAKEntryListDocument loaded;
  ASSERT_OK(loaded.Load(saved));
  EXPECT_TRUE(loaded.GetItems() == list.GetItems());
}

}  // namespace
}  // namespace pimora::test
