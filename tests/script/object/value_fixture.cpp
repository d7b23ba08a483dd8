/*
 * Turns values into compact text by walking them recursively, and runs lookups, calls and
 * assignments on them in the context that the fixture shares among its helpers. The helpers also
 * check what an operation leaves behind: the depth of the stack after a call, and whether the
 * source was consumed.
 */
#include "value_fixture.h"

#include <sstream>

#include "base/io/stream_buffer.h"
#include "platform/text/unicode.h"

namespace pimora::test {

std::string Show(const RTMObject* value) {
  if (!value) return "_";
  std::ostringstream out;
  if (const auto* integer = As<RTMInteger>(value)) {
    out << integer->Value();
  } else if (const auto* real = As<RTMReal>(value)) {
    // Seventeen digits tell any two doubles apart, so 0.1 appears as 0.10000000000000001, while
    // 2.5 stays 2.5.
    out.precision(17);
    out << real->Value();
  } else if (const auto* string = As<RTMString>(value)) {
    out << "'" << platform::ToUtf8(string->View()) << "'";
  } else if (const auto* reference = As<RTMReference>(value)) {
    // The text follows referents, so a value that leads back to itself cannot be shown.
    out << (reference->OwnedValue() ? "^" : "&") << Show(reference->Referent());
  } else if (const auto* hash = As<RTMHash>(value)) {
    out << "{";
    for (int32_t position = 0; position < hash->GetLength(); ++position) {
      const RTMStrTagEntry& entry = *hash->EntryAt(position);
      out << (position > 0 ? " " : "") << platform::ToUtf8(entry.Tag()) << "="
          << Show(entry.Value());
    }
    out << "}";
  } else if (const auto* array = CastTo<RTMArray>(value)) {
    out << "[";
    const char* separator = "";
    for (const RTMObject* element : array->Elements()) {
      // exchange yields the empty string for the first element and a blank from then on.
      out << std::exchange(separator, " ") << Show(element);
    }
    out << "]";
  } else {
    out << platform::ToUtf8(value->GetTypeName());
  }
  return out.str();
}

std::string Show(ZAMError error) { return error.Failed() ? platform::ToUtf8(error.Text()) : "ok"; }

std::string ValueTest::CallOnFirst(ValueList& arguments, std::u16string_view name) {
  const size_t depth = context_.GetStack().Elements().size();
  int32_t index = 0;
  ZAMError error = arguments[0]->FindMemberFunction(context_, index, name);
  if (error.Succeeded()) error = arguments[0]->CallMemberFunction(context_, index, arguments);

  // A successful call leaves exactly one value, its result, on the stack; a failed lookup or call
  // must leave the depth unchanged.
  EXPECT_EQ(context_.GetStack().Elements().size(), depth + (error.Succeeded() ? 1 : 0));
  return error.Succeeded() ? Show(context_.PopObject().get()) : Show(error);
}

ZAMError ValueTest::Assign(RTMObject& destination, ValuePtr source) {
  const ZAMError error = destination.Move(context_, source);
  EXPECT_EQ(source == nullptr, error.Succeeded());
  return error;
}

ZAMError ValueTest::Operate(RTMObject& destination, BinaryOperator op, ValuePtr source) {
  const ZAMError error = destination.Operate(context_, op, source);
  EXPECT_EQ(source == nullptr, error.Succeeded());
  return error;
}

std::unique_ptr<RTMReference> ValueTest::Element(RTMObject& container, std::u16string_view tag) {
  int32_t index = 0;
  EXPECT_OK(container.GetElementIndexByName(index, tag));
  auto reference = Ref(container.GetElement(index));
  // The index is valid even where the slot holds nothing yet. Container and index are then
  // recorded, so that the Reference still knows which place it means.
  if (!reference->Referent()) reference->SetPendingTarget(container, index);
  return reference;
}

std::string ValueTest::Dump(RTMObject& value) {
  EStreamBuffer out;
  EXPECT_OK(value.DumpObject(out, 0, context_));
  const auto bytes = out.GetReadBuffer();
  return platform::ToUtf8(EWideString(std::string(bytes.begin(), bytes.end())));
}

}  // namespace pimora::test
