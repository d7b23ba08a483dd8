/*
 * Exercises the text stream, a wide string with a reading position, from taking tokens and lines
 * to reading numbers and loading files. Tokens flattens a whole stream into one string, so a split
 * can be checked in a single comparison. TricklingFile stands between the loaders and a block of
 * memory, giving out single bytes and a made-up length, so a loader that trusts one read or the
 * reported size fails. Many checks look at the position or the rest of the text after a call,
 * because what a call consumes matters as much as what it returns.
 */
#include "base/text/text_stream.h"

#include <gtest/gtest.h>

#include "base/io/memory_file.h"
#include "base/xml/xml_stream.h"
#include "support/printers.h"

namespace pimora {
namespace {

using namespace std::string_view_literals;

// Each token, followed by the number of its kind.
EWideString Tokens(EStreamWideString&& stream) {
  EWideString list;
  for (;;) {
    TokenKind kind{};
    const EWideString token = stream.GetToken(&kind);
    if (kind == TokenKind::kEnd) return list;
    // The kind's number follows the token directly, and the blank ends the pair: the word b of
    // kind 0 becomes "b0 ".
    list += token + EWideString(static_cast<int>(kind)) + u' ';
  }
}

// Delivers a byte at a time, and reports a length of its own choosing.
class TricklingFile : public EMemoryFile {
 public:
  TricklingFile(std::string_view bytes, uint64_t claimed_length) : claimed_length_(claimed_length) {
    Open(bytes.data(), bytes.size());
  }
  size_t Read(void* buffer, size_t size) override {
    // Asking for nothing still reads nothing; any larger request is cut to one byte, so callers
    // must loop until a read returns zero.
    return EMemoryFile::Read(buffer, std::min<size_t>(size, 1));
  }
  uint64_t GetLargeLength() override { return claimed_length_; }

