// Named blocks of settings that a model's owner stores beside its animations. The engine carries
// the blocks without looking into them. Tables are copied and assigned as values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace pimora {

class BinaryReader;
class BinaryWriter;

struct NamedParameters {
  std::u16string name;
  std::array<uint8_t, 80> block = {};

  bool operator==(const NamedParameters&) const = default;
};

using ParameterTable = std::vector<NamedParameters>;

// After a failure the table holds the records that were whole.
ZAMError ReadParameterTable(BinaryReader& in, ParameterTable& table);
ZAMError WriteParameterTable(BinaryWriter& out, const ParameterTable& table);

}  // namespace pimora
