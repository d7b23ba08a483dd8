// The machine's own tables, the global variables and the value stack, are Arrays to the code that
// walks them; a script may index them but can neither assign, operate on nor compare them.
#pragma once

#include "script/object/messages.h"
#include "script/object/values/array.h"

namespace pimora {

template <class Table>
class RTMMachineTable : public Table {
 public:
  using Table::Table;

  ValueList& Elements() { return Table::ObjectElements(); }
  const ValueList& Elements() const { return Table::ObjectElements(); }

  ZAMError Move(RTMValueContext& /*context*/, ValuePtr& /*source*/) override {
    return kTableHasNoAssignment;
  }
  ZAMError UnaryOperate(RTMValueContext& /*context*/, UnaryOperator /*op*/) override {
    return kTableHasNoUnaryOperator;
  }
  ZAMError Operate(RTMValueContext& /*context*/, BinaryOperator /*op*/,
                   ValuePtr& /*source*/) override {
    return kTableHasNoBinaryOperator;
  }
  ZAMError Compare(RTMValueContext& /*context*/, int32_t& /*truth*/, Comparison /*comparison*/,
                   RTMObject& /*other*/) override {
    return kTableHasNoComparison;
  }
};

}  // namespace pimora
