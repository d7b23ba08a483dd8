// The settings of the Option statement. They apply from that line on, to included files as well.
#pragma once

#include <cstdint>
#include <string_view>

namespace pimora {

enum RTMCompilerOption : uint32_t {
  kOptionCStyleNumbers = 0x0001,
  kOptionNoEscapesInSingleQuotes = 0x0002,
  kOptionStrictTypes = 0x0010,
  kOptionQuietEqualSign = 0x0100,  // No warning where "=" stands for ":=".
  // With neither of these, keywords may be written in any case.
  kOptionExactKeywords = 0x1000,
  kOptionLowerCaseKeywords = 0x2000,
};

// Whether `word` is `keyword` written in lower case.
bool MatchLowerCaseKeyword(std::u16string_view keyword, std::u16string_view word);
// For the words whose case never matters, whatever the options say.
bool MatchIgnoringCase(std::u16string_view keyword, std::u16string_view word);

class CompilerOptions {
 public:
  bool Has(RTMCompilerOption option) const { return (word_ & option) != 0; }
  bool IsStrict() const { return Has(kOptionStrictTypes); }
  void Change(uint32_t cleared, uint32_t set) { word_ = (word_ & ~cleared) | set; }

  // The mode for RTMSourceStream::SkipToChar and SkipToken.
  int SkipMode() const { return static_cast<int>(word_ & kOptionNoEscapesInSingleQuotes); }

  // Whether `word` is an accepted spelling of `keyword`.
  bool MatchKeyword(std::u16string_view keyword, std::u16string_view word) const;

 private:
  uint32_t word_ = kOptionStrictTypes;
};

}  // namespace pimora
