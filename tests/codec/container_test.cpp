/*
 * Writes a small container of nested records into memory, compares it with bytes spelled out by
 * hand, and then reads that sample whole, damaged or cut short. Records are entered with
 * DescendRecord() and left with AscendRecord(), and positions count from the start of the current
 * record's data. WriteSample() and kSample describe the same file, so they must change together.
 */
#include <gtest/gtest.h>

#include "codec/container/container_file.h"
#include "samples.h"
#include "support/printers.h"

namespace pimora::test {
namespace {

using namespace std::string_view_literals;

ZAMError WriteText(UXCFile& container, std::string_view text) {
  return SuccessIf(container.WriteExactly(text.data(), text.size()));
}

ZAMError WriteSample(ZAMFileObject& file) {
  const auto header = UXCFile::MakeFileHeader(7, "A description that is longer than what is kept");
  UXCFile container;
  RETURN_IF_ERROR(container.Open(file, &header));
  RETURN_IF_ERROR(container.DescendRecord("first   "));
  RETURN_IF_ERROR(WriteText(container, "12345"));
  // Goes back within the record: "ab" replaces "12" and the length stays 5.
  container.Seek(0);
  RETURN_IF_ERROR(WriteText(container, "ab"));
  RETURN_IF_ERROR(container.AscendRecord());
  RETURN_IF_ERROR(container.DescendRecord("outer   "));
  RETURN_IF_ERROR(container.DescendRecord("inner   "));
  RETURN_IF_ERROR(WriteText(container, "xyz"));
  // Two records are still open here, and Close() has to fill in the lengths of both.
  return container.Close();
}

// The description is cut to 32 bytes. The lengths nest: inner holds 3 bytes, outer 16 + 3 = 19
// (0x13), and the file 16 + 5 + 16 + 19 = 56 (0x38).
const Bytes kSample = BytesOf(
    "Dawko\x1A\0\0\7\0\0\0\0\0\0\0A description that is longer tha"
    "\0\0\0\0\0\0\0\0\x38\0\0\0\0\0\0\0"
    "first   \5\0\0\0\0\0\0\0ab345"
    "outer   \x13\0\0\0\0\0\0\0"
    "inner   \3\0\0\0\0\0\0\0xyz"sv);
// Offset of the first record's length: 64 bytes of file header, then 8 of record name.
constexpr size_t kFirstLength = 72;

TEST(ContainerTest, WritesNestedRecordsAndTheirLengths) {
  EMemoryFile file;
  ASSERT_OK(WriteSample(file));
  EXPECT_EQ(BytesOf(file), kSample);
}

// The room is used up by bytes written, not by the file's size, so the 2 overwritten bytes and the
// rewritten headers count as well.
TEST(ContainerTest, EveryFailedWriteIsReported) {
  // Four record headers are written a second time.
  for (size_t room = 0; room < kSample.size() + 2 + 4 * UXCRecordHeader::kSize; ++room) {
    CrampedFile file(room);
    EXPECT_TRUE(WriteSample(file).Failed()) << room;
  }
}

TEST(ContainerTest, ReadsStayInsideTheRecordAndSearchesGoForward) {
  EMemoryFile file(kSample);
  UXCFile container;
  ASSERT_OK(container.Open(file));
  ASSERT_OK(container.DescendRecord());
  EXPECT_EQ(container.GetRecordId(), "first   ");
  // Seeking beyond either end of the record stops at that end.
  EXPECT_EQ(container.Seek(10, SeekOrigin::kEnd), 5u);
  EXPECT_EQ(container.Seek(-2, SeekOrigin::kCurrent), 3u);
  const auto copy = container.Duplicate();
  EXPECT_EQ(ReadRest(*copy), BytesOf("45"));
  EXPECT_EQ(container.GetPosition(), 3u);
  EXPECT_EQ(container.Seek(-10), 0u);
  ASSERT_OK(container.AscendRecord());

  container.Seek(0);
  ASSERT_OK(container.DescendRecord("outer   "));
  ASSERT_OK(container.DescendRecord("inner   "));
  EXPECT_EQ(ReadRest(container), BytesOf("xyz"));
  ASSERT_OK(container.AscendRecord());
  EXPECT_TRUE(container.DescendRecord().Failed());
  ASSERT_OK(container.AscendRecord());
  // The first record lies behind the current position, and a search does not turn back.
  EXPECT_TRUE(container.DescendRecord("first   ").Failed());
}

TEST(ContainerTest, OpenEndedAndOverlongRecordsStopAtTheEndOfTheFile) {
  for (const uint8_t lowest_byte : {0xFF, 0xF0}) {
    Bytes bytes = kSample;
    std::fill_n(&bytes[kFirstLength], 8, 0xFF);
    // The lengths are 2^64 - 1 and 2^64 - 16. Added to the data's offset of 80, the second would
    // wrap round to 64, so the end must not be found by plain addition. What remains is 120 - 80 =
    // 40 bytes.
    bytes[kFirstLength] = lowest_byte;
    EMemoryFile file(bytes);
    UXCFile container;
    ASSERT_OK(container.Open(file));
    EXPECT_TRUE(container.DescendRecord("outer   ").Failed());
    container.Seek(0);
    ASSERT_OK(container.DescendRecord());
    EXPECT_EQ(container.GetLength(), 40u);
  }
}

TEST(ContainerTest, RejectsForeignHeaders) {
  // Byte 5 belongs to the signature, and byte 12 is a zero behind the 7. The cut below leaves the
  // header one byte short of its 64.
  for (const size_t damaged_byte : {5, 12}) {
    Bytes bytes = kSample;
    bytes[damaged_byte] ^= 1;
    EMemoryFile file(bytes);
    EXPECT_TRUE(UXCFile().Open(file).Failed());
  }
  EMemoryFile cut(Bytes(kSample.begin(), kSample.begin() + 63));
  EXPECT_TRUE(UXCFile().Open(cut).Failed());
}

}  // namespace
}  // namespace pimora::test
