#include "base/text/encoding.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "base/text/japanese_codes.h"

namespace pimora {
namespace {

constexpr char16_t kInvalidEncoding[] = u"不正な文字エンコーディングが指定されました。";

constexpr unsigned kAsciiLimit = 0x80;
constexpr unsigned kFirstHighSurrogate = 0xD800;
constexpr unsigned kFirstLowSurrogate = 0xDC00;
constexpr unsigned kSurrogateBits = 10;
constexpr unsigned kSurrogateMask = (1 << kSurrogateBits) - 1;
constexpr unsigned kFirstSupplementary = 0x10000;
constexpr unsigned kLastCodePoint = 0x10FFFF;

constexpr std::string_view kEnterKanji = "\x1B$B";
constexpr std::string_view kEnterOldKanji = "\x1B$@";
constexpr std::string_view kEnterAscii = "\x1B(B";
constexpr std::string_view kEnterRoman = "\x1B(J";

char16_t UnitOfJIS(uint16_t code) {
  const int unit = zamJISToUnicode(code);
  return unit < 0 ? u'?' : static_cast<char16_t>(unit);
}

uint16_t JISOfUnit(char16_t unit) {
  const int code = zamUnicodeToJIS(unit);
  return static_cast<uint16_t>(code < 0 ? '?' : code);
}

uint16_t PairAt(std::string_view bytes, size_t index) {
  const unsigned second = index + 1 < bytes.size() ? CodeOf(bytes[index + 1]) : 0;
  return static_cast<uint16_t>(CodeOf(bytes[index]) << 8 | second);
}

char* PutCode(char* out, uint16_t code) {
  if (code >= 0x100) *out++ = static_cast<char>(code >> 8);
  *out++ = static_cast<char>(code);
  return out;
}

// Every converter writes to a buffer that is large enough, and returns the end of what it wrote.

char16_t* DecodeShiftJIS(std::string_view bytes, char16_t* out) {
  const auto length = static_cast<int>(bytes.size());
  return out + zamShiftJISStringToUnicode(bytes.data(), length, out, length);
}

char* EncodeShiftJIS(std::u16string_view text, char* out) {
  const auto length = static_cast<int>(text.size());
  return out + zamUnicodeStringToShiftJIS(text.data(), length, out, 2 * length);
}

// The number of bytes that follow a non-ASCII lead byte. The bit below the top one is not examined.
int UTF8TrailCount(unsigned lead) { return 1 + std::countl_one(static_cast<uint8_t>(lead << 2)); }

// Validates nothing, so surrogates that were encoded one by one also come back as a pair.
char16_t* DecodeUTF8(std::string_view bytes, char16_t* out) {
  for (size_t i = 0; i < bytes.size();) {
    unsigned value = CodeOf(bytes[i++]);
    if (value >= kAsciiLimit) {
      int trail_count = UTF8TrailCount(value);
      value &= 0x3Fu >> trail_count;
      for (; trail_count > 0 && i < bytes.size(); --trail_count) {
        value = value << 6 | (CodeOf(bytes[i++]) & 0x3F);
      }
      if (value >= kFirstSupplementary && value <= kLastCodePoint) {
        value -= kFirstSupplementary;
        *out++ = static_cast<char16_t>(kFirstHighSurrogate + (value >> kSurrogateBits));
        value = kFirstLowSurrogate + (value & kSurrogateMask);
      }
    }
    *out++ = static_cast<char16_t>(value);
  }
  return out;
}

bool IsSurrogatePairAt(std::u16string_view text, size_t index) {
  return (text[index] & ~kSurrogateMask) == kFirstHighSurrogate && index + 1 < text.size() &&
         (text[index + 1] & ~kSurrogateMask) == kFirstLowSurrogate;
}

char* EncodeUTF8(std::u16string_view text, char* out) {
  const auto put_trail = [&out](unsigned bits) {
    *out++ = static_cast<char>(0x80 | (bits & 0x3F));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned value = text[i];
    if (value < kAsciiLimit) {
      *out++ = static_cast<char>(value);
      continue;
    }
    if (value < 0x800) {
      *out++ = static_cast<char>(0xC0 | value >> 6);
    } else if (IsSurrogatePairAt(text, i)) {
      value = kFirstSupplementary + ((value & kSurrogateMask) << kSurrogateBits) +
              (text[++i] & kSurrogateMask);
      *out++ = static_cast<char>(0xF0 | value >> 18);
      put_trail(value >> 12);
      put_trail(value >> 6);
    } else {
      *out++ = static_cast<char>(0xE0 | value >> 12);
      put_trail(value >> 6);
    }
    put_trail(value);
  }
  return out;
}

char16_t* DecodeISO2022JP(std::string_view bytes, char16_t* out) {
  bool in_kanji = false;
  for (size_t i = 0; i < bytes.size();) {
    if (bytes[i] == kEnterKanji.front()) {
      const std::string_view escape = bytes.substr(i, kEnterKanji.size());
      const bool enters_kanji = escape == kEnterKanji || escape == kEnterOldKanji;
      if (enters_kanji || escape == kEnterAscii || escape == kEnterRoman) {
        in_kanji = enters_kanji;
        i += escape.size();
        continue;
      }
    }
    *out++ = in_kanji ? UnitOfJIS(PairAt(bytes, i)) : static_cast<char16_t>(CodeOf(bytes[i]));
    i += in_kanji ? 2 : 1;
  }
  return out;
}

char* EncodeISO2022JP(std::u16string_view text, char* out) {
  bool in_kanji = false;
  for (const char16_t unit : text) {
    const uint16_t code = JISOfUnit(unit);
    if (in_kanji != (code >= 0x100)) {
      in_kanji = !in_kanji;
      out = std::ranges::copy(in_kanji ? kEnterKanji : kEnterAscii, out).out;
    }
    out = PutCode(out, code);
  }
  return in_kanji ? std::ranges::copy(kEnterAscii, out).out : out;
}

char16_t* DecodeEUCJP(std::string_view bytes, char16_t* out) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned byte = CodeOf(bytes[i]);
    const bool is_pair = byte >= kAsciiLimit && i + 1 < bytes.size();
    *out++ = is_pair ? UnitOfJIS(zamEUCToJIS(PairAt(bytes, i++))) : static_cast<char16_t>(byte);
  }
  return out;
}

