// Typed tables: what a class offers plug-ins beyond RTM_OBJECT, found by name.
//
// A class writes its entries once, as a constant C table of functions that begin with
// OwnerOf<Class>(self). The built-in values' tables are always known. A host class registers its
// own along with the class, before any script runs.
#pragma once

#include "script/vm/plugins/handles.h"

namespace pimora {

// Plug-ins rely on each name's own rule.
enum class NameMatch { kExact, kIgnoreCase };

struct TypedInterface {
  std::u16string_view name;
  NameMatch match;
  bool (*is_offered_by)(RTMObject& object);
  const void* entries;
  size_t size;

  // Offered by Class and by everything derived from it. `entries` must outlive every object.
  template <typename Class, typename Table>
  static constexpr TypedInterface Of(std::u16string_view name, NameMatch match,
                                     const Table& entries) {
    const auto is_instance = [](RTMObject& object) { return CastTo<Class>(&object) != nullptr; };
    return {name, match, is_instance, &entries, sizeof(Table)};
  }
};

// Replaces an earlier one of the same name.
void RegisterInterface(const TypedInterface& typed);

// A typed table; for "RTM_OBJECT" the handle; for "RTMObject" the object itself; otherwise null.
void* FindInterface(RTMObject& object, std::u16string_view name);

template <typename Class>
Class& OwnerOf(void* typed_handle) {
  return *static_cast<Class*>(static_cast<RTMObject*>(static_cast<void**>(typed_handle)[-1]));
}

}  // namespace pimora
