// EStreamWideString: a wide string with a read position, the engine's scanner for everything
// textual. Script Strings, the compiler's source lines and the XML reader are built on it.
//
// Text falls into three kinds of token: words (letters, digits, '_', '?', '@' and everything beyond
// ASCII), single characters (quotes, brackets, ',' and ';') and runs of the other signs, such as
// "+=". A subclass changes the rules by overriding ReadTokenKind and SkipToChar, and all readers
// follow. Readers never fail: at the end of the text they give an empty text or 0.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/text/wide_string.h"

namespace pimora {

class EUsageToken;
class ZAMFileObject;

enum class TokenKind { kEnd = -1, kWord = 0, kDelimiters = 1, kSingle = 2 };

// The texts that a usage pattern captured, in the pattern's order.
using UsageParts = std::vector<EWideString>;

// How a usage search moves on after a miss. kCharacters applies only while it looks for a literal
// or a character set; everything else is always looked for token by token.
enum class UsageSearchMode { kCharacters, kTokens };

// Reads the numbers of the streams' syntax from a text that it only views, from a position on:
// what EStreamWideString's number readers do, for a caller that has the text but no stream of it.
class ETextNumberReader {
 public:
  ETextNumberReader(std::u16string_view text, size_t position)
      : text_(text), position_(std::min(position, text.size())) {}

  // As EStreamWideString's readers of the same names, which they are.
  int GetNumberRadix();
  double GetReal(int radix = 0);
  int64_t GetInteger64(int radix = 0);

  size_t Position() const { return position_; }

 private:
  // 0 at the end, as a stream's terminating NUL.
  char16_t Peek() const { return position_ < text_.size() ? text_[position_] : u'\0'; }
  template <class Predicate>
  void SkipWhile(Predicate accepts) {
    while (position_ < text_.size() && accepts(text_[position_])) ++position_;
  }

  int ResolveRadix(int radix);
  bool ReadMinusSign();
  template <class Consumer>
  void ReadDigits(int radix, Consumer consume);
  void SkipRadixLetter();

  std::u16string_view text_;
  size_t position_;
};

class EStreamWideString : public EWideString {
  ZAM_CLASS(EStreamWideString, ZAMObject, EWideString);

  // Radix values besides 2, 8, 10 and 16.
  static constexpr int kNoNumber = -1;
  static constexpr int kPlainDecimal = 0;  // From GetNumberRadix: a number without a suffix.
  static constexpr int kAnyRadix = 0;      // To the number readers: let the suffix decide.

  using EWideString::EWideString;
  EStreamWideString() = default;
  EStreamWideString(const EWideString& text) : EWideString(text) {}
  EStreamWideString(EWideString&& text) noexcept : EWideString(std::move(text)) {}

  // Assigning a text rewinds. Assigning another stream copies its position.
  template <class Text>
  requires(std::is_assignable_v<EWideString&, Text> &&
           !std::is_base_of_v<EStreamWideString, std::remove_cvref_t<Text>>) EStreamWideString&
  operator=(Text&& text) {
    EWideString::operator=(std::forward<Text>(text));
    position_ = 0;
    return *this;
  }

  // Leaves a single NUL character, which reads as white space.
  void Clear();

  // Each reads the rest of the file, replaces the text and rewinds.

  // Without an encoding's name (see encoding.h) it goes by a byte-order mark, which is dropped, or
  // else by the look of the bytes.
  ZAMError LoadTextFile(ZAMFileObject& file, std::string_view encoding_name = {});
  // These two fail, and keep the old text, when the file is shorter than it claims.
  ZAMError LoadANSIText(ZAMFileObject& file);
  ZAMError LoadUTF16Text(ZAMFileObject& file);

  // The position. It never lies beyond the end, even after the text was shortened.

  int GetPosition() const { return static_cast<int>(Offset()); }
  // A position outside the text means its end.
  void SetPosition(int position) { MoveTo(static_cast<uint32_t>(position)); }
  void Advance(size_t count = 1) { MoveTo(Offset() + count); }
  // Unlike IsEndOfStream, these three skip nothing. PeekChar gives 0 at the end.
  bool AtEnd() const { return position_ >= size(); }
  char16_t PeekChar() const { return data()[Offset()]; }
  std::u16string_view GetRest() const { return {data() + Offset(), end()}; }
  // The text from `start` up to the position.
  std::u16string_view GetTextSince(int start) const;

  // Skipping.

