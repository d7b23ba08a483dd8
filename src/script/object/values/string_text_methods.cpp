// The String methods that look at the text as a whole.

#include "base/text/escapes.h"
#include "script/object/messages.h"
#include "script/object/method_call.h"
#include "script/object/runtime/constant_evaluator.h"
#include "script/object/source_stream.h"

namespace pimora {
namespace {

using TextView = std::u16string_view;

constexpr ZAMError kNotAString = u"引数に String オブジェクトが指定されていません";

// Null until SetConstantEvaluator is called; until then Calculate answers with
// zamErrNotImplemented as its error.
ConstantEvaluator constant_evaluator = nullptr;

// Patterns end at their first NUL, although a String may hold more.
TextView UpToNul(TextView text) { return text.substr(0, text.find(u'\0')); }

// 0 when either text begins with the other, except that an empty `text` precedes everything.
int ComparePrefix(TextView text, TextView other, char16_t (*fold)(char16_t)) {
  // With an empty text there is no pair of units to compare, so the other's first unit supplies
  // the sign: "" against "abc" gives -97. The other way round, "abc" against "" skips the loop and
  // gives 0.
  if (text.empty()) return other.empty() ? 0 : -fold(other.front());
  for (size_t index = 0; index < std::min(text.size(), other.size()); ++index) {
    const int difference = fold(text[index]) - fold(other[index]);
    // A NUL in the other text ends it, so everything before it has matched: "abc" against "ab", a
    // NUL and more gives 0. Otherwise the difference of the first unequal pair is the answer.
    if (difference != 0) return other[index] == 0 ? 0 : difference;
  }
  return 0;
}

// Lets a method scan from the cursor without lending out the String's text as StringScanner does.
// The String keeps its text and cursor, however far the stream is read.
RTMSourceStream CopyAsStream(const RTMString& string) {
  RTMSourceStream stream(string.View());
  stream.SetPosition(static_cast<int>(string.Cursor()));
  return stream;
}

// Converts a copy and returns it, so the receiver keeps its text. The copy also takes over the
// cursor, which is not adapted to the converted text.
ZAMError ReturnConverted(MethodCall& call, const RTMString& string, void (*convert)(EWideString&)) {
  std::unique_ptr<RTMString> result = call.Context().NewString();
  result->CopyFrom(string);
  convert(result->Text());
  return call.Return(std::move(result));
}

}  // namespace

void SetConstantEvaluator(ConstantEvaluator evaluator) { constant_evaluator = evaluator; }

ZAMError RTMString::ScriptGetLength(MethodCall& call) { return call.Return(LengthOf(View())); }

ZAMError RTMString::ScriptChar(MethodCall& call, int32_t index) {
  // The answer is the unit's number, not a text: "A" gives 65.
  return call.Return(int32_t{text_.GetAt(index)});
}

ZAMError RTMString::ScriptSetChar(MethodCall& call, int32_t index) {
  // Argument 0 is the String and 1 the index, so the new character is argument 2, though the
  // message below counts without the String. It may be a number, of which the low 16 bits are
  // used, or a String, of which the first unit is used.
  const RTMObject* value = call.Value(2);
  if (!value) return kArgumentMissing;
  if (const auto* integer = As<RTMInteger>(value)) {
    text_.SetAt(index, static_cast<char16_t>(integer->Value()));
  } else if (const auto* string = As<RTMString>(value)) {
    text_.SetAt(index, string->text_.GetAt(0));
  } else {
    return u"2 番目の引数が整数型でも文字列型でもありません。";
  }
  return call.Return();
}

// A negative count takes the whole text, as a count beyond its end does.
std::u16string_view RTMString::LeftOf(TextView text, int32_t count) {
  // The cast makes -1 into 4294967295, and substr() stops at the end by itself. With "abcde", a
  // count of 2 gives "ab" and -1 gives "abcde".
  return text.substr(0, static_cast<uint32_t>(count));
}

std::u16string_view RTMString::RightOf(TextView text, int32_t count) {
  // With "abcde" and a count of 2 this starts at 5 - 2 = 3 and gives "de". Without the minimum, a
  // count above the length would wrap the subtraction, and substr() would throw.
  return text.substr(text.size() - std::min<size_t>(static_cast<uint32_t>(count), text.size()));
}

ZAMError RTMString::ScriptLeft(MethodCall& call, int32_t count) {
  return call.Return(LeftOf(View(), count));
}

ZAMError RTMString::ScriptRight(MethodCall& call, int32_t count) {
  return call.Return(RightOf(View(), count));
}

// A start at or beyond the end, or a negative one, gives an empty text; a negative count, or one
// beyond the end, takes the rest.
std::u16string_view RTMString::MiddleOf(TextView text, int32_t start,
                                        std::optional<int32_t> count) {
  // One comparison catches both cases, since a negative start becomes huge as an unsigned number.
  // It must come first, because substr() throws for a start beyond the end.
  if (static_cast<uint32_t>(start) >= text.size()) return {};
  // A missing count becomes -1 and so the largest unsigned value: from "abcde", start 1 gives
  // "bcde", and with a count of 3 "bcd".
  return text.substr(static_cast<size_t>(start), static_cast<uint32_t>(count.value_or(-1)));
}

ZAMError RTMString::ScriptMiddle(MethodCall& call, int32_t start, std::optional<int32_t> count) {
  return call.Return(MiddleOf(View(), start, count));
}

ZAMError RTMString::ScriptMakeUpper(MethodCall& call) {
  text_.MakeUpper();
  return call.Return();
}

ZAMError RTMString::ScriptMakeLower(MethodCall& call) {
  text_.MakeLower();
  return call.Return();
}

ZAMError RTMString::ScriptTrimLeft(MethodCall& call) {
  text_.TrimLeft();
  return call.Return();
}

ZAMError RTMString::ScriptTrimRight(MethodCall& call) {
  text_.TrimRight();
  return call.Return();
}

ZAMError RTMString::ScriptCompare(MethodCall& call, RTMString* other) {
  // An argument that is not a String arrives here as null and must be refused before it is used.
  if (!other) return kNotAString;
  return call.Return(zamCompareWideString(View(), other->View()));
}

ZAMError RTMString::ScriptCompareNoCase(MethodCall& call, RTMString* other) {
  if (!other) return kNotAString;
  return call.Return(zamCompareWideStringNoCase(View(), other->View()));
}

ZAMError RTMString::ScriptCompareLeft(MethodCall& call, RTMString* other) {
  if (!other) return kNotAString;
  // The fold that changes nothing makes the comparison exact; CompareLeftNoCase runs the same loop
  // with another fold.
  return call.Return(ComparePrefix(View(), other->View(), [](char16_t unit) { return unit; }));
}

ZAMError RTMString::ScriptCompareLeftNoCase(MethodCall& call, RTMString* other) {
  if (!other) return kNotAString;
  return call.Return(ComparePrefix(View(), other->View(), ToAsciiUpper<char16_t>));
}

ZAMError RTMString::ScriptOffsetFilePath(MethodCall& call, TextView path) {
  return call.Return(text_.CombinePath(path));
}

ZAMError RTMString::ScriptParseFileDrive(MethodCall& call) {
  return call.Return(text_.GetDrivePart());
}

ZAMError RTMString::ScriptParseFileDirectory(MethodCall& call) {
  return call.Return(text_.GetFileDirectory());
}

ZAMError RTMString::ScriptParseFileName(MethodCall& call) {
  return call.Return(text_.GetFileNamePart());
}

ZAMError RTMString::ScriptParseFileTitle(MethodCall& call) {
  return call.Return(text_.GetFileTitle());
}

ZAMError RTMString::ScriptParseFileExtension(MethodCall& call) {
  return call.Return(text_.GetFileExtensionPart());
}

ZAMError RTMString::ScriptGetCEncoded(MethodCall& call) {
  return ReturnConverted(call, *this, zamEncodeCEscapes);
}

ZAMError RTMString::ScriptGetCDecoded(MethodCall& call) {
  return ReturnConverted(call, *this, zamDecodeCEscapes);
}

ZAMError RTMString::ScriptGetXMLEncoded(MethodCall& call) {
  EWideString encoded;
  zamEncodeXMLEntities(encoded, View());
  return call.Return(encoded);
}

ZAMError RTMString::ScriptGetXMLDecoded(MethodCall& call) {
  return ReturnConverted(call, *this, zamDecodeXMLEntities);
}

int64_t RTMString::FindIn(TextView text, TextView pattern, int32_t start) {
  // A start outside the text finds nothing, not even an empty pattern, so an empty text always
  // gives -1. In "abcabc", "bc" from 2 is found at 4: the result counts from the start of the
  // text.
  if (start < 0 || static_cast<size_t>(start) >= text.size()) return -1;
  const size_t found = text.find(UpToNul(pattern), static_cast<size_t>(start));
  return found == TextView::npos ? -1 : static_cast<int32_t>(found);
}

ZAMError RTMString::ScriptFind(MethodCall& call, TextView pattern, int32_t start) {
  return call.Return(FindIn(View(), pattern, start));
}

ZAMError RTMString::ScriptReplace(MethodCall& call, TextView search, TextView replacement,
                                  bool as_usage) {
  EWideString replaced;
  // If the search as a usage pattern fails, the call falls through to the plain replacement below,
  // as though it had not been asked for.
  if (as_usage && CopyAsStream(*this).ReplaceUsage(replaced, search, replacement).Succeeded()) {
    return call.Return(replaced);
  }
  return call.Return(text_.Replace(search, replacement));
}

ZAMError RTMString::ScriptSeparate(MethodCall& call, RTMArray* pieces, TextView separator) {
  if (!pieces) return u"引数に Array オブジェクトが指定されていません";
  const auto append = [&](TextView piece) {
    pieces->Elements().Push(call.Context().NewString(piece));
  };

  // A separator that begins with a NUL counts as empty too. An empty one splits into tokens from
  // the cursor on, while any other splits the whole text, wherever the cursor is. Either way, the
  // pieces are added after what the array already holds.
  separator = UpToNul(separator);
  if (separator.empty()) {
    for (RTMSourceStream tokens = CopyAsStream(*this); !tokens.IsEndOfStream();) {
      append(tokens.GetToken());
    }
    return call.Return();
  }

  TextView rest = View();
  for (size_t end; (end = rest.find(separator)) != TextView::npos;) {
    append(rest.substr(0, end));
    // Skipping the separator moves the search on; with an empty one, which was dealt with above,
    // this loop would never end. `rest` views the String's own text, so nothing in the loop may
    // change that text.
    rest.remove_prefix(end + separator.size());
  }
  // What follows the last separator is a piece even when it is empty: "a,,b" gives "a", "" and
  // "b", and "a," gives "a" and "".
  append(rest);
  return call.Return();
}

ZAMError RTMString::ScriptCalculate(MethodCall& call, RTMString* error_text) {
  RTMSourceStream source = CopyAsStream(*this);
  ValuePtr value;
  const ZAMError error =
      constant_evaluator ? constant_evaluator(call.Context(), source, value) : zamErrNotImplemented;
  // The error text is also set after success, to clear what an earlier call left there. On failure
  // the result is null, so a script can tell by either one.
  if (error_text) error_text->SetText(error.Failed() ? error.Text() : u"");
  return call.Return(error.Failed() ? nullptr : std::move(value));
}

}  // namespace pimora