char* EncodeEUCJP(std::u16string_view text, char* out) {
  for (const char16_t unit : text) out = PutCode(out, zamJISToEUC(JISOfUnit(unit)));
  return out;
}

char16_t* DecodeUTF16(std::string_view bytes, char16_t* out) {
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    *out++ = static_cast<char16_t>(CodeOf(bytes[i]) | CodeOf(bytes[i + 1]) << 8);
  }
  return out;
}

char* EncodeUTF16(std::u16string_view text, char* out) {
  for (const char16_t unit : text) {
    *out++ = static_cast<char>(unit);
    *out++ = static_cast<char>(unit >> 8);
  }
  return out;
}

struct Converter {
  const char* name;
  char16_t* (*decode)(std::string_view, char16_t*);  // At most one unit for each byte.
  char* (*encode)(std::u16string_view, char*);
  size_t most_bytes_per_unit;
};

// In the order of ZAMTextEncoding.
constexpr Converter kConverters[] = {
    {"shift_jis", DecodeShiftJIS, EncodeShiftJIS, 2},
    {"utf-8", DecodeUTF8, EncodeUTF8, 3},
    {"iso-2022-jp", DecodeISO2022JP, EncodeISO2022JP, 2 + kEnterKanji.size()},
    {"euc-jp", DecodeEUCJP, EncodeEUCJP, 2},
    {"utf-16", DecodeUTF16, EncodeUTF16, 2},
};

const Converter* FindConverter(ZAMTextEncoding encoding) {
  const auto index = static_cast<size_t>(encoding);
  return index < std::size(kConverters) ? &kConverters[index] : nullptr;
}

// Whether `bytes` is well-formed UTF-8 with a character of three or four bytes. Encoded surrogates
// pass. Two-byte sequences alone prove nothing: half-width katakana in Shift_JIS form them too.
bool IsUTF8WithLongSequence(std::string_view bytes) {
  constexpr unsigned kSmallestValue[] = {0, kAsciiLimit, 0x800, kFirstSupplementary};
  bool has_long_sequence = false;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned lead = CodeOf(bytes[i++]);
    if (lead < kAsciiLimit) continue;
    const auto trail_count = static_cast<size_t>(UTF8TrailCount(lead));
    if (lead < 0xC0 || trail_count > 3 || trail_count > bytes.size() - i) return false;
    unsigned value = lead & 0x3Fu >> trail_count;
    for (const char trail : bytes.substr(i, trail_count)) {
      if ((CodeOf(trail) & 0xC0) != 0x80) return false;
      value = value << 6 | (CodeOf(trail) & 0x3F);
    }
    if (value < kSmallestValue[trail_count] || value > kLastCodePoint) return false;
    i += trail_count;
    has_long_sequence = has_long_sequence || trail_count >= 2;
  }
  return has_long_sequence;
}

