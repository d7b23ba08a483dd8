// Compiles the text of a usage pattern into EUsageToken nodes.

#include "base/text/usage_pattern.h"

#include <optional>

namespace pimora {
namespace {

using Kind = EUsageToken::Kind;

// Compiling, matching and searching recurse once for each level of nested groups at most.
constexpr int kMaxGroupDepth = 500;

// Accepts 0-9 and A-F. A lower-case letter gives -1 and so does not continue a code.
int UpperCaseHexValue(char16_t ch) { return ch == ToAsciiUpper(ch) ? zamHexDigitValue(ch) : -1; }

char16_t TakeChar(EStreamWideString& pattern) {
  const char16_t ch = pattern.PeekChar();
  pattern.Advance();
  return ch;
}

bool TakeIf(EStreamWideString& pattern, char16_t ch) {
  return pattern.PeekChar() == ch && TakeChar(pattern) == ch;
}

// The text up to an unescaped `closer`, which is consumed. When the pattern ends first, its last
// character stands in for the closer.
std::u16string_view TakeEnclosed(EStreamWideString& pattern, char16_t closer) {
  // A backslash stays in the returned text, for the caller to resolve; here it just keeps an
  // escaped closer from ending the text. The result is a view of the pattern's own text.
  const int start = pattern.GetPosition();
  while (!pattern.AtEnd()) {
    const char16_t ch = TakeChar(pattern);
    if (ch == closer) break;
    if (ch == u'\\') pattern.Advance();
  }
  const std::u16string_view text = pattern.GetTextSince(start);
  return text.empty() ? text : text.substr(0, text.size() - 1);
}

void CompileLiteral(EUsageToken& sequence, EStreamWideString& pattern) {
  const bool is_token = TakeIf(pattern, u'!');
  EUsageToken& element = sequence.AddChild(is_token ? Kind::kToken : Kind::kLiteral);
  // After '!' the test for '+' is skipped, so a '+' there belongs to the text.
  element.ignores_case = is_token || TakeIf(pattern, u'+');

  EStreamWideString text(TakeEnclosed(pattern, u'&'));
  while (!text.AtEnd()) {
    TakeIf(text, u'\\');
    if (!text.AtEnd()) element.text += TakeChar(text);
  }
}

// Reads one member: "%4A" gives 4 * 16 + 10 = 74, while "%4a" gives 64 and leaves the "a" as the
// next member. A '%' without such a digit after it stands for itself, as does a backslash at the
// end.
char16_t TakeSetMember(EStreamWideString& members) {
  const char16_t ch = TakeChar(members);
  if (ch == u'\\' && !members.AtEnd()) return TakeChar(members);
  if (ch != u'%' || UpperCaseHexValue(members.PeekChar()) < 0) return ch;

  int code = UpperCaseHexValue(TakeChar(members)) * 16;  // A lone digit is still the high one.
  if (UpperCaseHexValue(members.PeekChar()) >= 0) code += UpperCaseHexValue(TakeChar(members));
  return static_cast<char16_t>(code);
}

void CompileCharacterSet(EUsageToken& sequence, EStreamWideString& pattern) {
  EUsageToken& element = sequence.AddChild(Kind::kCharacterSet);
  element.is_negated = TakeIf(pattern, u'-');
  EStreamWideString members(TakeEnclosed(pattern, u'>'));
  element.is_repeated = TakeIf(pattern, u'*');

  char16_t previous = 0;
  while (!members.AtEnd()) {
    // A '-' that comes last is an ordinary member.
    const bool ends_range = members.GetRest().size() > 1 && TakeIf(members, u'-');
    const char16_t member = TakeSetMember(members);
    if (member >= AsciiSet::kLimit) {
      element.text += member;
    } else {
      // The start of a range was already added as a member of its own. In "z-a" the smaller of the
      // two is the end itself, so AddRange gets "a" to "a" and the set holds just the two ends.
      element.set.AddRange(ends_range ? std::min(previous, member) : member, member);
    }
    previous = member;
  }
}

// The contents of the group whose `opener` was just read; a brace group is split at its own bars.
std::vector<std::u16string_view> TakeGroupSections(EStreamWideString& pattern, char16_t opener) {
  const bool has_alternatives = opener == u'{';
  const char16_t closer = has_alternatives ? u'}' : u']';
  std::vector<std::u16string_view> sections;
  int start = pattern.GetPosition();
  // Counts nested groups of the same kind. Literals and character sets are not recognized here, so
  // a bracket in one of them that would end the group needs a backslash, which their own compilers
  // then remove.
  for (int depth = 0; !pattern.AtEnd();) {
    const std::u16string_view section = pattern.GetTextSince(start);
    const char16_t ch = TakeChar(pattern);
    if (ch == u'\\' || ch == u'%') {
      // Passes over the escaped character, so that it cannot end the group. "%c" takes one more:
      // in "[%c]]" the first ']' is the character to skip to and the second closes the group.
      if (TakeChar(pattern) == u'c' && ch == u'%') pattern.Advance();
    } else if (depth == 0 && (ch == closer || (ch == u'|' && has_alternatives))) {
      sections.push_back(section);
      if (ch == closer) return sections;
      start = pattern.GetPosition();
    } else if (ch == opener) {
      ++depth;
    } else if (ch == closer) {
      --depth;
    }
  }
  sections.push_back(pattern.GetTextSince(start));
  return sections;
}

std::optional<Kind> KindOfDirective(char16_t letter) {
  switch (letter) {
    case u't':
      return Kind::kAnyToken;
    case u'n':
      return Kind::kDecimalNumber;
    case u's':
      return Kind::kSkipText;
    case u'x':
      return Kind::kSkipTokens;
    case u'c':
      return Kind::kSkipToCharacter;
    default:
      return std::nullopt;
  }
}

class UsageCompiler {
 public:
  explicit UsageCompiler(EWideString& error_text) : error_text_(error_text) {}

