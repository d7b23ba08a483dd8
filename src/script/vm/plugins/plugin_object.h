// A script object that a plug-in defines. It is the mirror of an engine object: its RTM_OBJECT
// table is the implementation, and its virtual functions forward to that.
//
// The table starts out with entries that refuse, and the plug-in may change it at any time. A fault
// in an entry becomes a message, or null where the operation gives an object.
#pragma once

#include "pimora/plugin.h"
#include "script/object/object.h"

namespace pimora {

class RTMPluginObject final : public RTMObject {
 public:
  RTMPluginObject();

  std::u16string_view GetTypeName() const override;
  RTMObject* CastByTypeName(std::u16string_view type_name) override;

  ValuePtr Duplicate() override;
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;
  ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) override;
  ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) override;
  ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                   RTMObject& other) override;

  ZAMError GetElementIndexByName(int32_t& element_index, std::u16string_view name) override;
  ZAMError CheckElementIndex(int32_t& element_index, int32_t index) override;
  RTMObject* GetElement(int32_t element_index) override;
  RTMObject* SetElement(int32_t element_index, ValuePtr value) override;

  ZAMError FindMemberFunction(RTMValueContext& context, int32_t& index,
                              std::u16string_view name) override;
  ZAMError CallMemberFunction(RTMValueContext& context, int32_t index,
                              ValueList& arguments) override;

  void PrepareSave() override;
  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError CommitAllReference(RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

  void DetachReferrers(RTMValueContext& context) override;

 private:
  RTM_OBJECT* table_;
};

}  // namespace pimora
