// The script's String: UTF-16 text and a cursor, from which the scanning methods read.
//
// The text may hold NULs. The cursor may lie beyond the end, which readers take for the end.
// Strings are made and dropped all the time, so one holds no scanner of its own: a method that
// scans lends the text and the cursor to a stream for as long as it runs.
#pragma once

#include <optional>

#include "base/text/wide_string.h"
#include "script/object/object.h"

namespace pimora {

class MethodCall;
class RTMInteger;

class RTMString final : public RTMObject {
  ZAM_CLASS(RTMString, RTMObject);

  static constexpr TypeCode kType = TypeCode::kString;
  static constexpr std::u16string_view kTypeName = u"String";

  RTMString() : RTMObject(kType) {}
  explicit RTMString(std::u16string_view text) : RTMObject(kType), text_(text) {}

  // NUL-terminated.
  std::u16string_view View() const { return text_.view(); }
  // Changing the text through this leaves the cursor where it is.
  EWideString& Text() { return text_; }
  const EWideString& Text() const { return text_; }

  // Returns the cursor to the start.
  void SetText(std::u16string_view text) {
    text_.Assign(text);
    cursor_ = 0;
  }

  // Text and cursor.
  void CopyFrom(const RTMString& other) {
    text_ = other.text_;
    cursor_ = other.cursor_;
  }

  // CopyFrom() for a String that ends straight after, whose text is taken instead of copied.
  void TakeFrom(RTMString& other) {
    text_ = std::move(other.text_);
    cursor_ = other.cursor_;
  }

  uint32_t Cursor() const { return cursor_; }
  void SetCursor(uint32_t cursor) { cursor_ = cursor; }

  // The number at the cursor, in the radix that its suffix gives, or 0. The cursor stays.
  int64_t ToInteger() const;
  double ToReal() const;

  std::u16string_view GetTypeName() const override { return kTypeName; }

  ValuePtr Duplicate() override;
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;
  ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) override;
  ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) override;
  ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                   RTMObject& other) override;
  ZAMError ToBoolean(int32_t& truth) override;
  ZAMError SizeOf(int64_t& size) override;

  static const MethodTable& Methods();

  // What GetLength, Left and Right answer, as views of the text.
  static int64_t LengthOf(std::u16string_view text) { return static_cast<int32_t>(text.size()); }
  static std::u16string_view LeftOf(std::u16string_view text, int32_t count);
  static std::u16string_view RightOf(std::u16string_view text, int32_t count);
  // What Middle and Find answer.
  static std::u16string_view MiddleOf(std::u16string_view text, int32_t start,
                                      std::optional<int32_t> count);
  static int64_t FindIn(std::u16string_view text, std::u16string_view pattern, int32_t start);
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

  void ReleaseContents(RTMValueContext& /*context*/) override {
    text_.FreeBuffer();
    cursor_ = 0;
  }

 private:
  using TextView = std::u16string_view;

  ZAMError AppendFrom(RTMObject& operand);
  ZAMError RepeatBy(const RTMObject& operand);

  // string_text_methods.cpp
  ZAMError ScriptGetLength(MethodCall& call);
  ZAMError ScriptChar(MethodCall& call, int32_t index);
  ZAMError ScriptSetChar(MethodCall& call, int32_t index);
  ZAMError ScriptLeft(MethodCall& call, int32_t count);
  ZAMError ScriptRight(MethodCall& call, int32_t count);
  ZAMError ScriptMiddle(MethodCall& call, int32_t start, std::optional<int32_t> count);
  ZAMError ScriptMakeUpper(MethodCall& call);
  ZAMError ScriptMakeLower(MethodCall& call);
  ZAMError ScriptTrimLeft(MethodCall& call);
  ZAMError ScriptTrimRight(MethodCall& call);
  ZAMError ScriptCompare(MethodCall& call, RTMString* other);
  ZAMError ScriptCompareNoCase(MethodCall& call, RTMString* other);
  ZAMError ScriptCompareLeft(MethodCall& call, RTMString* other);
  ZAMError ScriptCompareLeftNoCase(MethodCall& call, RTMString* other);
  ZAMError ScriptOffsetFilePath(MethodCall& call, TextView path);
  ZAMError ScriptParseFileDrive(MethodCall& call);
  ZAMError ScriptParseFileDirectory(MethodCall& call);
  ZAMError ScriptParseFileName(MethodCall& call);
  ZAMError ScriptParseFileTitle(MethodCall& call);
  ZAMError ScriptParseFileExtension(MethodCall& call);
  ZAMError ScriptGetCEncoded(MethodCall& call);
  ZAMError ScriptGetCDecoded(MethodCall& call);
  ZAMError ScriptGetXMLEncoded(MethodCall& call);
  ZAMError ScriptGetXMLDecoded(MethodCall& call);
  ZAMError ScriptFind(MethodCall& call, TextView pattern, int32_t start);
  ZAMError ScriptReplace(MethodCall& call, TextView search, TextView replacement, bool as_usage);
  ZAMError ScriptSeparate(MethodCall& call, RTMArray* pieces, TextView separator);
  ZAMError ScriptCalculate(MethodCall& call, RTMString* error_text);

  // string_scan_methods.cpp
  ZAMError ScriptIsMatchUsage(MethodCall& call, std::u16string pattern, RTMArray* parts,
                              RTMInteger* end);
  ZAMError ScriptGetIndex(MethodCall& call);
  ZAMError ScriptSeekIndex(MethodCall& call, int32_t index);
  ZAMError ScriptSeekNext(MethodCall& call);
  ZAMError ScriptNextChar(MethodCall& call);
  ZAMError ScriptNextInteger(MethodCall& call, RTMInteger* failed);
  ZAMError ScriptNextRealNumber(MethodCall& call, RTMInteger* failed);
  ZAMError ScriptNextNeedChar(MethodCall& call, std::u16string accepted);
  ZAMError ScriptNextString(MethodCall& call);
  ZAMError ScriptNextToken(MethodCall& call, RTMInteger* kind);
  ZAMError ScriptNextEnclosedString(MethodCall& call, std::u16string terminator);
  ZAMError ScriptNextMatchUsage(MethodCall& call, std::u16string pattern, RTMArray* parts);
  ZAMError ScriptCall(MethodCall& call);

  uint32_t cursor_ = 0;
  EWideString text_;
};

}  // namespace pimora
