/*
 * Compares words with keywords under the case rule that the options select, folding only the
 * letters A to Z, so no locale has a say.
 */
#include "script/compiler/source/options.h"

#include <algorithm>

namespace pimora {
namespace {

char16_t Lowered(char16_t character) {
  const bool is_capital = character >= u'A' && character <= u'Z';
  return is_capital ? static_cast<char16_t>(character - u'A' + u'a') : character;
}

}  // namespace

bool MatchLowerCaseKeyword(std::u16string_view keyword, std::u16string_view word) {
  // Only the keyword is lowered; the word is taken as it is. For If, "if" matches, while "If" and
  // "IF" do not.
  return std::ranges::equal(keyword, word, {}, Lowered);
}

bool MatchIgnoringCase(std::u16string_view keyword, std::u16string_view word) {
  return std::ranges::equal(keyword, word, {}, Lowered, Lowered);
}

bool CompilerOptions::MatchKeyword(std::u16string_view keyword, std::u16string_view word) const {
  // Comes first, so it wins if both options are set.
  if (Has(kOptionExactKeywords)) return keyword == word;
  if (Has(kOptionLowerCaseKeywords)) return MatchLowerCaseKeyword(keyword, word);
  return MatchIgnoringCase(keyword, word);
}

}  // namespace pimora