  ZAMError CompileSequence(EUsageToken& sequence, EStreamWideString& pattern) {
    // Each sequence pairs its own brackets: a capture opened outside a group cannot be closed
    // inside it, and one capture can contain another just by way of a group.
    bool in_capture = false;
    while (!pattern.AtEnd()) {
      const int start = pattern.GetPosition();
      switch (const char16_t ch = TakeChar(pattern)) {
        case u'%':
          RETURN_IF_ERROR(CompileDirective(sequence, pattern));
          break;
        case u'&':
          CompileLiteral(sequence, pattern);
          break;
        case u'<':
          CompileCharacterSet(sequence, pattern);
          break;
        case u'*':
          sequence.AddChild(Kind::kRepeat);
          break;
        case u'(':
          if (std::exchange(in_capture, true)) return Fail(u"() 括弧が二重に定義されています。");
          sequence.AddChild(Kind::kCaptureStart);
          break;
        case u')':
          if (!std::exchange(in_capture, false))
            return Fail(u"')' 括弧に対応する '(' 括弧がありません。");
          sequence.AddChild(Kind::kCaptureEnd);
          break;
        case u'[':
        case u'{':
          RETURN_IF_ERROR(CompileGroup(sequence, pattern, ch));
          break;
        case u'\\':
          // At the end PeekChar gives 0, so a backslash as the last character asks for the end of
          // the text. Before another character it makes that one a literal.
          if (pattern.PeekChar() == 0) {
            sequence.AddChild(Kind::kEndOfText);
            return zamErrSuccess;
          }
          sequence.AddChild(Kind::kLiteral).text += TakeChar(pattern);
          break;
        default:
          // GetToken needs the whole token, so the character just read is given back.
          pattern.SetPosition(start);
          CompilePlainText(sequence, pattern);
      }
    }
    return zamErrSuccess;
  }

