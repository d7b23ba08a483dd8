/*
 * Exercises the usage patterns, a small matching language run against a text stream by
 * IsMatchUsage, FindUsage and ReplaceUsage. Outcome turns a match into one string, with the
 * captured parts in brackets and the unread rest behind them, or into the failure's message, and
 * ExpectOutcomes runs a table of such cases. The later tests cover what tables of short texts do
 * not: the cost of patterns with very many groups, the place where a search finds its match, and
 * the text written by a replacement.
 */
#include "base/text/usage_pattern.h"

#include <gtest/gtest.h>

#include "support/printers.h"

namespace pimora {
namespace {

// The parts in brackets and then the unmatched rest, or the failure's message.
EWideString Outcome(std::u16string_view pattern, std::u16string_view text) {
  EStreamWideString subject(text);
  // Both outputs start with old content, so a match that fails to clear them is noticed.
  EWideString message = u"stale";
  UsageParts parts = {u"stale"};
  const ZAMError result = subject.IsMatchUsage(pattern, message, &parts);
  if (result.Failed()) {
    // A failed match must not consume anything, or a caller could not try another pattern at the
    // same place.
    EXPECT_EQ(subject.GetPosition(), 0);
    return result.Text();
  }
  EXPECT_EQ(message, u"");
  EWideString outcome;
  for (const EWideString& part : parts) outcome += u"[" + part + u"]";
  return outcome + subject.GetRest();
}

using Case = const char16_t* const[3];

void ExpectOutcomes(std::span<Case> cases) {
  for (const auto& [pattern, text, outcome] : cases) {
    EXPECT_EQ(Outcome(pattern, text), outcome) << testing::PrintToString(pattern);
  }
}

TEST(UsagePattern, Matches) {
  // Groups that were not taken still leave empty parts, so a part's index follows from the
  // pattern: matching "green" gives four parts with the second filled. When an optional group
  // fails halfway, as "[(a) (b)]" does on "a c", its captures are emptied and its text is given
  // back. A repeated group adds a part on each round. %s may stop inside a token and %x only
  // between tokens, so %x runs past the e in "de". A backslash at the end demands the end of the
  // text.
  Case cases[] = {
      {u"move (%n) , (%n)", u"move 10, - 3x", u"[10][- 3]x"},
      {u"set (<a-zA-Z_>*) = (%t)", u"set speed = 12", u"[speed][12]"},
      {u"&+BEGIN&&\\&&%41\\*", u"begin&A*!", u"!"},
      {u"&!begin& &be&", u"BEGIN beginner", u"ginner"},
      {u"[ (%n)] end\\", u"end ", u"[]"},
      {u"[(a) (b)](%t)", u"a c", u"[][][a] c"},
      {u"{(red)|(green)|{(a)|(b)}}", u"green", u"[][green][][]"},
      {u"%s(%n)\\", u"abc 42", u"[42]"},
      {u"(%s)&c&(%x)&e&", u"abc de e", u"[ab][ de ]"},
      {u"%c;", u"a;b", u";b"},
      {u"(<-0-9>*)(<あ%31\\>>*)(<a->)", u"ab1あ>--", u"[ab][1あ>][-]-"},
      {u"[(%n) ,]* x", u"1, 2 ,3,x", u"[1][ 2][3]"},
      {u"[(%x) {,|;}]* end", u"a b, c; end", u"[a b][ c]"},
      {u"[[ ]*]* *%t*&&*\\", u"a b", u""},
      {u"=%t", u"=%t!", u"!"},
      {u"(a", u"a", u""},
  };
  ExpectOutcomes(cases);
}

TEST(UsagePattern, ExplainsFailures) {
  // The first rows fail on the text and name the token found or the thing expected. The rows that
  // speak of 書式構文 are errors in the pattern itself, reported even with an empty text and, for %q,
  // inside an optional group.
  Case cases[] = {
      {u"move %n", u"move10,3", u"move10 が move と一致しません。"},
      {u"&!begin&", u"BEGINNER", u"BEGINNER が begin と一致しません。"},
      {u"{a|%n}", u"b", u"10進数字列ではありません。"},
      {u"%c;", u"ab", u"; 記号が見つかりません。"},
      {u"<0-9>*", u"ab", u"文字コードが適合しません。"},
      {u"%x a b", u"a c a b", u"c が b と一致しません。"},
      {u"%x a", u"b", u"適合する書式が見つかりません。"},
      {u"a\\", u"a b", u"末尾に不正な文字を発見しました。"},
      {u"%4z", u"", u"書式構文のエラー：%## による文字コードの書式が不正です。"},
      {u"[%q]", u"", u"書式構文のエラー：%q は定義されていないトークンタイプの指定です。"},
      {u"((a))", u"", u"書式構文のエラー：() 括弧が二重に定義されています。"},
      {u"([)]", u"", u"書式構文のエラー：')' 括弧に対応する '(' 括弧がありません。"},
  };
  ExpectOutcomes(cases);
}

TEST(UsagePattern, TakesCompilerDirectivesApart) {
  // Five parts come out whether or not the branches are present: the condition, then, its body,
  // else and its body. "thence" stays in the condition because a word between &! and & must match
  // a whole token.
  constexpr char16_t kIf[] = u" (%x) [(&!then&) (%x)] [(&!else&) (%x)]\\";
  constexpr char16_t kFor[] =
      u" [(%t) | (%x)] [&!as& (%t) [:= (%x)]] [{&!to& (%x)|&!while& (%x)}]"
      u" [{&!step& (%x)|&!by& (%x)}]\\";
  Case cases[] = {
      {kIf, u" a == 1", u"[a == 1][][][][]"},
      {kIf, u" thence THEN f(x) else 2", u"[thence ][THEN][f(x) ][else][2]"},
      {kFor, u" as i := 1 + 1 to 9 step 2", u"[][][i][1 + 1 ][9 ][][2][]"},
      {kFor, u" r | a[0] while i < 3 by i += 2", u"[r][a[0] ][][][][i < 3 ][][i += 2]"},
  };
  ExpectOutcomes(cases);
}

TEST(UsagePattern, SurvivesPatternsBuiltToExplode) {
  const EWideString opening = EWideString(u"[").Repeat(60);
  // Sixty nested repeats that can all match nothing. A round that consumes no text has to end the
  // repetition.
  EXPECT_EQ(Outcome(opening + EWideString(u"]*").Repeat(60), u"z"), u"z");
  // Either side of each group can match nothing, so trying all combinations would take 2^60 paths
  // for every place where %x might stop.
  EXPECT_EQ(Outcome(u"%x" + EWideString(u"{[a]|[b]}").Repeat(60) + u"z", u"y z"), u"");
  // 60 * 20 = 1200 open brackets are refused with a message, while the 60 above are accepted.
  EXPECT_EQ(Outcome(opening.Repeat(20), u""), u"書式構文のエラー：括弧が多すぎます。");

  // Only nesting is bounded: groups in a row may be as many as the text needs.
  EXPECT_EQ(Outcome(EWideString(u"[a]").Repeat(600) + u"%x(z)", u"y z"), u"[z]");
  EXPECT_EQ(Outcome(EWideString(u"{|a}").Repeat(100000) + u"%x(z)", u"y z"), u"[z]");
  EXPECT_EQ(EStreamWideString(u"y z").FindUsage(EWideString(u"[a]").Repeat(100000) + u"z"), 2);
}

TEST(UsagePattern, FindsWithoutMoving) {
  EStreamWideString subject = u"concat cat";
  // By default a match may start inside a token, so the end of "concat" counts. In kTokens mode
  // the first hit is the separate word at 7.
  EXPECT_EQ(subject.FindUsage(u"&cat&"), 3);
  EXPECT_EQ(subject.FindUsage(u"&cat&", UsageSearchMode::kTokens), 7);
  // The earliest place wins over the order of the alternatives: the n at 2 comes before the "cat"
  // at 3.
  EXPECT_EQ(subject.FindUsage(u"{cat|<n>}"), 2);
  EXPECT_EQ(subject.FindUsage(u"[ ]* dog"), -1);
  // A malformed pattern gives the same -1 as a pattern that is not found.
  EXPECT_EQ(subject.FindUsage(u")"), -1);
  EXPECT_EQ(subject.GetPosition(), 0);
}

TEST(UsagePattern, Replaces) {
  // %0% stands for the first part, so "a=1" with "[%1%:%0%]" becomes "[1:a]". A doubled percent
  // sign gives one, an index without a part gives nothing, and an unclosed one is copied as it is.
  // Text between the matches is kept. An empty match inserts the format and then steps over one
  // character, so "ab" ends as "-a-b-" instead of looping.
  const char16_t* const kCases[][4] = {
      {u"a cat, a cat", u"&cat&", u"dog", u"a dog, a dog"},
      {u"a=1 b c=2.", u"(<a-z>)&=&(%n)", u"[%1%:%0%]", u"[1:a] b [2:c]."},
      {u"x", u"(x)", u"%% %7%%-1%%y% % 0 % %abc", u"%  x %abc"},
      {u"a b", u"(a) (b)", u"[%あ1%][%1あ%][%+1%]", u"[][b][b]"},
      {u"ab", u"&&", u"-", u"-a-b-"},
  };
  for (const auto& [text, pattern, format, expected] : kCases) {
    EWideString output;
    EXPECT_OK(EStreamWideString(text).ReplaceUsage(output, pattern, format));
    EXPECT_EQ(output, expected);
  }
  EWideString output;
  EXPECT_TRUE(EStreamWideString(u"a").ReplaceUsage(output, u")", u"").IsMessage());
}

}  // namespace
}  // namespace pimora
