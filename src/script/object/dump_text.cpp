#include "script/object/dump_text.h"

#include "base/io/stream_buffer.h"
#include "base/text/narrow_string.h"
#include "base/text/wide_string.h"
#include "script/object/runtime/nesting.h"

namespace pimora {
namespace {

EWideString Decimal(size_t number) { return EWideString(static_cast<int64_t>(number)); }

}  // namespace

void DumpText(EStreamBuffer& out, std::u16string_view text) {
  const EString narrow(text);
  out.Write(narrow.data(), narrow.size());
}

void DumpElementCount(EStreamBuffer& out, size_t count) {
  DumpText(out, u"要素数 = " + Decimal(count) + u"\r\n");
}

void DumpElementLabel(EStreamBuffer& out, int level, size_t index) {
  DumpText(out, EWideString(u"\t").Repeat(level + 1) + u"[" + Decimal(index) + u"]");
}

ZAMError DumpElement(EStreamBuffer& out, RTMObject* element, int level, RTMValueContext& context) {
  if (!element) {
    DumpText(out, u"<nothing>");
    return zamErrSuccess;
  }
  DumpText(out, element->GetTypeName());
  DumpText(out, u" : ");
  const NestingLevel nesting;
  if (nesting.TooDeep()) return NestingLevel::kTooDeep;
  return element->DumpObject(out, level + 1, context);
}

void DumpVariable(EStreamBuffer& out, int level, size_t index, std::u16string_view name,
                  RTMObject* value, RTMValueContext& context) {
  DumpElementLabel(out, level, index);
  if (!name.empty()) DumpText(out, EWideString(u" \"") + name + u"\"");
  DumpText(out, u" = ");
  DumpElement(out, value, level, context).Ignore();
  DumpText(out, u"\r\n");
}

}  // namespace pimora