 private:
  ZAMError Fail(std::u16string_view message) {
    error_text_ = message;
    return zamErrGeneral;
  }

  static void CompilePlainText(EUsageToken& sequence, EStreamWideString& pattern) {
    if (IsWhiteSpace(pattern.PeekChar())) {
      sequence.AddChild(Kind::kWhiteSpace);
      pattern.SkipWhiteSpace();
    } else {
      sequence.AddChild(Kind::kToken).text = pattern.GetToken();
    }
  }

  // What follows a '%'.
  ZAMError CompileDirective(EUsageToken& sequence, EStreamWideString& pattern) {
    const EWideString letter = pattern.GetRest().substr(0, 1);
    pattern.Advance();
    if (const std::optional<Kind> kind = KindOfDirective(letter.GetAt(0))) {
      EUsageToken& element = sequence.AddChild(*kind);
      if (kind == Kind::kSkipToCharacter) element.text += TakeChar(pattern);
      return zamErrSuccess;
    }

    // The directives were tested first, so "%c1" means a skip to '1', whereas "%C1" is the code 12
    // * 16 + 1 = 193.
    const int high = zamHexDigitValue(letter.GetAt(0));
    if (high < 0) return Fail(u"%" + letter + u" は定義されていないトークンタイプの指定です。");
    const int low = UpperCaseHexValue(TakeChar(pattern));
    if (low < 0) return Fail(u"%## による文字コードの書式が不正です。");
    sequence.AddChild(Kind::kLiteral).text += static_cast<char16_t>(high * 16 + low);
    return zamErrSuccess;
  }

  ZAMError CompileGroup(EUsageToken& sequence, EStreamWideString& pattern, char16_t opener) {
    if (group_depth_ >= kMaxGroupDepth) return Fail(u"括弧が多すぎます。");
    const bool is_optional = opener == u'[';
    // An optional group holds its elements directly, while alternatives hold one kSequence each.
    // The matcher and the search rely on this shape. A '[' group has one section, so the loop runs
    // once for it.
    EUsageToken& group = sequence.AddChild(is_optional ? Kind::kOptional : Kind::kAlternatives);
    ++group_depth_;
    for (const std::u16string_view text : TakeGroupSections(pattern, opener)) {
      EStreamWideString section(text);
      RETURN_IF_ERROR(
          CompileSequence(is_optional ? group : group.AddChild(Kind::kSequence), section));
    }
    --group_depth_;
    return zamErrSuccess;
  }

  EWideString& error_text_;
  int group_depth_ = 0;  // A failure ends the whole compile, so it need not come down again.
};

}  // namespace

EUsageToken& EUsageToken::AddChild(Kind child_kind) {
  // Asking for the index just past the last child appends one. The parent link matters to the
  // search, which climbs by it to what follows a group.
  EUsageToken& child = *GetAtOrCreate(GetCount());
  child.kind = child_kind;
  child.parent = this;
  return child;
}

// Counts the captures of all alternatives, not just of one, as the matcher gives parts to every
// one of them.
int EUsageToken::CountCaptures() const {
  int count = kind == Kind::kCaptureStart ? 1 : 0;
  for (const EUsageToken* child : *this) count += child->CountCaptures();
  return count;
}

ZAMError EStreamWideString::CompileUsage(EUsageToken& sequence, EStreamWideString& pattern,
                                         EWideString& error_text) {
  const int start = pattern.GetPosition();
  const ZAMError result = UsageCompiler(error_text).CompileSequence(sequence, pattern);
  // A failure rewinds the pattern, but the nodes compiled so far stay in `sequence`.
  if (result.Failed()) pattern.SetPosition(start);
  return result;
}

ZAMError EStreamWideString::CompileUsage(EUsageToken& sequence, std::u16string_view pattern,
                                         EWideString& error_text) {
  EStreamWideString stream(pattern);
  return CompileUsage(sequence, stream, error_text);
}

}  // namespace pimora
