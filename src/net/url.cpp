/*
 * Percent-encodes and decodes text, cuts URLs into their parts, and offers the prefix, trimming
 * and number helpers that line-based protocols need. ParseFtpURL encodes the whole URL first, then
 * lets SplitURL separate host and path, and last takes a login off the host. No state is kept
 * between calls.
 */
#include "net/url.h"

#include <algorithm>
#include <charconv>

#include "base/text/characters.h"

namespace pimora {
namespace {

bool PassesUnencoded(char character) {
  constexpr std::string_view kSigns = ";/?:@=&$-_.+!*'(),\"";
  const char upper = ToAsciiUpper(character);
  return (upper >= 'A' && upper <= 'Z') || IsDecimalDigit(character) ||
         kSigns.find(character) != kSigns.npos;
}

}  // namespace

std::string EncodeURL(std::string_view text) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char character : text) {
    if (PassesUnencoded(character)) {
      encoded += character;
    } else {
      encoded += {'%', kDigits[CodeOf(character) / 16], kDigits[CodeOf(character) % 16]};
    }
  }
  return encoded;
}

std::string DecodeURL(std::string_view text) {
  // A character that is no hex digit counts as 0, so "%G1" gives the byte 1.
  const auto digit_at = [&](size_t index) { return std::max(zamHexDigitValue(text[index]), 0); };
  std::string decoded;
  for (size_t index = 0; index < text.size(); ++index) {
    if (text[index] != '%') {
      decoded += text[index];
      continue;
    }
    // An escape that is cut short ends the text: "ab%4" gives "ab".
    if (index + 2 >= text.size()) break;
    decoded += static_cast<char>(digit_at(index + 1) * 16 + digit_at(index + 2));
    index += 2;
  }
  return decoded;
}

HostAndPath SplitURL(std::string_view url, std::string_view scheme) {
  if (StartsWithNoCase(url, scheme)) url.remove_prefix(scheme.size());
  if (url.starts_with("//")) url.remove_prefix(2);
  const size_t slash = url.find('/');
  return {std::string(url.substr(0, slash)),
          std::string(slash == url.npos ? "/" : url.substr(slash))};
}

FtpLocation ParseFtpURL(std::string_view url) {
  FtpLocation location = {SplitURL(EncodeURL(url), "ftp:")};
  const size_t at_sign = location.host.find('@');
  const size_t colon = location.host.find(':');
  // Without a colon, npos fails the second test and the user name stays in the host. For
  // "me:pw@host" the colon is at 2 and the at sign at 5, so the password is the 2 characters from
  // 3 on.
  if (at_sign != std::string::npos && colon < at_sign) {
    location.user = location.host.substr(0, colon);
    location.password = location.host.substr(colon + 1, at_sign - colon - 1);
    location.host.erase(0, at_sign + 1);
  }
  return location;
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
  return EqualsNoCase(text.substr(0, start.size()), start);
}

std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  return TrimEnd(text);
}

std::optional<uint64_t> ParseLeadingNumber(std::string_view text, int radix) {
  text = Trim(text);
  uint64_t number = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), number, radix);
  // Where parsing stopped is not checked, so "226 Done" gives 226. A sign is not accepted, so "-5"
  // gives nothing.
  return result.ec == std::errc() ? std::optional(number) : std::nullopt;
}

}  // namespace pimora