 private:
  uint64_t claimed_length_;
};

TEST(TextStream, SplitsTokens) {
  // The signs + and = join into one token of kind 1, while each < stands alone as kind 2.
  EXPECT_EQ(Tokens(u"  a?@_あ+=b,-<<\n"), u"a?@_あ0 +=1 b0 ,2 -1 <2 <2 ");
  EXPECT_EQ(Tokens(u"x.y-z:w"), u"x0 .1 y0 -1 z0 :1 w0 ");
  // An XML stream lets a name contain points, hyphens and colons, but a hyphen in front of it is
  // still a token of its own.
  EXPECT_EQ(Tokens(EXMLStreamWideString(u"-x.y-z:w")), u"-1 x.y-z:w0 ");
}

TEST(TextStream, AcceptsOrStays) {
  EStreamWideString stream = u"  end; a+b c\"d";
  // "en" is the start of the token "end" but not the whole of it, so it is refused, and even the
  // leading blanks stay unread.
  EXPECT_FALSE(stream.AcceptToken(u"en"));
  EXPECT_EQ(stream.GetPosition(), 0);
  EXPECT_EQ(stream.AcceptChar(u";"), 0);
  // Unlike AcceptToken, a failed AcceptChar has already passed the two blanks.
  EXPECT_EQ(stream.GetPosition(), 2);
  EXPECT_TRUE(stream.AcceptToken(u"end"));
  EXPECT_EQ(stream.AcceptChar(u",;"), u';');
  EXPECT_EQ(stream.GetWord(), u"a+b");
  // The text up to the quote keeps its leading blank, and the quote itself is consumed. The next
  // call therefore starts at d and, finding no further quote, takes all that is left.
  EXPECT_EQ(stream.GetStringUntil(u'"'), u" c");
  EXPECT_EQ(stream.GetStringUntil(u'"'), u"d");
  EXPECT_TRUE(stream.AcceptToken(u""));

  EXMLStreamWideString escaped = uR"(a\"b"c)";
  EXPECT_EQ(escaped.GetStringUntil(u'"', 1), uR"(a\"b)");
}

TEST(TextStream, SkipsEveryKindOfLineEnd) {
  EStreamWideString stream = u"a\r\nb\n\rc\n\nd\r\n";
  // \r\n and \n\r each count as one line end, but \n\n counts as two, so the third skip stops in
  // front of a line feed. The sv suffix keeps the literal's closing null out of the loop.
  for (const char16_t first : u"bc\nd"sv) {
    EXPECT_FALSE(stream.SkipLine());
    EXPECT_EQ(stream.PeekChar(), first);
  }
  EXPECT_TRUE(stream.SkipLine());
}

TEST(TextStream, PositionFollowsTheText) {
  EStreamWideString stream = u"one two";
  stream.SetPosition(6);
  EStreamWideString copy;
  copy = stream;
  // Assigning a stream copies its position along with its text, whereas assigning a plain string
  // below starts again at 0.
  EXPECT_EQ(copy.GetRest(), u"o");
  copy = EWideString(u"rewound text");
  EXPECT_EQ(copy.GetPosition(), 0);

  stream.SetLength(2);
  // The position was 6, beyond the shortened text, and is pulled back to its end.
  EXPECT_EQ(stream.GetPosition(), 2);
  EXPECT_EQ(stream.GetWord(), u"");
  stream.Clear();
  EXPECT_EQ(stream.GetLength(), 1);
  EXPECT_TRUE(stream.IsEndOfStream());
}

TEST(TextStream, ReadsNumbers) {
  // A suffix chooses the radix, 0 means that there was none, and -1 that no number was found, in
  // which case the stream stays where it is. "1.8H" is 1 + 8/16 = 1.5. The 17 hexadecimal digits
  // make 2^65 - 1, which wraps to -1 as an integer and rounds to 2^65 as a real. "0.3" has to
  // equal 3 * 0.1, which is not the same double as 0.3.
  const struct {
    const char16_t* text;
    int radix;
    int64_t integer;
    double real;
    const char16_t* after_real;
  } kCases[] = {
      {u" - 12H+", 16, -18, -18, u"+"}, {u"101b", 2, 5, 5, u""},
      {u"17O", 8, 15, 15, u""},         {u"99t", 10, 99, 99, u""},
      {u"3.25", 0, 3, 3.25, u""},       {u"1.8H", 16, 1, 1.5, u""},
      {u"1..2", 0, 1, 1, u".2"},        {u".5", 0, 0, 0.5, u""},
      {u"1e5", -1, 0, 0, u"1e5"},       {u"1F", -1, 0, 0, u"1F"},
      {u"FH", -1, 0, 0, u"FH"},         {u" .", -1, 0, 0, u" ."},
      {u"12B", -1, 0, 0, u"12B"},       {u"0.3", 0, 0, 3 * 0.1, u""},
      {u"-", -1, 0, 0, u"-"},           {u"1FFFFFFFFFFFFFFFFH", 16, -1, 0x1p65, u""},
      {u"  ", -1, 0, 0, u""},
  };
  for (const auto& test : kCases) {
    EStreamWideString stream = test.text;
    SCOPED_TRACE(testing::PrintToString(stream.view()));
    EXPECT_EQ(stream.GetNumberRadix(), test.radix);
    // Read from a copy, so that GetReal below starts from the same place.
    EXPECT_EQ(EStreamWideString(stream).GetInteger64(), test.integer);
    EXPECT_EQ(stream.GetReal(), test.real);
    EXPECT_EQ(stream.GetRest(), test.after_real);

    // The same read in place, after a text that is not read.
    const std::u16string text = u"9" + std::u16string(test.text);
    // The 9 in front would join the digits if the reader ignored its starting offset. Its Position
    // counts from the start of the whole text, as the substr below relies on.
    ETextNumberReader reader(text, 1);
    EXPECT_EQ(reader.GetNumberRadix(), test.radix);
    EXPECT_EQ(ETextNumberReader(text, 1).GetInteger64(), test.integer);
    EXPECT_EQ(reader.GetReal(), test.real);
    EXPECT_EQ(std::u16string_view(text).substr(reader.Position()), test.after_real);
  }
  EXPECT_EQ(EStreamWideString(u"1A").GetInteger(10), 1);
  // Looking for a number passes over white space that ends the text.
  EStreamWideString blank = u" 1 ";
  blank.Advance(2);
  EXPECT_EQ(blank.GetNumberRadix(), EStreamWideString::kNoNumber);
  EXPECT_TRUE(blank.AtEnd());
}

TEST(TextStream, LoadsWholeFilesWhateverLengthTheyReport) {
  // With no encoding named, a byte order mark decides and is dropped; without a mark the bytes are
  // read as code page 932. If UTF-16 is named, the mark stays in the text. A lone FF is not a mark
  // and becomes a middle dot.
  const std::tuple<std::string_view, const char*, std::u16string_view> kCases[] = {
      {"\xFF\xFE\x42\x30", "", u"あ"},
      {"\xFF\xFE\x42\x30", "utf-16", u"\uFEFFあ"},
      {"\xEF\xBB\xBFこんにちは", "", u"こんにちは"},
      {"\x82\xA0\n", "", u"あ\n"},
      {"\xA4\xA2", "euc-jp", u"あ"},
      {"\xFF \x87\x40", "", u"・ ①"},
      {"", "", u""}};
  for (const auto& [bytes, encoding, text] : kCases) {
    TricklingFile file(bytes, 1);
    EStreamWideString stream = u"old";
    // Moves off the start, so the check below also proves that loading resets the position.
    stream.Advance();
    EXPECT_OK(stream.LoadTextFile(file, encoding));
    EXPECT_EQ(stream.GetRest(), text);
  }
}

TEST(TextStream, FixedEncodingLoadersRefuseShortFiles) {
  // The same two bytes, 87 40, are ① in code page 932 and U+4087 as little-endian UTF-16.
  for (const auto& [load, text] : {std::pair(&EStreamWideString::LoadANSIText, u"①"),
                                   std::pair(&EStreamWideString::LoadUTF16Text, u"\u4087")}) {
    EStreamWideString stream;
    TricklingFile whole("\x87\x40", 2);
    EXPECT_OK((stream.*load)(whole));
    // Two bytes arrive where four were promised. The load must fail and leave the text loaded
    // before it in place.
    TricklingFile cut("ab", 4);
    EXPECT_EQ((stream.*load)(cut), zamErrGeneral);
    EXPECT_EQ(stream.GetRest(), text);
  }
}

}  // namespace
}  // namespace pimora
