/*
 * Exercises EString, which holds code page 932 bytes, and EWideString, which holds UTF-16 units,
 * one area to a test. The storage tests come first and do the same steps on a standard string or
 * compare with pieces of one, so a wrong copy shows up as a difference in text. The later tests
 * compare with written-out results for conversion, searching, ordering, paths and numbers. kTable
 * is the one text they share, and it is const, so the tests do not depend on their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

#include "base/text/narrow_string.h"
#include "base/text/wide_string.h"
#include "support/printers.h"

namespace pimora {
namespace {

// Its second byte is a backslash.
const EString kTable(u"表");

TEST(String, KeepsItsTextWhileGrowingMovingAndAppendingToItself) {
  EWideString text = u"ab";
  std::u16string expected = u"ab";
  // A round takes the text from n units to 2n + 1 and then drops one, so the length doubles: "ab"
  // becomes "bab!", and ten rounds end at 2048 units. That carries the text through several sizes
  // of storage.
  for (int round = 0; round < 10; ++round) {
    text += text;
    text += u'!';
    // The view points into the string being assigned, so the assignment has to cope with a source
    // that overlaps its destination.
    text = text.view().substr(1);
    expected = (expected + expected + u'!').substr(1);

    // The text is moved out, copied and moved back, so a string that has been moved from must
    // still accept a new value.
    EWideString moved = std::move(text);
    const EWideString copy = moved;
    text = std::move(moved);
    ASSERT_EQ(text, expected);
    // Comparing through c_str() reads up to the terminator, so this also fails if the copy lost
    // its closing null.
    ASSERT_EQ(copy.c_str(), expected);
  }
}

// Short texts are copied inline, in pieces that overlap, so every length up to past the last piece
// is tried, in both widths, moved down within the string's own buffer and appended to itself.
TEST(String, CopiesEachShortLengthExactly) {
  // 44 letters, so that the slice from 3 below still has its full length at the longest round, 3 +
  // 40 = 43.
  const std::string source = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH";
  for (size_t length = 0; length <= 40; ++length) {
    const std::string part = source.substr(0, length);
    EString narrow = "<";
    narrow.Append(part);
    ASSERT_EQ(narrow.view(), "<" + part);
    EWideString wide = u"<";
    wide.Append(EWideString(part.c_str()).view());
    ASSERT_EQ(wide, EWideString(("<" + part).c_str()));

    EString shifted = source.c_str();
    shifted.Assign(shifted.view().substr(3, length));  // Moves down within its own buffer.
    ASSERT_EQ(shifted.view(), source.substr(3, length));
    EString appended = part.c_str();
    // The source is the string's own text, so it has to stay readable while the buffer grows to
    // twice the length.
    appended.Append(appended.view());
    ASSERT_EQ(appended.view(), part + part);
  }
}

// A borrowed string points at the constant itself until something changes it. Writing in place
// would touch a const array, so each change in the table must first make a copy, and the result
// must still be terminated.
TEST(String, CopiesBorrowedTextBeforeTheFirstChange) {
  static constexpr char kConstant[] = " constant ";
  for (const auto& [change, expected] : std::vector<std::pair<void (*)(EString&), const char*>>{
           {[](EString& text) { text += text; }, " constant  constant "},
           {[](EString& text) { text += ""; }, " constant "},
           {[](EString& text) { text.MakeUpper(); }, " CONSTANT "},
           {[](EString& text) { text.TrimLeft(); }, "constant "},
           {[](EString& text) { text.TrimRight(); }, " constant"},
           {[](EString& text) { text = ""; }, ""}}) {
    EString text = EString::Borrow(kConstant);
    // The plus turns the array into a pointer, so this compares addresses and proves that nothing
    // was copied yet.
    EXPECT_EQ(text.c_str(), +kConstant);
    change(text);
    EXPECT_STREQ(text.c_str(), expected);
  }
}

TEST(String, RefusesAGigabyteAndKeepsItsText) {
  EWideString text = u"longer than the room inside the object";
  // 2^29 units of two bytes are a gigabyte. The refusal is a null pointer, and the old text has to
  // survive it.
  EXPECT_EQ(text.GetBuffer(size_t{1} << 29), nullptr);
  // A negative count repeats the text reversed, and INT32_MIN has no positive counterpart in 32
  // bits, so the count cannot simply be negated.
  EXPECT_EQ(text.Repeat(INT32_MIN), u"");
  EXPECT_EQ(text, u"longer than the room inside the object");
}

TEST(String, MixesWithStandardTexts) {
  const EWideString wide = std::u16string(u"b");
  EXPECT_EQ(u"a" + wide + wide + u'c' + std::u16string(u"d"), u"abbcd");
  EXPECT_TRUE(wide.view() == wide && u"a" < wide && wide != EWideString(u'c'));
  EXPECT_EQ(EWideString(static_cast<const char16_t*>(nullptr)), u"");
  // The length argument cuts the source, so "abc" with 2 gives "ab".
  EXPECT_EQ(EString("abc", 2) + "!", "ab!");
  EXPECT_TRUE(std::unordered_set<EWideString>{u"b"}.contains(wide));
}

TEST(String, ConvertsThroughCodePage932) {
  // The byte 5C at the end of 81 5C belongs to the dash, not to a backslash. The accented letter
  // has no place in the code page and becomes a question mark.
  EXPECT_EQ(EString(u"a①ｱ―é"), "a\x87\x40\xB1\x81\x5C?");
  EXPECT_EQ(EWideString("a\x87\x40\xB1\x81\x5C\\~"), u"a①ｱ―\\~");
  // 82 starts a double-byte character, but a quote cannot be its second byte. The stray byte alone
  // becomes a middle dot and the quote is kept; a lead byte at the end of the text is treated the
  // same way.
  EXPECT_EQ(EWideString("\x82\"\x82"), u"・\"・");
}

TEST(String, CutsAndSearches) {
  const EWideString text = u"banana";
  // The pieces are "ba", "ana", "na" and "", so a count past the end is cut short and a start at
  // the end gives nothing.
  EXPECT_EQ(text.Left(2) + text.Right(3) + text.Middle(4, 9) + text.Middle(6), u"baanana");
  EXPECT_EQ(text.Right(7), text);
  EXPECT_EQ(text.Middle(-1), u"");
  // Matches are taken from the left and do not overlap: the first "ana" is replaced and the search
  // goes on at "na".
  EXPECT_EQ(text.Replace(u"ana", u"-"), u"b-na");
  EXPECT_EQ(text.Replace(u"", u"-"), text);
  EXPECT_EQ(text.Find(u'a', 2), 3);
  EXPECT_EQ(text.Find(u"", 5), 5);
  // An empty text is found at 5, before the last letter, but not at 6, the end of the text.
  EXPECT_EQ(text.Find(u"", 6), -1);
  EXPECT_EQ(text.GetAt(-1), 0);
}

TEST(String, TreatsDoubleByteCharactersAsUnits) {
  EString text(u"aヂ表b");  // The second byte of ヂ is 'a'.
  // Searching for a character steps over whole characters and misses the second byte of 表.
  // Searching for a string, as on the next line, compares bytes and finds it at 4, after one byte
  // of a, two of ヂ and the first of 表.
  EXPECT_EQ(text.Find('\\'), -1);
  EXPECT_EQ(text.Find("\\"), 4);
  text.MakeUpper();
  // Upper-casing must leave the second byte of ヂ alone, and reversing must keep byte pairs
  // together, or the conversion back to wide text would show other characters.
  EXPECT_EQ(EWideString(text.Repeat(-2)), u"B表ヂAB表ヂA");
  EXPECT_EQ(kTable.GetFileNamePart(), kTable);
  // The last byte of kTable looks like a separator but is not one, so a backslash still has to be
  // added.
  EXPECT_EQ(kTable.CombinePath("a"), kTable + "\\a");
}

TEST(String, OnlyNarrowCompareIsSigned) {
  // As a signed char, 82 is negative and sorts before 'a'; the free function on the next line
  // takes it as unsigned and sorts it after.
  EXPECT_LT(EString("\x82").Compare("a"), 0);
  EXPECT_GT(zamCompareString("\x82", "a"), 0);
  EXPECT_GT(EWideString(u"\uFF01").Compare(u"a"), 0);
  // The result is the difference at the first mismatch, here the terminator minus 'c'. Without
  // case, the letters are compared in upper case, hence 'C' below.
  EXPECT_EQ(EString("ab").Compare("abc"), -'c');
  EXPECT_EQ(EString("abc").CompareNoCase("AB"), 'C');
  EXPECT_EQ(zamCompareWideStringNoCase(nullptr, u"a"), -1);
}

TEST(String, TakesPathsApart) {
  const EWideString path = u"c:\\a.x/b.tar.gz";
  EXPECT_EQ(path.GetDrivePart(), u"c:");
  EXPECT_EQ(path.GetFileDirectory(), u"c:\\a.x/");
  EXPECT_EQ(path.GetFileTitle(), u"b.tar");
  EXPECT_EQ(path.GetFileExtensionPart(), u"gz");
  // A dot in a directory name does not start an extension, and a colon after a separator, as in
  // "a/b:", does not make a drive.
  EXPECT_EQ(EWideString(u"a.x\\b").GetFileExtensionPart(), u"");
  EXPECT_EQ(EWideString(u"a\\.b").GetFileTitle(), u"");
  EXPECT_EQ(EWideString::GetPathDrive(u"a/b:"), u"");

  // A name that starts with a separator keeps just the drive of the directory, and a name with its
  // own drive replaces the directory altogether. A separator is added only where the directory
  // lacks one, and an empty side leaves the other as it is.
  const char16_t* const kJoins[][3] = {
      {u"c:\\a", u"\\b", u"c:\\b"}, {u"a", u"d:b", u"d:b"}, {u"a/", u"b", u"a/b"},
      {u"a", u"b/c:", u"a\\b/c:"},  {u"", u"b", u"b"},      {u"a", u"", u"a"}};
  for (const auto& [directory, name, joined] : kJoins) {
    EXPECT_EQ(EWideString::CombinePath(directory, name), joined);
  }
}

TEST(String, FormatsNumbers) {
  // For integers the second argument is an exact width that counts the sign: -5 in 4 gives "-005",
  // and 12345 in 3 loses its leading digits. Unsigned values come out in hexadecimal. For reals it
  // is the number of decimals, with halves rounded away from zero, as in -2.25 to "-2.3"; without
  // it, trailing zeros go but the point stays.
  const std::pair<EString, const char*> kCases[] = {
      {EString(-5, 4), "-005"},
      {EString(12345, 3), "345"},
      {EString(0), "0"},
      {EString(INT64_MIN), "-9223372036854775808"},
      {EString(INT64_MAX), "9223372036854775807"},
      {EString(7), "7"},
      {EString(-10), "-10"},
      {EString(99), "99"},
      {EString(100), "100"},
      {EString(-4109), "-4109"},
      {EString(1000000), "1000000"},
      {EString(0xBEEFu, 6), "00BEEF"},
      {EString(0xBEEFu, 0), "BEEF"},
      {EString(5.0), "5."},
      {EString(5.0, 2), "5.00"},
      {EString(100.05), "100.05"},
      {EString(0.9999999999), "1."},
      {EString(-0.004, 2), "-0.00"},
      {EString(-2.25, 1), "-2.3"},
      {EString(0.5, 20), "0.50000000000000000000"},
      {EString(-12345678901.25), "-12345678901.25"},
      {EString(1e22, 1), "10000000000000000000000.0"},
      {EString(std::nan("")), "0.0"},
      {EString(-HUGE_VAL), "-0.0"},
  };
  for (const auto& [text, expected] : kCases) EXPECT_STREQ(text.c_str(), expected);
  // The largest double has 309 digits before the point, and the point itself makes 310.
  EXPECT_EQ(EWideString(std::numeric_limits<double>::max()).GetLength(), 310);

  // Appended, an Integer's text goes after the text there, which grows as it must.
  EWideString appended = u"x";
  for (const int64_t value : {int64_t{0}, int64_t{-10}, INT64_MIN, INT64_MAX, int64_t{99}}) {
    ASSERT_TRUE(appended.AppendInteger(value));
  }
  EXPECT_EQ(appended.view(),
            u"x0-10-92233720368547758089223372036854775807"
            u"99");
}

TEST(String, ParsesIntegers) {
  // Blanks between digits are skipped, so "1 2" is 12, and a value too large wraps to 32 bits, so
  // 1FFFFFFFF is -1. "9A" still yields the 9 read so far but is reported as invalid, while "-12x"
  // is not.
  const std::tuple<const char*, int, int32_t, bool> kCases[] = {
      {" -12x", 10, -12, false}, {"1 2", 10, 12, false},
      {"9A", 10, 9, true},       {"", 10, EString::kNoInteger, true},
      {"21", 3, 7, false},       {"1FFFFFFFF", 16, -1, false},
      {"1-2", 10, 1, false},     {"--1", 10, EString::kNoInteger, true}};
  for (const auto& [text, radix, value, expected_invalid] : kCases) {
    // Starts as the opposite of what is expected, so a call that leaves the flag unwritten fails.
    bool invalid = !expected_invalid;
    EXPECT_EQ(EString(text).ParseInteger(radix, true, &invalid), value) << text;
    EXPECT_EQ(invalid, expected_invalid) << text;
  }
}

}  // namespace
}  // namespace pimora