  void SkipWhiteSpace() { SkipWhile(IsWhiteSpace<char16_t>); }
  void SkipNonSpace();
  // Skips white space, then tells whether the text is used up.
  bool IsEndOfStream() {
    SkipWhiteSpace();
    return AtEnd();
  }
  // Moves past the next CR, LF or pair of the two, and tells whether that used the text up.
  bool SkipLine();
  // Moves onto the next `ch`, or to the end. `mode` belongs to the subclasses.
  virtual void SkipToChar(char16_t ch, int mode = 0);
  // Moves past the token that starts right at the position.
  virtual TokenKind ReadTokenKind();
  // The same, except that a subclass may take more, such as a whole bracketed group.
  virtual void SkipToken(int mode = 0);

  // Reading. All but GetStringUntil skip white space first.

  // Everything up to the next white space.
  EWideString GetWord();
  // Also consumes the terminator, when there is one.
  EWideString GetStringUntil(char16_t terminator, int mode = 0);
  EWideString GetToken(TokenKind* kind = nullptr);
  // Consumes and returns the next character if it is one of `characters`; otherwise gives 0.
  char16_t AcceptChar(std::u16string_view characters);
  // Consumes the next token if it is `text`; otherwise not even white space.
  bool AcceptToken(std::u16string_view text);

  // Numbers have an optional sign, no exponent, and a suffix for their radix: 101B, 17O, 99T, 1FH.

  // Looks ahead without moving, but past white space that ends the text.
  int GetNumberRadix();
  double GetReal(int radix = kAnyRadix);
  // Wraps at 64 bits.
  int64_t GetInteger64(int radix = kAnyRadix);
  int64_t GetInteger(int radix = kAnyRadix) { return GetInteger64(radix); }

  // Usage patterns; usage_pattern.h describes the language. A match moves the position past what
  // it matched, and a mismatch leaves it. A failure's message is built in `error_text` and lives
  // as long as that does; without an `error_text` it is a less detailed constant. A pattern given
  // as a stream is compiled from its position, with its own token rules.

  // Replaces `parts`. After a match `error_text` is empty.
  ZAMError IsMatchUsage(EStreamWideString& pattern, EWideString& error_text,
                        UsageParts* parts = nullptr);
  ZAMError IsMatchUsage(std::u16string_view pattern, EWideString& error_text,
                        UsageParts* parts = nullptr);

  // The next place where the pattern's first element matches, or -1. Does not move.
  int FindUsage(EStreamWideString& pattern, UsageSearchMode mode = UsageSearchMode::kCharacters);
  int FindUsage(std::u16string_view pattern, UsageSearchMode mode = UsageSearchMode::kCharacters);

  // Sets `output` to the rest of the text with every match replaced by the expanded `format`.
  ZAMError ReplaceUsage(EWideString& output, EStreamWideString& pattern, std::u16string_view format,
                        UsageSearchMode mode = UsageSearchMode::kCharacters);
  ZAMError ReplaceUsage(EWideString& output, std::u16string_view pattern,
                        std::u16string_view format,
                        UsageSearchMode mode = UsageSearchMode::kCharacters);

  // Replaces "%0%", "%1%"... by the parts, and "%%" by "%".
  static void ExpandUsageFormat(EWideString& format, const UsageParts& parts);

  // For a pattern that is used many times: compile it into a new EUsageToken, then match or search.
  // Matching appends to `parts`.
  static ZAMError CompileUsage(EUsageToken& sequence, EStreamWideString& pattern,
                               EWideString& error_text);
  static ZAMError CompileUsage(EUsageToken& sequence, std::u16string_view pattern,
                               EWideString& error_text);
  ZAMError MatchUsage(const EUsageToken& sequence, int first = 0, EWideString* error_text = nullptr,
                      UsageParts* parts = nullptr);
  ZAMError MatchUsageToken(const EUsageToken& element, EWideString* error_text = nullptr,
                           UsageParts* parts = nullptr);
  // The nearest place where the elements from `first` on can start, or -1. Neither moves.
  int SearchUsage(const EUsageToken& sequence, int first = 0,
                  UsageSearchMode mode = UsageSearchMode::kCharacters);
  // `element` is child `index` of `sequence`, which may be null.
  int SearchUsageToken(const EUsageToken* sequence, int index, const EUsageToken& element,
                       UsageSearchMode mode = UsageSearchMode::kCharacters);

  template <class Predicate>
  void SkipWhile(Predicate accepts) {
    const char16_t* next = data() + Offset();
    while (next != end() && accepts(*next)) ++next;
    position_ = static_cast<uint32_t>(next - data());
  }

  static bool IsWordCharacter(char16_t ch);

 private:
  size_t Offset() const { return std::min<size_t>(position_, size()); }
  void MoveTo(size_t offset) { position_ = static_cast<uint32_t>(std::min(offset, size())); }

  uint32_t position_ = 0;
};

}  // namespace pimora
