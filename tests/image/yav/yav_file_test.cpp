#include "image/yav/yav_file.h"

#include <gtest/gtest.h>

#include "base/io/memory_file.h"
#include "support/printers.h"

namespace pimora {
namespace {

using namespace std::string_literals;
using Records = std::vector<std::pair<UXCRecordId, std::string>>;

const std::string kFileHeader = "\x00\x01\x02\x00"s + std::string(16, 0);

class YAVFileTest : public testing::Test {
 protected:
  std::u16string Open(const Records& header, const Records& stream, YAVFile::Depth depth) {
    EXPECT_EQ(yav.Close(), zamErrSuccess);
    file.Create();
    UXCFile container;
    const UXCFileHeader title = UXCFile::MakeFileHeader(kRasterImageFileId);
    EXPECT_EQ(container.Open(file, &title), zamErrSuccess);
    WriteSection(container, "Header  ", header);
    WriteSection(container, "Stream  ", stream);
    EXPECT_EQ(container.Close(), zamErrSuccess);

    file.Seek(0);
    const ZAMError result = yav.Open(file, depth);
    return result.Failed() ? result.Text() : u"";
  }

  static void WriteSection(UXCFile& container, UXCRecordId section, const Records& records) {
    container.DescendRecord(section).Ignore();
    for (const auto& [id, bytes] : records) {
      container.DescendRecord(id).Ignore();
      EXPECT_TRUE(container.WriteExactly(bytes.data(), bytes.size()));
      container.AscendRecord().Ignore();
    }
    container.AscendRecord().Ignore();
  }

  EMemoryFile file;
  YAVFile yav;
};

TEST_F(YAVFileTest, ReadsTheHeaderRecordsAndStopsInTheFirstFrame) {
  ASSERT_EQ(Open({{"FileHdr ", kFileHeader},
                  {"descript",
                   "\xFF\xFE"
                   "a\0\x42\x30\0\0c\0"s},
                  {"unknown ", "?"},
                  {"Sequence", "\1\0\0\0\2\0\0\0\3\0\0\0\4\0\0\0rest"s},
                  {"cpyright", "b\x82\xA0"},
                  {"PrevwInf", std::string(60, 0)},
                  {"ImageInf", std::string(16, 0) + "\7" + std::string(51, 0)}},
                 {{"Palette ", "11112222"},
                  {"Palette ", "\1\2\3\0"s},
                  {"Preview ", "p"},
                  {"ImageFrm", "frame"}},
                 YAVFile::Depth::kFirstFrame),
            u"");
  EXPECT_EQ(std::u16string_view(yav.GetDescription()), u"aあ");
  EXPECT_EQ(std::u16string_view(yav.GetRightsText()), u"bあ");
  ASSERT_EQ(yav.GetSequenceTable().size(), 2u);
  EXPECT_EQ(yav.GetSequenceTable()[1], (YAVSequenceEntry{3, 4}));
  EXPECT_FALSE(yav.Has(YAVFile::kFoundPreviewInfo));
  EXPECT_EQ(yav.GetImageInfo().width, 7);
  EXPECT_EQ(yav.GetPalette()[0], 0x030201u);
  EXPECT_EQ(yav.GetPalette()[1], 0u);
  EXPECT_EQ(yav.GetRemainingLength(), 5u);
}

TEST_F(YAVFileTest, SaysWhatIsWrongWithAHeader) {
  const auto open = [&](const Records& header) {
    return Open(header, {}, YAVFile::Depth::kStream);
  };
  EXPECT_EQ(open({{"FileHdr ", "short"}}), u"YAV ファイルヘッダを読み込めませんでした。");
  EXPECT_EQ(open({{"FileHdr ", "\x01" + kFileHeader.substr(1)}}),
            u"YAV ファイルバージョンが不正です。");
  EXPECT_EQ(open({{"FileHdr ", kFileHeader}, {"ImageInf", std::string(60, 0)}}),
            u"画像情報ヘッダが見つかりませんでした。");

  const Records sound_only = {{"FileHdr ", kFileHeader}, {"SoundInf", std::string(40, 0)}};
  EXPECT_EQ(open(sound_only), u"");
  EXPECT_EQ(Open(sound_only, {}, YAVFile::Depth::kFirstFrame), zamErrGeneral.Text());
}

}  // namespace
}  // namespace pimora
