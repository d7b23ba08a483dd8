/*
 * Defines the function tables through which plug-ins read and change the built-in values, and
 * lists them with their names and classes. Each entry gets from the typed handle to its value with
 * OwnerOf and works on it directly. Values passed through TakeOver become the engine's, those
 * returned through HandOver become the plug-in's, and HandleOf only lends.
 */
#include "script/vm/plugins/value_tables.h"

#include "pimora/values.h"
#include "script/object/values/hash.h"
#include "script/vm/context.h"

namespace pimora {
namespace {

constexpr RTM_REFERENCE_INTERFACE kReferenceEntries = {
    .GetReferent = [](auto* self) { return HandleOf(FinalValue(&OwnerOf<RTMReference>(self))); },
    .SetReference =
        [](auto* self, RTM_OBJECT* referent, RTMServiceTable* engine) {
          OwnerOf<RTMReference>(self).SetTarget(ObjectOf(referent), ContextOf(engine));
        },
};

// GetInteger keeps the low 32 bits, so 4294967301 reads as 5. GetInteger64 gives the full value.
constexpr RTM_INTEGER_INTERFACE kIntegerEntries = {
    .GetInteger =
        [](auto* self) { return static_cast<int32_t>(OwnerOf<RTMInteger>(self).Value()); },
    .SetInteger = [](auto* self, int32_t value) { OwnerOf<RTMInteger>(self).SetValue(value); },
    .GetInteger64 = [](auto* self) { return OwnerOf<RTMInteger>(self).Value(); },
    .SetInteger64 = [](auto* self, int64_t value) { OwnerOf<RTMInteger>(self).SetValue(value); },
};

constexpr RTM_REAL_INTERFACE kRealEntries = {
    .GetReal = [](auto* self) { return OwnerOf<RTMReal>(self).Value(); },
    .SetReal = [](auto* self, double value) { OwnerOf<RTMReal>(self).SetValue(value); },
};

void UnlockBuffer(RTM_STRING_INTERFACE* self, int32_t length) {
  EWideString& text = OwnerOf<RTMString>(self).Text();
  // Limits the new length to the room there is: with a capacity of 16 and a length of 4, a plug-in
  // that reports 100 gets 16.
  text.SetLength(std::min(length, std::max(text.GetCapacity(), text.GetLength())));
}

// To write text, a plug-in calls LockBuffer for room, fills the buffer, then calls UnlockBuffer
// with the final length.
constexpr RTM_STRING_INTERFACE kStringEntries = {
    .GetBuffer = [](auto* self) { return OwnerOf<RTMString>(self).Text().c_str(); },
    .LockBuffer = [](auto* self,
                     uint32_t count) { return OwnerOf<RTMString>(self).Text().GetBuffer(count); },
    .UnlockBuffer = UnlockBuffer,
};

// ---- Array. A negative index becomes one far beyond the end.

ValueList& ElementsOf(RTM_ARRAY_INTERFACE* self) { return OwnerOf<RTMArray>(self).Elements(); }

void SwapElements(RTM_ARRAY_INTERFACE* self, int32_t first, int32_t second) {
  ValueList& elements = ElementsOf(self);
  const auto first_slot = static_cast<uint32_t>(first);
  const auto second_slot = static_cast<uint32_t>(second);
  // Checking the larger slot covers both. If either is outside, nothing moves; -1 has become
  // 4294967295 by now.
  if (std::max(first_slot, second_slot) < elements.size()) elements.Swap(first_slot, second_slot);
}

// Unlike a script, a plug-in may go beyond the Array's declared bound.
void InsertElement(RTM_ARRAY_INTERFACE* self, int32_t index, RTM_OBJECT* handle) {
  // Taken over before the index is checked, so a refused value is destroyed on return and the
  // plug-in gives it up in either case.
  ValuePtr value = TakeOver(handle);
  const auto slot = static_cast<uint32_t>(index);
  if (slot < RTMArray::kMaxElements) ElementsOf(self).Insert(slot, std::move(value));
}

void RemoveElements(RTM_ARRAY_INTERFACE* self, int32_t start, int32_t count) {
  // The range leaves the array first and is cleared afterwards, so the array no longer holds these
  // elements while they are destroyed.
  ElementsOf(self).Extract(static_cast<uint32_t>(start), static_cast<uint32_t>(count)).Clear();
}

constexpr RTM_ARRAY_INTERFACE kArrayEntries = {
    .GetLength = [](auto* self) { return OwnerOf<RTMArray>(self).GetLength(); },
    .IsEmpty = [](auto* self, int32_t index) -> int32_t {
      return ElementsOf(self).At(static_cast<uint32_t>(index)) == nullptr;
    },
    .Swap = SwapElements,
    .Insert = InsertElement,
    .RemoveRange = RemoveElements,
    .Detach =
        [](auto* self, int32_t index) {
          // Unlike RemoveRange, this keeps the element alive and makes the plug-in its owner.
          return HandOver(ElementsOf(self).Remove(static_cast<uint32_t>(index)));
        },
};

// ---- Hash.

RTM_OBJECT* GetTagName(RTM_HASH_INTERFACE* self, int32_t index) {
  const RTMStrTagEntry* entry = OwnerOf<RTMHash>(self).EntryAt(index);
  // The plug-in gets a new String made from the tag and has to release it. An index without an
  // entry gives null.
  return entry ? HandOver(std::make_unique<RTMString>(entry->Tag())) : nullptr;
}

void RemoveEntry(RTM_HASH_INTERFACE* self, const char16_t* tag) {
  RTMHash& hash = OwnerOf<RTMHash>(self);
  // Removal goes by position, so the tag is looked up first, and an unknown tag changes nothing.
  if (hash.FindEntry(TextOf(tag))) hash.RemoveAt(hash.OrderIndex(TextOf(tag)));
}

constexpr RTM_HASH_INTERFACE kHashEntries = {
    .GetLength = [](auto* self) { return OwnerOf<RTMHash>(self).GetLength(); },
    .Find =
        [](auto* self, const char16_t* tag) {
          return HandleOf(OwnerOf<RTMHash>(self).FindTag(TextOf(tag)));
        },
    .GetTagName = GetTagName,
    .Remove = RemoveEntry,
    .RemoveAll = [](auto* self) { OwnerOf<RTMHash>(self).RemoveAll(); },
    .SetDefaultElement =
        [](auto* self, RTM_OBJECT* value) {
          OwnerOf<RTMHash>(self).SetElementPrototype(TakeOver(value));
        },
};

}  // namespace

std::vector<TypedInterface> ValueInterfaces() {
  using enum NameMatch;
  // The first four names ignore case and the last two do not: "rtm_string_interface" finds its
  // row, "rtm_array_interface" matches none of these. The tables have static storage, so the
  // addresses kept in the rows stay valid.
  return {
      TypedInterface::Of<RTMReference>(u"RTM_REFERENCE_INTERFACE", kIgnoreCase, kReferenceEntries),
      TypedInterface::Of<RTMInteger>(u"RTM_INTEGER_INTERFACE", kIgnoreCase, kIntegerEntries),
      TypedInterface::Of<RTMReal>(u"RTM_REAL_INTERFACE", kIgnoreCase, kRealEntries),
      TypedInterface::Of<RTMString>(u"RTM_STRING_INTERFACE", kIgnoreCase, kStringEntries),
      TypedInterface::Of<RTMArray>(u"RTM_ARRAY_INTERFACE", kExact, kArrayEntries),
      TypedInterface::Of<RTMHash>(u"RTM_HASH_INTERFACE", kExact, kHashEntries),
  };
}

}  // namespace pimora
