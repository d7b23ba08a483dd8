/*
 * Turns a word into a Keyword or a Directive by its place in a list of spellings. Both look-ups
 * share one linear search, which leaves the question of upper and lower case to CompilerOptions,
 * so the same word can be found under some options and not under others. The index is cast
 * straight to the enumeration, so a list and its enumeration have to be changed together.
 */
#include "script/compiler/source/keywords.h"

#include <span>

namespace pimora {
namespace {

// Both lists are in the order of their enumerations.
constexpr std::u16string_view kKeywords[] = {
    u"Include",   u"Option",    u"DeclareType", u"DeclareDef", u"ExternDef",  u"TypeDef",
    u"Variable",  u"Constant",  u"Data",        u"EndData",    u"Enumerator", u"EndEnum",
    u"Structure", u"EndStruct", u"Class",       u"EndClass",   u"Public",     u"Protected",
    u"Private",   u"Prototype", u"Function",    u"EndFunc",    u"If",         u"ElseIf",
    u"Else",      u"EndIf",     u"Begin",       u"End",        u"Break",      u"Continue",
    u"Return",    u"Goto",      u"Label",       u"Try",        u"Catch",      u"EndTry",
    u"Throw",     u"For",       u"Next",        u"While",      u"EndWhile",   u"Repeat",
    u"Until",     u"Switch",    u"EndSwitch",   u"Case",       u"Default"};
// Compares only the lengths. A missing word is caught, but two words in the wrong order would
// compile and be taken for each other.
static_assert(std::size(kKeywords) == static_cast<size_t>(Keyword::kDefault) + 1);

constexpr std::u16string_view kDirectives[] = {
    u"@Error", u"@Warning",  u"@Compile",   u"@If",        u"@ElseIf", u"@Else",
    u"@EndIf", u"@Let",      u"@Local",     u"@For",       u"@Next",   u"@Literal",
    u"@Macro", u"@EndMacro", u"@ExitMacro", u"@UndefMacro"};
static_assert(std::size(kDirectives) == static_cast<size_t>(Directive::kUndefMacro) + 1);

template <class Enumeration>
std::optional<Enumeration> FindWord(std::span<const std::u16string_view> spellings,
                                    std::u16string_view word, const CompilerOptions& options) {
  for (size_t index = 0; index < spellings.size(); ++index) {
    if (spellings[index].size() == word.size() && options.MatchKeyword(spellings[index], word)) {
      // For example, @If is at index 3, and Directive::kIf is 3.
      return static_cast<Enumeration>(index);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Keyword> FindKeyword(std::u16string_view word, const CompilerOptions& options) {
  return FindWord<Keyword>(kKeywords, word, options);
}

std::optional<Directive> FindDirective(std::u16string_view word, const CompilerOptions& options) {
  // Spares ordinary words the search, as all the spellings begin with '@'. An empty word ends here
  // too.
  if (!word.starts_with(u'@')) return std::nullopt;
  return FindWord<Directive>(kDirectives, word, options);
}

}  // namespace pimora
