// An Array whose elements have names. An image keeps its global variables and its data in two of
// these, and scripts can create more.
#pragma once

#include "script/object/name_table.h"
#include "script/object/values/array.h"
#include "script/object/values/machine_table.h"

namespace pimora {

class RTMGlobal : public RTMMachineTable<RTMArray> {
  ZAM_CLASS(RTMGlobal, RTMArray);

  static constexpr std::u16string_view kTypeName = u"Global";

  // Names are not checked for repeats. Returns the new variable's position.
  int32_t AddVariable(std::u16string_view name, ValuePtr value);
  // The value under a name, or null.
  RTMObject* FindVariable(std::u16string_view name) const;
  // Deletes every value and name.
  void RemoveAll();

  const RTMStrTagArray& Names() const { return names_; }
  // Empty for a position without a name.
  std::u16string_view GetTagName(int32_t position) const {
    return names_.At(static_cast<size_t>(position)).View();
  }

  std::u16string_view GetTypeName() const override { return kTypeName; }

  ValuePtr Duplicate() override;

  ZAMError GetElementIndexByName(int32_t& element_index, std::u16string_view name) override;
  ZAMError CheckElementIndex(int32_t& element_index, int32_t index) override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

 private:
  RTMStrTagArray names_;
};

}  // namespace pimora
