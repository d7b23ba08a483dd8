/*
 * Keeps the list of typed tables and searches it by name for an object. A row matches only if its
 * name fits under its own case rule and the object is of its class.
 */
#include "script/vm/plugins/typed_tables.h"

#include "base/text/characters.h"
#include "script/vm/plugins/value_tables.h"

namespace pimora {
namespace {

// Built on first use, so registration works even during static initialisation.
std::vector<TypedInterface>& KnownInterfaces() {
  static std::vector<TypedInterface> known = ValueInterfaces();
  return known;
}

bool HasName(const TypedInterface& typed, std::u16string_view name) {
  return typed.match == NameMatch::kExact ? typed.name == name : EqualsNoCase(typed.name, name);
}

}  // namespace

void RegisterInterface(const TypedInterface& typed) {
  // Compares names exactly, even for a row that ignores case.
  std::erase_if(KnownInterfaces(), [&](const auto& known) { return known.name == typed.name; });
  KnownInterfaces().push_back(typed);
}

void* FindInterface(RTMObject& object, std::u16string_view name) {
  for (const TypedInterface& typed : KnownInterfaces()) {
    if (HasName(typed, name) && typed.is_offered_by(object)) {
      return GetInterface(object).TypedHandle(typed.entries, typed.size);
    }
  }
  if (EqualsNoCase(name, u"RTM_OBJECT")) return HandleOf(&object);
  return EqualsNoCase(name, u"RTMObject") ? &object : nullptr;
}

}  // namespace pimora
