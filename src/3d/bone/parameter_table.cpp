/*
 * Stores a table as a count followed by that many records, each a counted name and its 80 raw
 * bytes.
 */
#include "3d/bone/parameter_table.h"

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"

namespace pimora {

ZAMError ReadParameterTable(BinaryReader& in, ParameterTable& table) {
  table.clear();
  for (uint32_t count = in.ReadU32(); count > 0; --count) {
    NamedParameters record = {in.ReadCountedWideText()};
    // Leaving at the first short block keeps a partial record out and ends the loop when the count
    // exceeds the data.
    if (!in.ReadBytes(record.block.data(), record.block.size())) break;
    table.push_back(std::move(record));
  }
  return in.Result();
}

ZAMError WriteParameterTable(BinaryWriter& out, const ParameterTable& table) {
  out.WriteU32(static_cast<uint32_t>(table.size()));
  for (const NamedParameters& record : table) {
    out.WriteCountedWideText(record.name);
    out.WriteBytes(record.block);
  }
  return out.Result();
}

}  // namespace pimora
