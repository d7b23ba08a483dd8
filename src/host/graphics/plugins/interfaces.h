// Sprites, windows, resources and input filters as plug-ins see them: the tables of
// include/pimora/graphics.h, one to a file.
#pragma once

#include "pimora/graphics.h"
#include "script/vm/plugins/typed_tables.h"

namespace pimora {

TypedInterface SpriteInterface();
TypedInterface WindowInterface();
TypedInterface ResourceInterface();
TypedInterface InputFilterInterface();

// All four, and the services that start the devices.
void RegisterGraphicsInterfaces();

// The entry for a method that takes nothing and cannot fail.
template <typename Class, auto kMethod>
constexpr auto kAlwaysSucceeds = [](auto* self) -> RTMResult {
  (OwnerOf<Class>(self).*kMethod)();
  return RTM_SUCCESS;
};

}  // namespace pimora
