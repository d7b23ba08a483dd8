// The String methods that read from the cursor, and Call.

#include "script/object/method_call.h"
#include "script/object/values/string_scanner.h"

namespace pimora {
namespace {

// Holds what a match found, apart from the scanner, so that it outlives it.
struct UsageMatch {
  bool matched = false;
  int end = 0;
  EWideString message;
  UsageParts parts;
};

// The scanner gives the text back when this returns. Callers can then safely refill an array that
// may hold the String, which would not do while its text was lent out. The end is read while the
// scanner still exists, and counts from the start of the text, not from the cursor.
UsageMatch Match(RTMString& string, std::u16string_view pattern, StringScanner::Cursor cursor) {
  StringScanner scanner(string, cursor);
  UsageMatch match;
  match.matched = scanner.IsMatchUsage(pattern, match.message, &match.parts).Succeeded();
  match.end = scanner.GetPosition();
  return match;
}

// The receiver may itself be an element of `parts`, so this is a method's last step.
ZAMError ReturnMatch(MethodCall& call, const UsageMatch& match, RTMArray* parts) {
  // Without a match the array keeps the elements it had.
  if (match.matched && parts) {
    parts->Elements().Clear();
    for (const EWideString& part : match.parts) {
      parts->Elements().Push(call.Context().NewString(part));
    }
  }
  return call.Return(match.message);
}

// The radix is determined first, since both readers need it and its absence means that there is no
// number. `failed` then tells a missing number from a 0 that stands in the text, as both return 0.
template <class Number>
Number ScanNumber(RTMString& string, Number (EStreamWideString::*read)(int), RTMInteger* failed) {
  StringScanner scanner(string);
  const int radix = scanner.GetNumberRadix();
  const bool found = radix != StringScanner::kNoNumber;
  if (failed) failed->SetValue(ScriptTruth(!found));
  return found ? (scanner.*read)(radix) : 0;
}

// A NUL stands for "no character" and gives an empty text. NextChar therefore answers the same at
// the end as for a NUL in the text, but only in the latter case has the cursor moved.
ZAMError ReturnUnit(MethodCall& call, char16_t unit) {
  return call.Return(std::u16string_view(&unit, unit == 0 ? 0 : 1));
}

}  // namespace

ZAMError RTMString::ScriptIsMatchUsage(MethodCall& call, std::u16string pattern, RTMArray* parts,
                                       RTMInteger* end) {
  const UsageMatch match = Match(*this, pattern, StringScanner::Cursor::kStays);
  if (match.matched && end) end->SetValue(match.end);
  return ReturnMatch(call, match, parts);
}

ZAMError RTMString::ScriptNextMatchUsage(MethodCall& call, std::u16string pattern,
                                         RTMArray* parts) {
  return ReturnMatch(call, Match(*this, pattern, StringScanner::Cursor::kFollows), parts);
}

ZAMError RTMString::ScriptGetIndex(MethodCall& call) { return call.Return(cursor_); }

ZAMError RTMString::ScriptSeekIndex(MethodCall& call, int32_t index) {
  // The cast turns a negative index into a huge one, so -1 in a text of 5 units moves the cursor
  // to 5, the end.
  cursor_ = std::min(static_cast<uint32_t>(index), static_cast<uint32_t>(text_.size()));
  return call.Return(cursor_);
}

ZAMError RTMString::ScriptSeekNext(MethodCall& call) {
  // The scanner's destructor stores the position it has reached, so whatever the test for the end
  // skips is skipped for the next method too.
  return call.Return(StringScanner(*this).IsEndOfStream());
}

ZAMError RTMString::ScriptNextChar(MethodCall& call) {
  return ReturnUnit(call, cursor_ < text_.size() ? text_[cursor_++] : u'\0');
}

ZAMError RTMString::ScriptNextInteger(MethodCall& call, RTMInteger* failed) {
  return call.Return(ScanNumber(*this, &EStreamWideString::GetInteger64, failed));
}

ZAMError RTMString::ScriptNextRealNumber(MethodCall& call, RTMInteger* failed) {
  return call.Return(ScanNumber(*this, &EStreamWideString::GetReal, failed));
}

ZAMError RTMString::ScriptNextNeedChar(MethodCall& call, std::u16string accepted) {
  return ReturnUnit(call, StringScanner(*this).AcceptChar(accepted));
}

ZAMError RTMString::ScriptNextString(MethodCall& call) {
  return call.Return(StringScanner(*this).GetWord());
}

ZAMError RTMString::ScriptNextToken(MethodCall& call, RTMInteger* kind) {
  TokenKind token_kind = TokenKind::kEnd;
  const EWideString token = StringScanner(*this).GetToken(&token_kind);
  if (kind) kind->SetValue(static_cast<int>(token_kind));
  return call.Return(token);
}

ZAMError RTMString::ScriptNextEnclosedString(MethodCall& call, std::u16string terminator) {
  // Only the first unit of the terminator counts, so "])" works like "]". front() needs a text
  // that is not empty, and without a terminator the call becomes NextString.
  if (terminator.empty()) return ScriptNextString(call);
  return call.Return(StringScanner(*this).GetStringUntil(terminator.front()));
}

// The function gets the method's arguments, and then the String.
ZAMError RTMString::ScriptCall(MethodCall& call) {
  if (text_.IsEmpty()) return u"不正な関数の呼び出しです。";
  // The name is copied because the String itself goes to the function as an argument.
  const EWideString name = text_;
  ValueList& arguments = call.Arguments();
  // The String comes first among the arguments and is moved to the end: (s, 1, 2) becomes (1, 2,
  // s).
  if (!arguments.empty()) arguments.Push(arguments.Remove(0));
  return call.Context().CallFunctionByName(name);
}

}  // namespace pimora
