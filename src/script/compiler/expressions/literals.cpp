/*
 * Turns the text of number, string and named literals into values. Numbers take two steps:
 * ScanNumberLiteral works out the radix and whether the number is real, then puts the read
 * position back, and ParseIntegerLiteral or ParseRealLiteral reads the same characters again with
 * that radix. Both steps must see the same kOptionCStyleNumbers, which chooses between the digit
 * loops here and the number reader of the stream. A string is cut out between its quotes first and
 * has its escapes decoded afterwards.
 */
#include "script/compiler/expressions/literals.h"

#include <algorithm>
#include <cmath>

#include "base/text/escapes.h"
#include "script/object/values/integer.h"
#include "script/object/values/reference.h"

namespace pimora {
namespace {

constexpr int kNoDigit = -1;
// Far beyond the range of a double, and small enough not to overflow while it is read.
constexpr int kLargestExponent = 100'000;

bool IsDecimalDigit(char16_t character) { return character >= u'0' && character <= u'9'; }

int HexadecimalValue(char16_t character) {
  if (IsDecimalDigit(character)) return character - u'0';
  if (character >= u'A' && character <= u'F') return character - u'A' + 10;
  if (character >= u'a' && character <= u'f') return character - u'a' + 10;
  return kNoDigit;
}

// Unlike AcceptChar it skips no white space, which ends a number.
bool AcceptAdjacent(RTMSourceStream& line, std::u16string_view characters) {
  if (characters.find(line.PeekChar()) == std::u16string_view::npos) return false;
  line.Advance();
  return true;
}

// Reads any run of signs, and tells whether they make the number negative.
bool ReadSigns(RTMSourceStream& line) {
  // Each minus flips the result and a plus leaves it, so `- -5` is positive and `-+5` negative.
  bool negative = false;
  while (const char16_t sign = line.AcceptChar(u"+-")) negative = negative != (sign == u'-');
  line.SkipWhiteSpace();
  return negative;
}

std::optional<NumberForm> ScanCStyleNumber(RTMSourceStream& line) {
  ReadSigns(line);
  if (!IsDecimalDigit(line.PeekChar())) return std::nullopt;

  // In C style a leading zero chooses the radix: 0x1F gives 16 and 017 gives 8. A point or an
  // exponent after the digits overrides that, so 010.5 is a real number in radix 10.
  const bool leading_zero = AcceptAdjacent(line, u"0");
  if (leading_zero && AcceptAdjacent(line, u"xX")) return NumberForm{.radix = 16};
  line.SkipWhile(IsDecimalDigit);
  if (AcceptAdjacent(line, u".eE")) return NumberForm{.radix = 10, .is_real = true};
  return NumberForm{.radix = leading_zero ? 8 : 10};
}

std::optional<NumberForm> ScanBasicStyleNumber(RTMSourceStream& line) {
  const int start = line.GetPosition();
  const int radix = line.GetNumberRadix();
  if (radix == EStreamWideString::kNoNumber) return std::nullopt;

  // Called for how far it moves the read position; the value is dropped. The text passed over then
  // shows whether there was a point, which alone makes a number real in this style.
  line.GetReal(radix);
  const bool has_point = line.GetTextSince(start).find(u'.') != std::u16string_view::npos;
  return NumberForm{.radix = radix, .is_real = has_point};
}

int ReadExponent(RTMSourceStream& line) {
  const bool negative = line.PeekChar() == u'-';
  AcceptAdjacent(line, u"+-");
  int exponent = 0;
  for (; IsDecimalDigit(line.PeekChar()); line.Advance()) {
    exponent = std::min(exponent * 10 + (line.PeekChar() - u'0'), kLargestExponent);
  }
  return negative ? -exponent : exponent;
}

}  // namespace

std::optional<NumberForm> ScanNumberLiteral(RTMSourceStream& line, const CompilerOptions& options) {
  const int start = line.GetPosition();
  const std::optional<NumberForm> form =
      options.Has(kOptionCStyleNumbers) ? ScanCStyleNumber(line) : ScanBasicStyleNumber(line);
  // Needed on failure too: ReadSigns may have passed the minus of `-x`, which the caller must
  // still find as a prefix operator.
  line.SetPosition(start);
  return form;
}

ZAMError ParseIntegerLiteral(int64_t& value, RTMSourceStream& line, int radix,
                             const CompilerOptions& options) {
  if (!options.Has(kOptionCStyleNumbers)) {
    value = line.GetInteger64(radix);
    return zamErrSuccess;
  }

  const bool negative = ReadSigns(line);
  if (AcceptAdjacent(line, u"0")) AcceptAdjacent(line, u"xX");
  uint64_t magnitude = 0;
  // The loop accepts hexadecimal digits whatever the radix, so that 089 or 12ab is refused as a
  // whole instead of ending early and leaving its tail to be read as the next token.
  for (; HexadecimalValue(line.PeekChar()) != kNoDigit; line.Advance()) {
    const int digit = HexadecimalValue(line.PeekChar());
    if (digit >= radix) return u"整数リテラルに不正な文字が含まれています。";
    magnitude = magnitude * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
  }
  // Unsigned arithmetic keeps overflow defined: the value wraps modulo 2^64. 0xFFFFFFFFFFFFFFFF
  // becomes -1, and negating a magnitude of 2^63 gives the smallest int64_t.
  value = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
  return zamErrSuccess;
}

// Digit by digit, and so not always to the nearest double: scripts compare with these values.
double ParseRealLiteral(RTMSourceStream& line, int radix, const CompilerOptions& options) {
  if (!options.Has(kOptionCStyleNumbers)) return line.GetReal(radix);

  const bool negative = ReadSigns(line);
  double sum = 0.0;
  double divisor = 1.0;
  for (; IsDecimalDigit(line.PeekChar()); line.Advance()) {
    sum = sum * radix + (line.PeekChar() - u'0');
  }
  // Digits after the point go on filling `sum`, while `divisor` counts their places. 1.25e2 gives
  // sum 125 and divisor 100, the exponent raises sum to 12500, and the quotient is 125.
  if (AcceptAdjacent(line, u".")) {
    for (; IsDecimalDigit(line.PeekChar()); line.Advance()) {
      sum = sum * radix + (line.PeekChar() - u'0');
      divisor *= radix;
    }
  }
  if (AcceptAdjacent(line, u"eE")) sum *= std::pow(10.0, ReadExponent(line));
  return negative ? -(sum / divisor) : sum / divisor;
}

ZAMError ParseStringLiteral(std::u16string& text, RTMSourceStream& line, char16_t quote,
                            const CompilerOptions& options) {
  if (line.PeekChar() != quote) {
    return u"コンパイル内部エラー：文字列リテラルの開始記号が一致しません。";
  }
  line.Advance();
  const int start = line.GetPosition();
  line.SkipToChar(quote, options.SkipMode());
  if (line.AtEnd()) return u"文字列がクォーテーションで閉じられていません。";

  // A copy, because the escapes are decoded in place. It is taken before Advance passes the
  // closing quote, which would otherwise end up in the text.
  EWideString written(line.GetTextSince(start));
  line.Advance();
  if (quote != u'\'' || !options.Has(kOptionNoEscapesInSingleQuotes)) zamDecodeCEscapes(written);
  text = written.view();
  return zamErrSuccess;
}

ValuePtr MakeNamedLiteral(std::u16string_view word) {
  if (word == u"null") return std::make_unique<RTMReference>();
  if (word == u"true") return std::make_unique<RTMInteger>(kScriptTrue, kBooleanMask);
  if (word == u"false") return std::make_unique<RTMInteger>(kScriptFalse, kBooleanMask);
  return nullptr;
}

}  // namespace pimora
