// What scripts and host classes call on a Hash.

#include "base/math/rounding.h"
#include "script/object/messages.h"
#include "script/object/method_table.h"
#include "script/object/runtime/nesting.h"
#include "script/object/values/hash.h"

namespace pimora {
namespace {

// The entry's value as a T, replacing a value of any other type.
template <typename T>
T& ValueOfType(RTMHash& hash, std::u16string_view tag) {
  // The entry is created before its type is looked at, so a tag that was absent stays in the Hash
  // from here on, even though it has no value until the line that sets one.
  RTMStrTagEntry& entry = hash.FindOrAddEntry(tag);
  if (T* existing = As<T>(entry.Value())) return *existing;
  return *As<T>(entry.SetValue(std::make_unique<T>()));
}

ZAMError ScriptGetLength(RTMHash& self, MethodCall& call) { return call.Return(self.GetLength()); }

// By position an entry without a value counts as present; by tag it does not.
ZAMError ScriptIsEmpty(RTMHash& self, MethodCall& call) {
  // Value(0) is not asked for here: the script's own argument starts at 1, as it does in
  // SetDefaultElement.
  const RTMObject* key = call.Value(1);
  if (!key) return u"指標が指定されていません。";
  if (const auto* position = As<RTMInteger>(key)) {
    // The casts fold two tests into one comparison. Position -1 becomes 4294967295, which no
    // length reaches, so a negative position is empty just like one past the end.
    return call.Return(static_cast<uint32_t>(position->Value()) >=
                       static_cast<uint32_t>(self.GetLength()));
  }
  if (const auto* tag = As<RTMString>(key))
    return call.Return(self.FindTag(tag->View()) == nullptr);
  return u"指標は整数、または文字列でなければなりません。";
}

ZAMError ScriptGetTagName(RTMHash& self, MethodCall& call, int32_t position) {
  const RTMStrTagEntry* entry = self.EntryAt(position);
  // A position without an entry answers an empty tag, not an error.
  return call.Return(entry ? entry->Tag() : u"");
}

ZAMError ScriptFindTagIndex(RTMHash& self, MethodCall& call, std::u16string_view tag) {
  // FindTag looks for a value, so a tag whose entry holds none answers -1 here, while
  // ScriptOrderIndex passes on whatever OrderIndex says.
  return call.Return(self.FindTag(tag) ? self.OrderIndex(tag) : -1);
}

ZAMError ScriptOrderIndex(RTMHash& self, MethodCall& call, std::u16string_view tag) {
  return call.Return(self.OrderIndex(tag));
}

ZAMError ScriptRemove(RTMHash& self, MethodCall& call, std::u16string_view tag) {
  self.ReleaseByTag(call.Context(), tag);
  return call.Return();
}

ZAMError ScriptRemoveAll(RTMHash& self, MethodCall& call) {
  self.ReleaseAll(call.Context());
  return call.Return();
}

ZAMError ScriptSetDefaultElement(RTMHash& self, MethodCall& call) {
  RTMObject* value = call.Value(1);
  ValuePtr copy = DuplicateObject(value);
  // A null copy has two meanings. Without an argument there is nothing to copy, and the prototype
  // is cleared; with one, the copy failed, and the call ends before the old prototype is touched.
  if (value && !copy) return NestingLevel::kTooDeep;

  ValuePtr old = self.TakeElementPrototype();
  self.SetElementPrototype(std::move(copy));
  // The old prototype is released only after the Hash holds the new one.
  call.Context().ReleaseValue(std::move(old));
  return call.Return();
}

}  // namespace

const MethodTable& RTMHash::Methods() {
  // The counts take in the Hash itself: GetLength has 1 and takes no argument, GetTagName has 2
  // and takes one. SetDefaultElement accepts 1 or 2, so its argument can be left out.
  static const MethodTable table(
      {
          Query<&ScriptGetLength>(u"GetLength", 1),
          Method<&ScriptIsEmpty>(u"IsEmpty", 2),
          Method<&ScriptGetTagName>(u"GetTagName", 2),
          Method<&ScriptFindTagIndex>(u"FindTagIndex", 2),
          Method<&ScriptOrderIndex>(u"OrderIndex", 2),
          Method<&ScriptRemove>(u"Remove", 2),
          Method<&ScriptRemoveAll>(u"RemoveAll", 1),
          Method<&ScriptSetDefaultElement>(u"SetDefaultElement", 1, 2),
      },
      {.unknown_name = kUnknownContainerFunction, .bad_index = kBadContainerFunctionIndex});
  return table;
}

void RTMHash::SetInteger(std::u16string_view tag, int32_t value) {
  // An Integer already under the tag keeps its width, and SetValue narrows to it: 200 put into an
  // int8 entry reads back as 72. A newly made Integer has the full 64 bits.
  ValueOfType<RTMInteger>(*this, tag).SetValue(value);
}

void RTMHash::SetReal(std::u16string_view tag, double value) {
  ValueOfType<RTMReal>(*this, tag).SetValue(value);
}

void RTMHash::SetString(std::u16string_view tag, std::u16string_view text) {
  ValueOfType<RTMString>(*this, tag).SetText(text);
}

int32_t RTMHash::GetInteger(std::u16string_view tag, int32_t default_value) const {
  const RTMObject* value = FindTag(tag);
  int64_t number = default_value;
  if (const auto* integer = As<RTMInteger>(value)) number = integer->Value();
  if (const auto* real = As<RTMReal>(value)) number = RoundDoubleToInt64(real->Value());
  if (const auto* string = As<RTMString>(value)) number = string->ToInteger();
  // Only the low 32 bits survive, so a stored 4294967297 answers 1. The default came from an
  // int32_t and returns unchanged.
  return static_cast<int32_t>(number);
}

double RTMHash::GetReal(std::u16string_view tag, double default_value) const {
  const RTMObject* value = FindTag(tag);
  if (const auto* integer = As<RTMInteger>(value)) return static_cast<double>(integer->Value());
  if (const auto* real = As<RTMReal>(value)) return real->Value();
  if (const auto* string = As<RTMString>(value)) return string->ToReal();
  // Reached for a missing tag and for a value that is no Integer, Real or String.
  return default_value;
}

std::u16string RTMHash::GetString(std::u16string_view tag, std::u16string_view default_text) const {
  const RTMObject* value = FindTag(tag);
  if (const auto* integer = As<RTMInteger>(value)) {
    // The text is copied out of the temporary EWideString before that dies at the end of the
    // statement. The number is cut to 32 bits as in GetInteger.
    return std::u16string(EWideString(static_cast<int32_t>(integer->Value())).view());
  }
  if (const auto* real = As<RTMReal>(value))
    return std::u16string(EWideString(real->Value()).view());
  const auto* string = As<RTMString>(value);
  return std::u16string(string ? string->View() : default_text);
}

}  // namespace pimora
