/*
 * Checks the conversions between UTF-16 text and the Japanese and Unicode encodings, the guessing
 * of an encoding, and the escapes for C strings, XML and Base64. Decoded and Encoded start from a
 * filled string, so that a converter which appends instead of replacing is caught. Filtered runs a
 * command over a scratch file, which lets iconv and base64 serve as independent references.
 */
#include "base/text/encoding.h"

#include <gtest/gtest.h>

#include "base/io/stream_buffer.h"
#include "base/text/escapes.h"
#include "base/text/japanese_codes.h"
#include "support/printers.h"
#include "support/scratch_directory.h"

namespace pimora {
namespace {

using namespace std::string_view_literals;
using enum ZAMTextEncoding;

EWideString Decoded(std::string_view bytes, ZAMTextEncoding encoding) {
  EWideString text = u"replaced";
  EXPECT_OK(zamDecodeText(text, bytes, encoding));
  return text;
}

EString Encoded(std::u16string_view text, ZAMTextEncoding encoding) {
  EString bytes = "replaced";
  EXPECT_OK(zamEncodeText(bytes, text, encoding));
  return bytes;
}

std::string Filtered(std::string_view input, const std::string& command) {
  const test::ScratchDirectory directory;
  directory.Write("input", input);
  return test::RunCommand(command + " < " + directory.Path("input")).output;
}

TEST(Encoding, AgreesWithIconvOnEveryJisX0208Character) {
  // Python lists the assigned codes, independently of the tables under test.
  const std::string euc = test::RunCommand(R"(python3 -c 'import sys
pairs = (bytes([row, cell]) for row in range(0xA1, 0xFF) for cell in range(0xA1, 0xFF))
sys.stdout.buffer.write(b"".join(p for p in pairs if p.decode("euc_jp", "ignore")))')")
                              .output;
  ASSERT_EQ(euc.size(), 2u * 6879);
  // iconv picks other code points than the decoder for three signs, so its choices are replaced
  // before comparing.
  const EWideString text = Decoded(Filtered(euc, "iconv -f EUC-JP -t UTF-16LE"), kUTF16)
                               .Replace(u"\u2015", u"\u2014")
                               .Replace(u"\u301C", u"\uFF5E")
                               .Replace(u"\u2212", u"\uFF0D");

  for (const ZAMTextEncoding encoding : {kShiftJIS, kEUCJP, kISO2022JP}) {
    const std::string name = zamGetEncodingName(encoding);
    // The same bytes serve as the decoder's input and as the encoder's expected output.
    const std::string bytes = Filtered(euc, "iconv -f EUC-JP -t " + name);
    EXPECT_TRUE(Decoded(bytes, encoding) == text) << name;
    EXPECT_TRUE(Encoded(text, encoding) == bytes) << name;
  }
}

TEST(Encoding, NoCharacterComesBackAsAnotherExceptLookAlikes) {
  int mapped = 0;
  std::u16string changed;
  for (unsigned unit = 0x80; unit <= 0xFFFF; ++unit) {
    const int code = zamUnicodeToJIS(static_cast<char16_t>(unit));
    if (code < 0) continue;
    // A character whose code leads back to a different one is collected in changed, where only the
    // four look-alikes may turn up.
    if (zamJISToUnicode(static_cast<uint16_t>(code)) == static_cast<int>(unit)) {
      ++mapped;
    } else {
      changed += static_cast<char16_t>(unit);
    }
  }
  EXPECT_EQ(mapped, 7187 + 63);
  EXPECT_EQ(changed, u"\u00A5\u203E\u2212\u301C");
  EXPECT_EQ(Encoded(u"\u4E02\u2015①\u00A5", kShiftJIS), "???\\");
}

TEST(Encoding, ConvertsBothWays) {
  const std::tuple<ZAMTextEncoding, std::u16string_view, std::string_view> kCases[] = {
      {kShiftJIS, u"ｱ\0\\あ"sv, "\xB1\0\\\x82\xA0"sv},
      {kEUCJP, u"ｱあ", "\x8E\xB1\xA4\xA2"},
      {kISO2022JP, u"あaあ", "\x1B$B$\"\x1B(Ba\x1B$B$\"\x1B(B"},
      {kUTF8, u"aéあ😀\U0010FFFF", "aéあ😀\U0010FFFF"},
      {kUTF8, u"\xD83D!", "\xED\xA0\xBD!"},
      {kUTF16, u"\uFEFFa", "\xFF\xFE\x61\0"sv},
      {kISO2022JP, u"", ""},
  };
  for (const auto& [encoding, text, bytes] : kCases) {
    EXPECT_EQ(Encoded(text, encoding), bytes);
    EXPECT_EQ(Decoded(bytes, encoding), text);
  }
}

TEST(Encoding, DecodesMalformedAndCutOffBytes) {
  EXPECT_EQ(Decoded("\xED\xA0\xBD\xED\xB8\x80", kUTF8), u"😀");
  // The cut-off character is read as a two-byte one: the low five bits of E3 are 3, and 3 * 64 + 1
  // is 0xC1.
  EXPECT_EQ(Decoded("a\xE3\x81", kUTF8), u"a\u00C1");
  EXPECT_EQ(Decoded("\x87\x40\x82", kShiftJIS), u"??");
  EXPECT_EQ(Decoded("\x1B!\x1B$@$\"$", kISO2022JP), u"\x1B!あ?");
  EXPECT_EQ(Decoded("a\xA4", kEUCJP), u"a\u00A4");
  EXPECT_EQ(Decoded("a\0b"sv, kUTF16), u"a");

  EWideString kept = u"kept";
  EXPECT_TRUE(zamDecodeText(kept, "a", static_cast<ZAMTextEncoding>(5)).IsMessage());
  EXPECT_EQ(kept, u"kept");
}

TEST(Encoding, BufferConvertersMeasureAndStopWhenFull) {
  char bytes[4] = "...";
  EXPECT_EQ(zamUnicodeStringToShiftJIS(u"aあ", -1, nullptr, 0), 4);
  // Room for two bytes takes a and the first half of あ, leaving the third byte alone. The full
  // length of 4 counts the terminator.
  EXPECT_EQ(zamUnicodeStringToShiftJIS(u"aあ", -1, bytes, 2), 2);
  EXPECT_STREQ(bytes, "a\x82.");
  // Two characters and a terminator need 5 bytes. Unlike the function above, this one returns 0
  // when they don't fit.
  EXPECT_EQ(zamWideToAnsi(u"①①", -1, bytes, 4), 0);
  char16_t units[2] = {};
  EXPECT_EQ(zamShiftJISStringToUnicode("\x82\xA0z", -1, nullptr, 0), 3);
  EXPECT_EQ(zamAnsiToWide("\x87\x40", -1, units, 2), 2);
  EXPECT_EQ(units[0], u'①');
}

TEST(Encoding, Detects) {
  // Short texts can be valid in several encodings: the bytes of é in UTF-8 are also two half-width
  // katakana in Shift JIS, which wins here.
  const std::pair<const char*, ZAMTextEncoding> kCases[] = {
      {"plain", kShiftJIS},    {"a\x1B$B$\"", kISO2022JP}, {"\xA4\xA2\xA4\xA4\n", kEUCJP},
      {"あ\n", kUTF8},         {"こんにちは", kUTF8},      {"aé€", kUTF8},
      {"\xC4\xB8", kShiftJIS}, {"é", kShiftJIS},           {"\x82\xA0\n", kShiftJIS},
      {"\xA4\xA2", kShiftJIS}, {"\xFF ", kUnknown}};
  for (const auto& [bytes, encoding] : kCases) {
    EXPECT_EQ(zamDetectTextEncoding(bytes), encoding) << bytes;
  }
  EXPECT_EQ(zamGetEncodingIndex("EUC-jp"), kEUCJP);
  EXPECT_EQ(zamGetEncodingIndex("latin-1"), kShiftJIS);
}

EWideString Rewritten(void (*rewrite)(EWideString&), EWideString text) {
  rewrite(text);
  return text;
}

TEST(Escapes, Backslashes) {
  // \x takes at most three digits, so \x41B1 is U+041B and a 1. Without digits it gives a null
  // character, and a lone backslash at the end is dropped.
  EXPECT_EQ(Rewritten(zamDecodeCEscapes, uR"(\x41B1\1011\q\v\xg\x41\)"), u"\u041B1A1q\v\0gA"sv);
  const EWideString plain = u"\1F\1G\v\"'\\\n\1";
  const EWideString escaped = Rewritten(zamEncodeCEscapes, plain);
  // The first \1 is written with three digits because the F after it would otherwise be read as
  // part of the number. G is no hex digit, so two are enough there.
  EXPECT_EQ(escaped, uR"(\x001F\x01G\x0B\"\'\\\n\x01)");
  EXPECT_EQ(Rewritten(zamDecodeCEscapes, escaped), plain);
}

TEST(Escapes, Entities) {
  // Decoding is a single pass: &amp;lt; becomes &lt; and is not decoded again. Unknown,
  // hexadecimal and unterminated entities stay as they are.
  EXPECT_EQ(Rewritten(zamDecodeXMLEntities, u"&amp;lt;&#65;& lt ;&foo;&&nbsp;&#x41;&#;& ;&gt"),
            u"&lt;A<&foo;& &#x41;&#;& ;&gt");
  EWideString escaped;
  zamEncodeXMLEntities(escaped, u"a <&\"\nb\n", 2);
  EXPECT_EQ(escaped, u"a&#32;&lt;&amp;&quot;&#10;\r\n\t\tb&#10;");
}

TEST(Escapes, Base64AgreesWithCoreutils) {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  // The lengths 256, 255 and 254 leave 1, 0 and 2 bytes over after groups of three, which covers
  // each form of padding.
  for (int length = 256; length > 253; --length) {
    bytes.resize(static_cast<size_t>(length));
    EString text;
    zamEncodeBase64(text, bytes.data(), bytes.size());
    EXPECT_EQ(text, Filtered(bytes, "base64 -w0"));

    EStreamBuffer decoded;
    // Without -w0 the command wraps its output, so the decoder has to skip line breaks.
    EXPECT_OK(zamDecodeBase64(decoded, Filtered(bytes, "base64")));
    EXPECT_EQ(std::string(decoded.GetReadBuffer().begin(), decoded.GetReadBuffer().end()), bytes);
  }
}

TEST(Escapes, Base64KeepsWhatPrecedesAFault) {
  // A full group of four is stored before the unpadded YW after it fails, which leaves 3 bytes.
  // Padding ends the data, so what follows it is not looked at.
  const std::tuple<const char*, bool, size_t> kCases[] = {
      {"YW Jj", false, 0}, {"YWJjYW", false, 3}, {" YQ==ignored!", true, 1}};
  for (const auto& [text, succeeds, length] : kCases) {
    EStreamBuffer decoded;
    EXPECT_EQ(zamDecodeBase64(decoded, text).Succeeded(), succeeds) << text;
    EXPECT_EQ(decoded.GetLength(), length) << text;
  }
}

}  // namespace
}  // namespace pimora