// Strikes encodings off as bytes contradict them, and stops when only one is left.
class EncodingDetector {
 public:
  explicit EncodingDetector(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size() && std::popcount(candidates_) > 1; ++i) {
      const unsigned byte = CodeOf(bytes[i]);
      if (byte >= kAsciiLimit) {
        SeeHighByte(byte);
        continue;
      }
      SeeAsciiByte(byte);
      if (bytes.substr(i).starts_with(kEnterKanji)) saw_kanji_escape_ = true;
    }
  }

  ZAMTextEncoding Verdict() const {
    constexpr unsigned kEightBitEncodings = kShiftJIS | kUTF8 | kEUCJP;
    if ((candidates_ & kISO2022JP) && saw_kanji_escape_) return ZAMTextEncoding::kISO2022JP;
    if ((candidates_ & kEightBitEncodings) == kEightBitEncodings) return ZAMTextEncoding::kShiftJIS;
    if (candidates_ & kEUCJP) return ZAMTextEncoding::kEUCJP;
    if (candidates_ & kShiftJIS) return ZAMTextEncoding::kShiftJIS;
    return candidates_ & kUTF8 ? ZAMTextEncoding::kUTF8 : ZAMTextEncoding::kUnknown;
  }

 private:
  enum Candidate : unsigned { kShiftJIS = 1, kUTF8 = 2, kISO2022JP = 4, kEUCJP = 8 };

  void DropIf(bool contradicted, Candidate candidate) {
    if (contradicted) candidates_ &= ~candidate;
  }

  void SeeAsciiByte(unsigned byte) {
    DropIf(expects_shift_jis_trail_ && byte < 0x40, kShiftJIS);
    DropIf(expects_euc_trail_, kEUCJP);
    DropIf(expected_utf8_trails_ > 0, kUTF8);
    expects_shift_jis_trail_ = false;
    expects_euc_trail_ = false;
  }

  void SeeHighByte(unsigned byte) {
    DropIf(true, kISO2022JP);

    DropIf(byte < 0xA0 && byte != 0x8E && byte != 0x8F, kEUCJP);
    expects_euc_trail_ = !expects_euc_trail_;

    DropIf(expects_shift_jis_trail_ ? byte > 0xFC : byte >= 0xF0, kShiftJIS);
    expects_shift_jis_trail_ = !expects_shift_jis_trail_ && IsShiftJISLeadByte(byte);

    expected_utf8_trails_ =
        expected_utf8_trails_ > 0 ? expected_utf8_trails_ - 1 : UTF8TrailCount(byte);
  }

  unsigned candidates_ = kShiftJIS | kUTF8 | kISO2022JP | kEUCJP;
  bool saw_kanji_escape_ = false;
  bool expects_shift_jis_trail_ = false;
  bool expects_euc_trail_ = false;
  int expected_utf8_trails_ = 0;
};

}  // namespace

ZAMTextEncoding zamGetEncodingIndex(std::string_view name) {
  for (const Converter& converter : kConverters) {
    if (EqualsNoCase(name, converter.name)) {
      return static_cast<ZAMTextEncoding>(&converter - kConverters);
    }
  }
  return ZAMTextEncoding::kShiftJIS;
}

ZAMTextEncoding zamGetEncodingIndex(std::u16string_view name) {
  return zamGetEncodingIndex(EString(name));
}

const char* zamGetEncodingName(ZAMTextEncoding encoding) {
  const Converter* converter = FindConverter(encoding);
  return converter != nullptr && encoding != ZAMTextEncoding::kUTF16 ? converter->name : nullptr;
}

ZAMTextEncoding zamDetectTextEncoding(std::string_view bytes) {
  // Much UTF-8 also passes for Shift_JIS, while Shift_JIS that is also UTF-8 with a long
  // sequence almost never happens.
  if (IsUTF8WithLongSequence(bytes)) return ZAMTextEncoding::kUTF8;
  return EncodingDetector(bytes).Verdict();
}

ZAMError zamDecodeText(EWideString& output, std::string_view bytes, ZAMTextEncoding encoding) {
  const Converter* converter = FindConverter(encoding);
  if (converter == nullptr) return kInvalidEncoding;
  char16_t* buffer = output.GetBuffer(bytes.size());
  if (buffer == nullptr) return zamErrGeneral;
  output.SetLength(static_cast<int>(converter->decode(bytes, buffer) - buffer));
  return zamErrSuccess;
}

ZAMError zamEncodeText(EString& output, std::u16string_view text, ZAMTextEncoding encoding) {
  const Converter* converter = FindConverter(encoding);
  if (converter == nullptr) return kInvalidEncoding;
  char* buffer =
      output.GetBuffer(text.size() * converter->most_bytes_per_unit + kEnterAscii.size());
  if (buffer == nullptr) return zamErrGeneral;
  output.SetLength(static_cast<int>(converter->encode(text, buffer) - buffer));
  return zamErrSuccess;
}

}  // namespace pimora
