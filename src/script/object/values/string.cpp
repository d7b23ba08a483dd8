/*
 * Gives the script's String its behaviour as a value: the table through which scripts reach its
 * methods, conversion to numbers, assignment, operators, comparison, saving and dumping.
 * Arithmetic operators change the receiver in place, while a logical result goes to SetSubstitute.
 * Assignment and binary operators resolve the source with FinalValue first and hand it to
 * ReleaseValue only after success, so on an error it is still in the caller's hands. Text and
 * cursor are copied and saved together, and saving and loading must keep the same order.
 */
#include "script/object/values/string.h"

#include <algorithm>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "base/text/text_stream.h"
#include "script/object/dump_text.h"
#include "script/object/messages.h"
#include "script/object/method_table.h"

namespace pimora {
namespace {

constexpr ZAMError kUndefinedStringOperator = u"定義されていない String 型の演算です。";

// Reads the text in place, from the cursor on.
ETextNumberReader ReaderFromCursor(const RTMString& string) {
  // The reader works on a view, so the String's text must not change while the reader is in use.
  return ETextNumberReader(string.View(), string.Cursor());
}

ValuePtr NewBoolean(RTMValueContext& context, bool value) {
  return context.NewInteger(ScriptTruth(value), kBooleanMask);
}

// Registers a handler together with a plain function that gets the same answer from a text view,
// without a String or a MethodCall. Both must agree, which holds as long as the handler calls that
// function, as ScriptGetLength calls LengthOf. Argument counts include the String itself:
// GetLength has 1, and Left, with its count, has 2.
template <auto kHandler, auto kMeasure>
MethodEntry TextMeasure(std::u16string_view name) {
  MethodEntry entry = Query<kHandler>(name, 1);
  entry.text_measure = kMeasure;
  return entry;
}

template <auto kHandler, auto kPart>
MethodEntry TextPart(std::u16string_view name) {
  MethodEntry entry = Query<kHandler>(name, 2);
  entry.text_part = kPart;
  return entry;
}

// The range of 2 to 3 arguments makes the last one optional: the String and a start are enough for
// Middle, and a count may follow.
template <auto kHandler, auto kRange>
MethodEntry TextRange(std::u16string_view name) {
  MethodEntry entry = Query<kHandler>(name, 2, 3);
  entry.text_range = kRange;
  return entry;
}

template <auto kHandler, auto kSearch>
MethodEntry TextSearch(std::u16string_view name) {
  MethodEntry entry = Query<kHandler>(name, 2, 3);
  entry.text_search = kSearch;
  return entry;
}

}  // namespace

// The table is built at the first call and then shared by all Strings. A handler's parameters and
// its counts here belong together: adding an optional parameter means raising the maximum too.
const MethodTable& RTMString::Methods() {
  static const MethodTable table(
      {
          TextMeasure<&RTMString::ScriptGetLength, &RTMString::LengthOf>(u"GetLength"),
          Query<&RTMString::ScriptChar>(u"Char", 1, 2),
          Method<&RTMString::ScriptSetChar>(u"SetChar", 3),
          TextPart<&RTMString::ScriptLeft, &RTMString::LeftOf>(u"Left"),
          TextPart<&RTMString::ScriptRight, &RTMString::RightOf>(u"Right"),
          TextRange<&RTMString::ScriptMiddle, &RTMString::MiddleOf>(u"Middle"),
          Method<&RTMString::ScriptMakeUpper>(u"MakeUpper", 1),
          Method<&RTMString::ScriptMakeLower>(u"MakeLower", 1),
          Method<&RTMString::ScriptTrimLeft>(u"TrimLeft", 1),
          Method<&RTMString::ScriptTrimRight>(u"TrimRight", 1),
          Query<&RTMString::ScriptCompare>(u"Compare", 2),
          Query<&RTMString::ScriptCompareNoCase>(u"CompareNoCase", 2),
          Query<&RTMString::ScriptCompareLeft>(u"CompareLeft", 2),
          Query<&RTMString::ScriptCompareLeftNoCase>(u"CompareLeftNoCase", 2),
          Method<&RTMString::ScriptOffsetFilePath>(u"OffsetFilePath", 2),
          Method<&RTMString::ScriptParseFileDrive>(u"ParseFileDrive", 1),
          Method<&RTMString::ScriptParseFileDirectory>(u"ParseFileDirectory", 1),
          Method<&RTMString::ScriptParseFileName>(u"ParseFileName", 1),
          Method<&RTMString::ScriptParseFileTitle>(u"ParseFileTitle", 1),
          Method<&RTMString::ScriptParseFileExtension>(u"ParseFileExtension", 1),
          Method<&RTMString::ScriptGetCEncoded>(u"GetCEncoded", 1),
          Method<&RTMString::ScriptGetCDecoded>(u"GetCDecoded", 1),
          Method<&RTMString::ScriptGetXMLEncoded>(u"GetXMLEncoded", 1),
          Method<&RTMString::ScriptGetXMLDecoded>(u"GetXMLDecoded", 1),
          TextSearch<&RTMString::ScriptFind, &RTMString::FindIn>(u"Find"),
          Method<&RTMString::ScriptReplace>(u"Replace", 3, 4),
          Method<&RTMString::ScriptSeparate>(u"Separate", 2, 3),
          Method<&RTMString::ScriptCalculate>(u"Calculate", 1, 2),
          Method<&RTMString::ScriptIsMatchUsage>(u"IsMatchUsage", 2, 4),
          Query<&RTMString::ScriptGetIndex>(u"GetIndex", 1),
          Method<&RTMString::ScriptSeekIndex>(u"SeekIndex", 1, 2),
          Method<&RTMString::ScriptSeekNext>(u"SeekNext", 1),
          Method<&RTMString::ScriptNextChar>(u"NextChar", 1),
          Method<&RTMString::ScriptNextInteger>(u"NextInteger", 1, 2),
          Method<&RTMString::ScriptNextRealNumber>(u"NextRealNumber", 1, 2),
          Method<&RTMString::ScriptNextNeedChar>(u"NextNeedChar", 2),
          Method<&RTMString::ScriptNextString>(u"NextString", 1),
          Method<&RTMString::ScriptNextToken>(u"NextToken", 1, 2),
          Method<&RTMString::ScriptNextEnclosedString>(u"NextEnclosedString", 2),
          Method<&RTMString::ScriptNextMatchUsage>(u"NextMatchUsage", 2, 3),
          Method<&RTMString::ScriptCall>(u"Call", 0, kAnyArgumentCount),
      },
      {.unknown_name = kUnknownMemberFunction, .bad_index = kBadMemberFunctionIndex});
  return table;
}

int64_t RTMString::ToInteger() const { return ReaderFromCursor(*this).GetInteger64(); }

double RTMString::ToReal() const { return ReaderFromCursor(*this).GetReal(); }

ValuePtr RTMString::Duplicate() {
  auto copy = std::make_unique<RTMString>();
  copy->CopyFrom(*this);
  return copy;
}

// Assigns by the kind of the source: a String gives text and cursor, a number its written form,
// and a file its next line. Another kind is refused before anything has changed.
ZAMError RTMString::Move(RTMValueContext& context, ValuePtr& source) {
  RTMObject* value = FinalValue(source.get());
  if (!value) return kNoSourceObject;

  if (auto* string = As<RTMString>(value)) {
    // When the source is itself the String, nothing else refers to it through this assignment and
    // its text can be taken. When FinalValue led on to another object, that String lives on
    // elsewhere and must keep its text, so it is copied.
    if (string == source.get()) {
      text_ = std::move(string->text_);  // A temporary has no more use for its text.
      cursor_ = string->cursor_;
    } else {
      CopyFrom(*string);
    }
  } else if (const auto* integer = As<RTMInteger>(value)) {
    text_.FormatInteger(integer->Value());
  } else if (const auto* real = As<RTMReal>(value)) {
    text_.FormatReal(real->Value());
    cursor_ = 0;
  } else if (ScriptFile* file = value->AsScriptFile()) {
    // A failed read does not fail the assignment, so a script's loop over a file gets no error
    // from here.
    file->ReadLineToObject(*this).Ignore();
  } else {
    return u"定義されていない String 型への代入操作です。";
  }
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

// Minus reverses the text, so "abc" becomes "cba". Logical not yields an Integer, which a String
// cannot hold, so it goes to SetSubstitute and text_ stays as it was.
ZAMError RTMString::UnaryOperate(RTMValueContext& context, UnaryOperator op) {
  switch (op) {
    case UnaryOperator::kPlus:
      return zamErrSuccess;
    case UnaryOperator::kNegate:
      text_.MakeReverse();
      return zamErrSuccess;
    case UnaryOperator::kLogicalNot:
      SetSubstitute(NewBoolean(context, text_.empty()));
      return zamErrSuccess;
    default:
      return u"定義されていない String 型の単項演算子です。";
  }
}

ZAMError RTMString::Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) {
  RTMObject* operand = FinalValue(source.get());
  if (!operand) return kNoSourceObject;

  switch (op) {
    case BinaryOperator::kAdd:
      RETURN_IF_ERROR(AppendFrom(*operand));
      break;
    case BinaryOperator::kMultiply:
      RETURN_IF_ERROR(RepeatBy(*operand));
      break;
    case BinaryOperator::kLogicalAnd:
    case BinaryOperator::kLogicalOr: {
      // Only Strings and Integers have a truth value here; a Real, for example, is refused. A
      // String counts as true when it has any text, whatever it says: "" && "0" is false, but ""
      // || "0" is true.
      if (!As<RTMString>(operand) && !As<RTMInteger>(operand)) return kUndefinedStringOperator;
      int32_t truth = kScriptFalse;
      RETURN_IF_ERROR(operand->ToBoolean(truth));
      const bool left = !text_.empty();
      const bool right = truth != kScriptFalse;
      SetSubstitute(
          NewBoolean(context, op == BinaryOperator::kLogicalAnd ? left && right : left || right));
      break;
    }
    default:
      return kUndefinedStringOperator;
  }
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

// Appends a String's text, or the next line of a file. The line is read into a String of its own
// and appended by a second call, which therefore takes the first branch. If the read fails,
// nothing is appended and the operation still succeeds.
ZAMError RTMString::AppendFrom(RTMObject& operand) {
  if (const auto* string = As<RTMString>(&operand)) {
    return text_.Append(string->View()) ? zamErrSuccess : kOutOfMemory;
  }
  ScriptFile* file = operand.AsScriptFile();
  if (!file) return kUndefinedStringOperator;
  RTMString line;
  return file->ReadLineToObject(line).Succeeded() ? AppendFrom(line) : zamErrSuccess;
}

// Replaces the text by that many copies of itself, so "ab" times 3 gives "ababab". The count is
// cut to 32 bits first.
ZAMError RTMString::RepeatBy(const RTMObject& operand) {
  const auto* integer = As<RTMInteger>(&operand);
  if (!integer) return kUndefinedStringOperator;

  const auto count = static_cast<int32_t>(integer->Value());
  EWideString repeated = text_.Repeat(count);
  // An empty result is right for an empty text or a count of 0. Otherwise it is taken as a failed
  // allocation, and since the result was built apart, text_ still holds the old text.
  if (repeated.empty() && !text_.empty() && count != 0) return kOutOfMemory;
  text_ = std::move(repeated);
  cursor_ = 0;
  return zamErrSuccess;
}

ZAMError RTMString::Compare(RTMValueContext& /*context*/, int32_t& truth, Comparison comparison,
                            RTMObject& other) {
  const RTMObject* value = FinalValue(&other);
  if (!value) return u"比較元オブジェクトが存在しません。";
  const auto* string = As<RTMString>(value);
  if (!string) return u"定義されていない String 型の比較です。";
  // The other text counts only up to its first NUL.
  CompareValues(truth, comparison, View().compare(string->text_.c_str()), 0);
  return zamErrSuccess;
}

ZAMError RTMString::ToBoolean(int32_t& truth) {
  truth = ScriptTruth(!text_.empty());
  return zamErrSuccess;
}

ZAMError RTMString::SizeOf(int64_t& size) {
  size = text_.GetLength();
  return zamErrSuccess;
}

// The counted form writes the length along with the text, so NULs inside the text do not end it.
// Load reads in this order.
ZAMError RTMString::Save(ZAMFileObject& file, RTMValueContext& /*context*/) {
  BinaryWriter out(file);
  out.WriteCountedWideText(View());
  out.WriteU32(cursor_);
  return out.Result(u"文字列の書き出しに失敗しました。");
}

ZAMError RTMString::Load(ZAMFileObject& file, RTMValueContext& /*context*/) {
  BinaryReader in(file);
  const std::u16string text = in.ReadCountedWideText();
  const uint32_t cursor = in.ReadU32();
  // Both values are read before either is stored, so a failed read leaves the String as it was.
  if (in.Failed() || !text_.Assign(text)) return u"文字列の読み込みに失敗しました。";
  // A cursor may have been saved from beyond the end of its text; it comes back at the end, so 9
  // in a text of 5 units becomes 5.
  cursor_ = std::min(cursor, static_cast<uint32_t>(text.size()));
  return zamErrSuccess;
}

ZAMError RTMString::DumpObject(EStreamBuffer& out, int /*level*/, RTMValueContext& /*context*/) {
  constexpr int kShownLength = 32;
  // Long texts are cut to keep the dump readable: of 40 units the first 32 are shown, followed by
  // an ellipsis, while the length given is still 40.
  DumpText(out, u"length = " + EWideString(text_.GetLength()) + u", \"" + text_.Left(kShownLength));
  DumpText(out, text_.GetLength() > kShownLength ? u"…\"" : u"\"");
  return zamErrSuccess;
}

}  // namespace pimora
