/*
 * Loads file bytes as wide text and scans it from one moving position, yielding words, tokens,
 * lines and numbers. The loaders collect the bytes first and touch the string only once reading
 * has succeeded. Scanners that return text note the position, move on, and cut out what lies
 * between. Numbers go through ETextNumberReader, which keeps its own position over a view of the
 * text; the string must copy that position back after each call. The reader looks ahead to settle
 * the radix, rewinds, then consumes sign, digits and radix letter.
 */
#include "base/text/text_stream.h"

#include "base/io/file_object.h"
#include "base/io/stream_buffer.h"
#include "base/text/ascii_set.h"
#include "base/text/encoding.h"

namespace pimora {
namespace {

// Each of these is a token by itself, so "))" is two tokens, while neighbours from kRunCharacters
// join into one, as in "+=". What is in neither set and is not white space builds words, so "1.5"
// splits into "1", "." and "5".
constexpr AsciiSet kSingleCharacterTokens(u"\"'(),;<>[]{}");
constexpr AsciiSet kRunCharacters(u"!#$%&*+-./:=\\^`|~\x7F");
constexpr AsciiSet kRadixLetters(u"BHOTbhot");

constexpr std::string_view kUTF16Mark = "\xFF\xFE";
constexpr std::string_view kUTF8Mark = "\xEF\xBB\xBF";

// The view points into the buffer, which has to stay alive and unchanged while the view is in use.
std::string_view BytesOf(const EStreamBuffer& buffer) {
  const EStreamBuffer::EView bytes = buffer.GetReadBuffer();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Removes a byte-order mark from `bytes`.
ZAMTextEncoding RecogniseEncoding(std::string_view& bytes) {
  if (bytes.starts_with(kUTF16Mark)) {
    bytes.remove_prefix(kUTF16Mark.size());
    return ZAMTextEncoding::kUTF16;
  }
  const ZAMTextEncoding encoding = zamDetectTextEncoding(bytes);
  if (encoding == ZAMTextEncoding::kUTF8 && bytes.starts_with(kUTF8Mark)) {
    bytes.remove_prefix(kUTF8Mark.size());
  }
  return encoding;
}

ZAMError ReadPromisedBytes(ZAMFileObject& file, EString& bytes) {
  const uint64_t size = file.GetRemainingLength();
  char* buffer = bytes.GetBuffer(size);
  if (buffer == nullptr || !file.ReadExactly(buffer, size)) return zamErrGeneral;
  // The length is given explicitly because a negative one would stop at the first NUL, and UTF-16
  // bytes are full of them. The cast cannot overflow, as GetBuffer() has already refused sizes
  // near 1 GB.
  bytes.SetLength(static_cast<int>(size));
  return zamErrSuccess;
}

// The radix of a run of digits with at most one point, given the character after it. Its last digit
// is not held against the radix, since it may be the suffix B.
int ClassifyNumber(std::u16string_view run, char16_t following) {
  // The run must not be empty, since back() is taken next. GetNumberRadix() enters only on a digit
  // or a point, which guarantees one unit.
  if (run == u".") return EStreamWideString::kNoNumber;
  const char16_t last = ToAsciiUpper(run.back());
  int highest = -1;
  for (const char16_t ch : run.substr(0, run.size() - 1)) {
    highest = std::max(highest, zamHexDigitValue(ch));
  }

  // The following letter is judged before a final B, because B is also a hex digit: "10B" before H
  // is hexadecimal, otherwise binary. "1E5" without a suffix is no number, as its highest digit is
  // 14.
  const char16_t suffix = ToAsciiUpper(following);
  if (suffix == u'O' && highest < 8) return 8;
  if (suffix == u'T' && highest < 10) return 10;
  if (suffix == u'H') return 16;
  if (last == u'B' && highest < 2) return 2;
  if ((IsDecimalDigit(last) || last == u'.') && highest < 10) {
    return EStreamWideString::kPlainDecimal;
  }
  return EStreamWideString::kNoNumber;
}

}  // namespace

// Loading

void EStreamWideString::Clear() { *this = EWideString(u'\0'); }

ZAMError EStreamWideString::LoadTextFile(ZAMFileObject& file, std::string_view encoding_name) {
  // A download may not know its length yet, so read to the end instead of asking.
  EStreamBuffer buffer;
  RETURN_IF_ERROR(buffer.ReadFromFile(file));

  std::string_view bytes = BytesOf(buffer);
  // Only a guessed encoding has its byte-order mark removed here; with a named one the bytes go on
  // unchanged.
  const ZAMTextEncoding encoding =
      encoding_name.empty() ? RecogniseEncoding(bytes) : zamGetEncodingIndex(encoding_name);
  if (encoding == ZAMTextEncoding::kUnknown) {
    *this = bytes;
    return zamErrSuccess;
  }
  RETURN_IF_ERROR(zamDecodeText(*this, bytes, encoding));
  position_ = 0;
  return zamErrSuccess;
}

ZAMError EStreamWideString::LoadANSIText(ZAMFileObject& file) {
  EString bytes;
  RETURN_IF_ERROR(ReadPromisedBytes(file, bytes));
  *this = bytes.view();
  return zamErrSuccess;
}

ZAMError EStreamWideString::LoadUTF16Text(ZAMFileObject& file) {
  EString bytes;
  RETURN_IF_ERROR(ReadPromisedBytes(file, bytes));
  RETURN_IF_ERROR(zamDecodeText(*this, bytes, ZAMTextEncoding::kUTF16));
  position_ = 0;
  return zamErrSuccess;
}

// Scanning

bool EStreamWideString::IsWordCharacter(char16_t ch) {
  return !IsWhiteSpace(ch) && !kSingleCharacterTokens.Contains(ch) && !kRunCharacters.Contains(ch);
}

// A start beyond the current offset gives an empty view, and so does a negative one, which turns
// huge as size_t.
std::u16string_view EStreamWideString::GetTextSince(int start) const {
  return {data() + std::min(static_cast<size_t>(start), Offset()), data() + Offset()};
}

void EStreamWideString::SkipNonSpace() {
  SkipWhile([](char16_t ch) { return !IsWhiteSpace(ch); });
}

bool EStreamWideString::SkipLine() {
  SkipWhile([](char16_t ch) { return ch != u'\r' && ch != u'\n'; });
  // CR LF and LF CR count as one break, but two equal characters are two breaks, so blank lines
  // are kept.
  const char16_t partner = PeekChar() == u'\r' ? u'\n' : u'\r';
  Advance();
  if (PeekChar() == partner) Advance();
  return AtEnd();
}

void EStreamWideString::SkipToChar(char16_t ch, int /*mode*/) {
  SkipWhile([ch](char16_t other) { return other != ch; });
}

// Consumes the first character whatever it is, so GetToken() skips white space and checks for the
// end beforehand.
TokenKind EStreamWideString::ReadTokenKind() {
  const char16_t first = PeekChar();
  Advance();
  if (kSingleCharacterTokens.Contains(first)) return TokenKind::kSingle;
  if (IsWordCharacter(first)) {
    SkipWhile([](char16_t ch) { return IsWordCharacter(ch); });
    return TokenKind::kWord;
  }
  SkipWhile([](char16_t ch) { return kRunCharacters.Contains(ch); });
  return TokenKind::kDelimiters;
}

void EStreamWideString::SkipToken(int /*mode*/) { ReadTokenKind(); }

EWideString EStreamWideString::GetWord() {
  SkipWhiteSpace();
  const int start = GetPosition();
  SkipNonSpace();
  return GetTextSince(start);
}

EWideString EStreamWideString::GetStringUntil(char16_t terminator, int mode) {
  const int start = GetPosition();
  SkipToChar(terminator, mode);
  // Taken before Advance(), which would otherwise bring the terminator into the text.
  EWideString text = GetTextSince(start);
  Advance();
  return text;
}

EWideString EStreamWideString::GetToken(TokenKind* kind) {
  SkipWhiteSpace();
  const int start = GetPosition();
  const TokenKind found = AtEnd() ? TokenKind::kEnd : ReadTokenKind();
  if (kind != nullptr) *kind = found;
  return GetTextSince(start);
}

char16_t EStreamWideString::AcceptChar(std::u16string_view characters) {
  if (IsEndOfStream()) return 0;
  const char16_t ch = PeekChar();
  if (characters.find(ch) == std::u16string_view::npos) return 0;
  Advance();
  return ch;
}

// Compares whole tokens: "+" is not accepted where "+=" stands. A mismatch also gives back the
// white space that GetToken() skipped.
bool EStreamWideString::AcceptToken(std::u16string_view text) {
  const int start = GetPosition();
  if (GetToken() == text) return true;
  SetPosition(start);
  return false;
}

// Numbers

int ETextNumberReader::GetNumberRadix() {
  const size_t start = position_;
  // White space up to the end is passed over for good, as IsEndOfStream() does.
  SkipWhile(IsWhiteSpace<char16_t>);
  if (position_ == text_.size()) return EStreamWideString::kNoNumber;
  ReadMinusSign();

  int radix = EStreamWideString::kNoNumber;
  if (Peek() == u'.' || IsDecimalDigit(Peek())) {
    const size_t run_start = position_;
    int points = 0;
    // Hex digits are taken whatever the radix, so a binary suffix B ends up inside the run. A
    // second point ends it: "1.5.2" yields "1.5".
    SkipWhile(
        [&](char16_t ch) { return zamHexDigitValue(ch) >= 0 || (ch == u'.' && ++points == 1); });
    radix = ClassifyNumber(text_.substr(run_start, position_ - run_start), Peek());
  }
  // Rewinds over the sign too, as the reading methods consume it again themselves.
  position_ = start;
  return radix;
}

int ETextNumberReader::ResolveRadix(int radix) {
  if (radix == EStreamWideString::kAnyRadix) radix = GetNumberRadix();
  return radix == EStreamWideString::kPlainDecimal ? 10 : radix;
}

// Consumes either sign, and the white space on both sides of it.
bool ETextNumberReader::ReadMinusSign() {
  SkipWhile(IsWhiteSpace<char16_t>);
  const char16_t sign = Peek();
  const bool has_sign = position_ < text_.size() && (sign == u'+' || sign == u'-');
  if (has_sign) ++position_;
  SkipWhile(IsWhiteSpace<char16_t>);
  return has_sign && sign == u'-';
}

template <class Consumer>
void ETextNumberReader::ReadDigits(int radix, Consumer consume) {
  SkipWhile([&](char16_t ch) {
    const int digit = zamHexDigitValue(ch);
    if (digit < 0 || digit >= radix) return false;
    consume(digit);
    return true;
  });
}

// In "101B" the digits stop at B, whose value 11 is too high for radix 2, and the letter is passed
// over here. In hexadecimal B is read as a digit and H remains.
void ETextNumberReader::SkipRadixLetter() {
  if (kRadixLetters.Contains(Peek())) ++position_;
}

int64_t ETextNumberReader::GetInteger64(int radix) {
  radix = ResolveRadix(radix);
  if (radix < 0) return 0;

  const bool negative = ReadMinusSign();
  // Unsigned, so that too many digits wrap instead of being undefined: sixteen F digits with H
  // give -1. Negating by subtraction from 0 also reaches the lowest int64_t.
  uint64_t value = 0;
  ReadDigits(radix, [&](int digit) {
    value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
  });
  SkipRadixLetter();
  return static_cast<int64_t>(negative ? 0 - value : value);
}

double ETextNumberReader::GetReal(int radix) {
  radix = ResolveRadix(radix);
  if (radix < 0) return 0;

  const bool negative = ReadMinusSign();
  // A lone minus sign gives plain 0 rather than -0.0.
  if (position_ == text_.size()) return 0;
  double value = 0;
  ReadDigits(radix, [&](int digit) { value = value * radix + digit; });
  if (Peek() == u'.') {
    ++position_;
    // Summed digit by digit: compiled scripts hold exactly these values, not the nearest doubles.
    double weight = 1;
    ReadDigits(radix, [&](int digit) {
      // For "1.8H" the weight becomes 1/16, and 8/16 is added to 1, giving 1.5.
      weight *= 1.0 / radix;
      value += digit * weight;
    });
  }
  SkipRadixLetter();
  return negative ? -value : value;
}

int EStreamWideString::GetNumberRadix() {
  ETextNumberReader reader(view(), Offset());
  const int radix = reader.GetNumberRadix();
  // Even this lookahead can move the position, when only white space was left.
  MoveTo(reader.Position());
  return radix;
}

double EStreamWideString::GetReal(int radix) {
  ETextNumberReader reader(view(), Offset());
  const double value = reader.GetReal(radix);
  MoveTo(reader.Position());
  return value;
}

int64_t EStreamWideString::GetInteger64(int radix) {
  ETextNumberReader reader(view(), Offset());
  const int64_t value = reader.GetInteger64(radix);
  MoveTo(reader.Position());
  return value;
}

}  // namespace pimora
