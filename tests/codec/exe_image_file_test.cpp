/*
 * Builds a minimal 32-bit PE image in memory, rewrites its resource section through
 * EXEImageFileObject, and reads the result back with wrestool and with the class itself.
 * RewrittenImage follows the order that writing takes: open the source, declare entries with their
 * sizes, begin writing, then fill in the data. The last test feeds shortened and altered copies of
 * the empty image to the same class. The wrestool program has to be installed.
 */
#include "codec/pe/exe_image_file.h"

#include <gtest/gtest.h>

#include "base/io/byte_order.h"
#include "samples.h"
#include "support/printers.h"
#include "support/scratch_directory.h"

namespace pimora::test {
namespace {

constexpr uint16_t kRawData = 10;
constexpr uint16_t kEnglish = 1033;
constexpr uint16_t kJapanese = 1041;
constexpr size_t kSectionCount = 70;
// The PE signature at 64 takes 4 bytes, the file header 20 and the optional header 224, so the
// table starts at 64 + 4 + 20 + 224 = 312.
constexpr size_t kSectionTable = 312;
constexpr size_t kResourceSection = 512;

// A 32-bit image with nothing but an empty resource section.
Bytes EmptyImage() {
  Bytes image(1024);
  const std::pair<size_t, uint32_t> fields[] = {
      {0, 0x5A4D}, {60, 64},    {64, 0x4550}, {68, 0x1014C}, {84, 0x10200E0},
      {88, 0x10B}, {120, 4096}, {124, 512},   {144, 8192},   {148, 512},
      {180, 16},   {320, 16},   {324, 4096},  {328, 512},    {332, 512}};
  // Each store writes 4 bytes, so one value can fill two 16-bit fields: 0x1014C at 68 is machine
  // 0x14C and, at kSectionCount, one section.
  for (const auto& [offset, value] : fields) StoreLittle(&image[offset], value);
  std::ranges::copy(std::string_view(".rsrc"), &image[kSectionTable]);
  return image;
}

Bytes RewrittenImage() {
  EMemoryFile source(EmptyImage());
  EXEImageFileObject image;
  EXPECT_OK(image.OpenPEImageFile(source));
  image.AddResourceEntry(kRawData, 7, kJapanese, 5);
  image.AddResourceEntry(kRawData, 7, kEnglish, 5);
  image.AddResourceEntry(kRawData, ResourceId(u"SCRIPT"), kEnglish, 9000);
  // The output starts longer than the result, so the size check in the first test fails if old
  // bytes remain at the end.
  EMemoryFile output(Bytes(20'000, 0xCC));
  EXPECT_OK(image.BeginWritingPEImage(output));
  EXPECT_OK(image.WriteResourceData(kRawData, 7, kJapanese, BytesOf("ohayo")));
  // The declared size of 5 wins over the longer data, which leaves "hello".
  EXPECT_OK(image.WriteResourceData(kRawData, 7, kEnglish, BytesOf("hello, and too much")));
  EXPECT_OK(image.WriteResourceData(kRawData, ResourceId(u"SCRIPT"), 0, MixedBytes(9000)));
  EXPECT_TRUE(image.WriteResourceData(kRawData, 8, 0, {}).Failed());
  return BytesOf(output);
}

TEST(ExeImageFileTest, AnotherToolReadsRewrittenResources) {
  const Bytes image = RewrittenImage();
  EXPECT_EQ(image.size(), kResourceSection + 18 * 512);
  const ScratchDirectory folder;
  folder.Write("game.exe", std::string(image.begin(), image.end()));
  const std::string extract = "wrestool -x --raw --type=10 " + folder.Path("game.exe");
  // English was added second but comes out first, because languages are ordered by number: 1033
  // before 1041.
  EXPECT_EQ(RunCommand(extract + " --name=7").output, "helloohayo");
  EXPECT_TRUE(BytesOf(RunCommand(extract + " --name=SCRIPT").output) == MixedBytes(9000));
}

TEST(ExeImageFileTest, FindsListsAndStreamsResources) {
  struct Lister : EXEImageFileObject {
    ZAMError OnEnumResource(const ResourceId&, const ResourceId&, uint16_t,
                            std::span<const uint8_t> data) override {
      sizes.push_back(data.size());
      return zamErrSuccess;
    }
    std::vector<size_t> sizes;
  } image;
  EMemoryFile file(RewrittenImage());
  ASSERT_OK(image.OpenPEImage(file));
  ASSERT_OK(image.EnumResources(kRawData, std::nullopt, kEnglish));
  // The named entry SCRIPT precedes the numbered entry 7, and the language filter drops the
  // Japanese one.
  EXPECT_EQ(image.sizes, (std::vector<size_t>{9000, 5}));
  Bytes data;
  ASSERT_OK(image.FindResource(ResourceId(u"#10"), 7, 0, data));
  EXPECT_EQ(data, BytesOf("hello"));
  EXPECT_OK(image.FindResource(kRawData, ResourceId(u"script"), 0, data));
  EXPECT_TRUE(image.FindResource(kRawData, 7, 1, data).Failed());
  EXPECT_TRUE(image.OpenResource(kRawData, 7, 0).Failed());

  // OpenResource failed after OpenPEImage above; it needs an image opened with OpenPEImageFile.
  ASSERT_OK(image.OpenPEImageFile(file));
  ASSERT_OK(image.OpenResource(kRawData, 7, kJapanese));
  // Seeking stops at the ends of the 5-byte resource instead of failing.
  EXPECT_EQ(image.Seek(99), 5u);
  EXPECT_EQ(image.Seek(-10), 0u);
  EXPECT_EQ(ReadRest(image), BytesOf("ohayo"));
}

TEST(ExeImageFileTest, RefusesDamagedAndUnsuitableImages) {
  EXEImageFileObject image;
  // The cuts fall inside the 64-byte DOS header, inside the optional header, and inside the
  // section's 512 bytes of raw data.
  for (const size_t length : {63, 200, 1000}) {
    Bytes bytes = EmptyImage();
    bytes.resize(length);
    EMemoryFile file(bytes);
    EXPECT_TRUE(image.OpenPEImage(file).Failed()) << length;
  }

  Bytes overlong_directory = EmptyImage();
  // This is the high byte of the directory's count of numbered entries, which now claims 0xFF00
  // entries in a 16-byte section.
  overlong_directory[kResourceSection + 15] = 0xFF;
  EMemoryFile damaged(overlong_directory);
  EXPECT_TRUE(image.OpenPEImageFile(damaged).Failed());

  Bytes two_sections = EmptyImage();
  two_sections[kSectionCount] = 2;
  // The second section is placed at 8192, behind the resources at 4096. Such an image still opens,
  // but rewriting it is refused.
  StoreLittle<uint32_t>(&two_sections[kSectionTable + 40 + 12], 8192);
  EMemoryFile followed(two_sections);
  EMemoryFile output;
  ASSERT_OK(image.OpenPEImageFile(followed));
  EXPECT_TRUE(image.BeginWritingPEImage(output).Failed());
}

}  // namespace
}  // namespace pimora::test
