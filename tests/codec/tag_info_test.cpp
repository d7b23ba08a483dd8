/*
 * Checks how YAVTagInfo turns a description text into an ordered list of tags and back, and how
 * its getters read numbers from the tag values. Parsing replaces the earlier entries, so one
 * object can take several texts in turn.
 */
#include "codec/container/tag_info.h"

#include <gtest/gtest.h>

#include <tuple>

namespace pimora {
namespace {

using Entries = std::vector<YAVTagInfo::Entry>;

TEST(TagInfoTest, ParsesAndFormatsDescriptions) {
  // Text without a leading tag becomes a comment. A tag starts with "#" after "\r\n", so the "#b"
  // after a bare "\n" stays in the value, and "##" at the start of a line stands for a literal
  // "#".
  const std::pair<std::u16string_view, Entries> cases[] = {
      {u"", {}},
      {u"plain\r\n#text", {{u"comment", u"plain\r\n#text"}}},
      {u"# title ignored\r\n#track\r\n3 \r\n", {{u"title", u""}, {u"track", u"3"}}},
      {u"#words\r\n a\n#b\r\n\r\n##c\r\n#words",
       {{u"words", u" a\n#b\r\n\r\n#c"}, {u"words", u""}}},
  };
  for (const auto& [text, entries] : cases) {
    YAVTagInfo tags;
    tags.ParseDescription(text);
    EXPECT_EQ(tags.GetEntries(), entries);
    tags.ParseDescription(tags.FormatDescription());
    EXPECT_EQ(tags.GetEntries(), entries);
  }

  YAVTagInfo tags;
  tags.AddTag(YAVTag::kReferenceFile, u"#1.yav");
  tags.AddTag(YAVTag::kTitle, u"");
  EXPECT_EQ(tags.FormatDescription(), u"\uFEFF#reference-file\r\n##1.yav\r\n#title\r\n");
}

TEST(TagInfoTest, ReadsNumbers) {
  YAVTagInfo tags;
  int32_t year = 1;
  int32_t month = 1;
  int32_t day = 1;
  tags.ParseDescription(
      u"#hot-spot\r\n10, -20\r\n#resolution\r\n72.5\r\n#rewind-point\r\n10H\r\n"
      u"#release-date\r\n2004/07/31\r\n#track\r\n3\r\n#track\r\n4");
  // Resolution is kept in hundredths, "10H" is hexadecimal, and the first of two track tags
  // counts.
  EXPECT_EQ(std::tuple(tags.GetHotSpot().x, tags.GetHotSpot().y), std::tuple(10, -20));
  EXPECT_EQ(tags.GetResolution(), 7250);
  EXPECT_EQ(tags.GetRewindPoint(), 16);
  EXPECT_EQ(tags.GetTrackNumber(), 3);
  EXPECT_TRUE(tags.GetReleaseDate(year, month, day).Succeeded());
  EXPECT_EQ(std::tuple(year, month, day), std::tuple(2004, 7, 31));

  tags.ParseDescription(u"#hot-spot\r\n10\r\n#release-date\r\n2004/7");
  EXPECT_EQ(std::tuple(tags.GetHotSpot().x, tags.GetHotSpot().y), std::tuple(10, 0));
  EXPECT_EQ(tags.GetResolution(), 0);
  EXPECT_TRUE(tags.GetReleaseDate(year, month, day).Failed());
  // A failed read still stores the parts it found and sets the missing day to 0.
  EXPECT_EQ(std::tuple(year, month, day), std::tuple(2004, 7, 0));
}

}  // namespace
}  // namespace pimora
