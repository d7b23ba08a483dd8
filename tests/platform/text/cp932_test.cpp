#include "platform/text/cp932.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace pimora::platform {
namespace {

// What iconv makes of one character on its own: the yardstick for tables that are filled a page of
// characters at a time.
std::string EncodeAlone(char16_t unit) {
  const iconv_t converter = iconv_open("CP932", "UTF-16BE");
  char source[2] = {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
  char result[4] = {};
  char* in = source;
  char* out = result;
  size_t in_left = sizeof source;
  size_t out_left = sizeof result;
  const bool failed = iconv(converter, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1);
  iconv_close(converter);
  if (failed || out == result) return "?";
  return std::string(result, out);
}

TEST(Cp932, EveryCharacterEncodesAsItDoesOnItsOwn) {
  for (unsigned unit = 0x80; unit <= 0xFFFF; ++unit) {
    const std::u16string text(1, static_cast<char16_t>(unit));
    ASSERT_EQ(EncodeCp932(text), EncodeAlone(static_cast<char16_t>(unit))) << std::hex << unit;
  }
}

TEST(Cp932, TextMixesOneAndTwoByteCodes) {
  EXPECT_EQ(EncodeCp932(u"aｱ日\u00A0b"), "a\xB1\x93\xFA?b");
}

}  // namespace
}  // namespace pimora::platform
