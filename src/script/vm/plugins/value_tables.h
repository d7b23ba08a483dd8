// The typed tables of Reference, Integer, Real, String, Array and Hash.
#pragma once

#include "script/vm/plugins/typed_tables.h"

namespace pimora {

std::vector<TypedInterface> ValueInterfaces();

}  // namespace pimora
