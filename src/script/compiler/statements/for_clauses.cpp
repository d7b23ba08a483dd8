/*
 * Cuts the rest of a For line into views, one per clause, and compiles none of them.
 * ParseForClauses first takes a leading variable with its separator, then reads from clause word
 * to clause word, which leaves the text before the first word as the head. The head is the start
 * value of a counting loop, or is split into array and index once an element variable has been
 * read. Conflicting clauses are refused at the end, when every field is known. The views point
 * into the line's text, so that text must outlive the ForClauses.
 */
#include "script/compiler/statements/for_clauses.h"

#include "script/compiler/compilation.h"
#include "script/compiler/messages.h"
#include "script/compiler/names/symbol_table.h"
#include "script/compiler/statements/clause.h"

namespace pimora {
namespace {

// The member pointer lets ParseForClauses fill the field that belongs to a word without a branch
// per word.
struct ClauseWord {
  std::u16string_view word;
  std::u16string_view ForClauses::*text;
};

constexpr ClauseWord kClauseWords[] = {
    {u"From", &ForClauses::from},   {u"To", &ForClauses::to},
    {u"Until", &ForClauses::until}, {u"While", &ForClauses::while_true},
    {u"Step", &ForClauses::step},   {u"By", &ForClauses::by},
};

// The result points into the static table, so it stays valid after the call; null means an
// ordinary token.
const ClauseWord* FindClauseWord(const CompilerOptions& options, std::u16string_view token) {
  for (const ClauseWord& clause : kClauseWords) {
    if (options.MatchKeyword(clause.word, token)) return &clause;
  }
  return nullptr;
}

// Reads "i :=" or "x |", if the line starts with a variable. A clause word followed by one of
// those signs was meant as the variable, which the clauses would otherwise swallow: the loop
// would have no counter and no end.
ZAMError ReadVariable(ForClauses& clauses, Compilation& state, RTMSourceStream& line) {
  if (line.IsEndOfStream()) return zamErrSuccess;
  const int start = line.GetPosition();
  const Token name = ReadToken(line);
  const Token separator = ReadToken(line);
  const bool has_variable = separator == u"|" || IsInitializerSign(separator);
  // Both tokens are read before the name is judged: "To := 1" is an error, while "While c" is a
  // loop without a variable. That line is rewound so that ReadClauseText meets the word again.
  if (FindClauseWord(state.Options(), name.text)) {
    line.SetPosition(start);
    return has_variable ? compiler_errors::kReservedWord : zamErrSuccess;
  }

  if (!name.IsWord()) return u"For 文の中で参照変数名に不正な文字が用いられています。";
  if (!has_variable) return u"For 文の参照変数と配列は | 記号、初期値とは := で区切ってください。";
  // The index of an array loop comes later, from SplitArrayAndIndex.
  if (separator == u"|") {
    clauses.element = name.text;
  } else {
    RETURN_IF_ERROR(
        state.WarnAboutEqualSign(separator.text, compiler_errors::kEqualSignBeforeInitialValue));
    clauses.variable = name.text;
  }
  return state.Symbols().ValidateUserName(name.text);
}

// Gives the word that starts the next clause, or null at the end of the line.
const ClauseWord* ReadClauseText(std::u16string_view& text, const CompilerOptions& options,
                                 RTMSourceStream& line) {
  const Clause clause = ReadClause(line, options, [&](std::u16string_view token) {
    return FindClauseWord(options, token) != nullptr;
  });
  text = clause.text;
  return FindClauseWord(options, clause.next_word);
}

// The last group in square brackets names the index: a[1][j] walks through a[1].
ZAMError SplitArrayAndIndex(ForClauses& clauses, Compilation& state, std::u16string_view head) {
  RTMSourceStream text(head);
  std::optional<size_t> bracket;
  // The last bracket found wins. In a[1][j] the groups start at 0-based positions 1 and 4, so the
  // array is the first four characters.
  for (; !text.IsEndOfStream(); text.SkipToken(state.Options().SkipMode())) {
    if (text.PeekChar() == u'[') bracket = static_cast<size_t>(text.GetPosition());
  }
  if (!bracket) return u"For 文に配列の指標変数名が指定されていません。";
  clauses.array = head.substr(0, *bracket);

  text.SetPosition(static_cast<int>(*bracket) + 1);
  const Token index = ReadToken(text);
  if (!index.IsWord()) return u"For 文の中で指標変数名に不正な文字が用いられています。";
  RETURN_IF_ERROR(state.Symbols().ValidateUserName(index.text));
  const auto index_end = static_cast<size_t>(text.GetPosition());
  clauses.variable = head.substr(index_end - index.text.size(), index.text.size());
  return text.AcceptChar(u"]") ? zamErrSuccess : u"指標が ']' 記号で閉じられていません。";
}

}  // namespace

ZAMError ParseForClauses(ForClauses& clauses, Compilation& state, RTMSourceStream& line) {
  RETURN_IF_ERROR(ReadVariable(clauses, state, line));

  std::u16string_view head;
  // Each read fills the text of the word found before it and gives the word after. In "i := 1 To 9
  // Step 2" the head holds 1, `to` 9 and `step` 2, blanks included.
  for (const ClauseWord* clause = ReadClauseText(head, state.Options(), line); clause;) {
    std::u16string_view& text = clauses.*clause->text;
    if (!text.empty()) return state.Fail(clause->word, u" キーワードが複数指定されています。");
    clause = ReadClauseText(text, state.Options(), line);
  }

  if (!clauses.element.empty()) {
    RETURN_IF_ERROR(SplitArrayAndIndex(clauses, state, head));
  } else if (clauses.from.empty()) {
    clauses.from = head;
  } else {
    return u"配列を参照しない For 文では From キーワードを指定することは出来ません。";
  }

  const int limits = !clauses.to.empty() + !clauses.until.empty() + !clauses.while_true.empty();
  if (limits > 1) return u"To, Unti, While 構文は同時に指定することは出来ません。";
  if (!clauses.step.empty() && !clauses.by.empty()) {
    return u"Step, By 構文は同時に指定することは出来ません。";
  }
  return zamErrSuccess;
}

}  // namespace pimora
