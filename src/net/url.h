// URLs and protocol lines as the engine's own FTP and HTTP clients read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pimora {

// "%" is encoded too, so encoding twice changes the text again.
std::string EncodeURL(std::string_view text);
std::string DecodeURL(std::string_view text);

struct HostAndPath {
  std::string host;  // A port or a user name stays part of it.
  std::string path;  // At least "/".
};

// `scheme` includes its colon, and may be missing from the URL.
HostAndPath SplitURL(std::string_view url, std::string_view scheme);

struct FtpLocation : HostAndPath {
  std::string user;
  std::string password;
};

// Every part comes out encoded.
FtpLocation ParseFtpURL(std::string_view url);

// A text with one could smuggle in a further command or header.
inline bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

bool StartsWithNoCase(std::string_view text, std::string_view start);
std::string_view TrimEnd(std::string_view text);
std::string_view Trim(std::string_view text);

// The digits after any white space. Nothing when there are none, or too many.
std::optional<uint64_t> ParseLeadingNumber(std::string_view text, int radix = 10);

}  // namespace pimora
