// The script's Array: owned elements by index, where a slot may be empty.
//
// An Array may have an element prototype, from which an element is made when an empty slot is first
// read, and a bound on its size. An Array whose prototype is an Array has another dimension.
// Structures, the value stack and the global tables are built on this class.
#pragma once

#include <span>

#include "script/object/value_list.h"

namespace pimora {

class RTMArray : public RTMObject {
  ZAM_CLASS(RTMArray, RTMObject);

  // The stack and the global tables share the code; structures do not.
  static constexpr TypeCode kType = TypeCode::kArray;
  static constexpr std::u16string_view kTypeName = u"Array";

  // Indexes are compared with the bound unsigned, so this one still excludes the negative ones.
  static constexpr uint32_t kUnbounded = 0x8000'0000;
  // No Array grows beyond this, so that a wild index is a script error and not the end of memory.
  static constexpr uint32_t kMaxElements = 1U << 26;
  static constexpr int32_t kToEnd = -1;

  RTMArray() : RTMObject(kType) {}
  ~RTMArray() override;

  ValueList& Elements() { return elements_; }
  const ValueList& Elements() const { return elements_; }
  int32_t GetLength() const { return static_cast<int32_t>(elements_.size()); }

  uint32_t Bound() const { return bound_; }
  void SetBound(uint32_t bound) { bound_ = bound; }

  RTMObject* ElementPrototype() const { return prototype_.get(); }
  void SetElementPrototype(ValuePtr prototype);

  // One bound per dimension, outermost first. Without any, nothing changes.
  void SetDimensions(std::span<const uint32_t> bounds, ValuePtr prototype);
  std::vector<uint32_t> GetDimensions() const;
  int32_t GetDimensionCount() const { return static_cast<int32_t>(GetDimensions().size()); }
  // The first prototype down the chain that is not an Array, or null.
  RTMObject* GetInnermostPrototype() const;

  // Appends copies (see DuplicateElement) of a range of `source`, which may be this Array. False,
  // with nothing appended, when they are nested too deeply.
  bool AppendDuplicates(const RTMArray& source, int32_t start = 0, int32_t count = kToEnd);
  // Assigns element by element, so that existing elements keep their types and identities.
  ZAMError AssignFrom(RTMValueContext& context, const RTMArray& source);
  // Releases the elements of a range and closes the gap.
  void ReleaseRange(RTMValueContext& context, int32_t start, int32_t count = kToEnd);

  bool HasOnlyValueTypes() const;
  void DetachElementReferrers(RTMValueContext& context);

  std::u16string_view GetTypeName() const override { return kTypeName; }

  ValuePtr Duplicate() override;
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;
  ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) override;
  ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) override;
  ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                   RTMObject& other) override;
  ZAMError SizeOf(int64_t& size) override;

  ZAMError GetElementIndexByName(int32_t& element_index, std::u16string_view name) override;
  ZAMError CheckElementIndex(int32_t& element_index, int32_t index) override;
  RTMObject* GetElement(int32_t element_index) override;
  RTMObject* SetElement(int32_t element_index, ValuePtr value) override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  void PrepareSave() override;
  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError CommitAllReference(RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

  void ReleaseContents(RTMValueContext& context) override;
  void DetachReferrers(RTMValueContext& context) override;

  // Whether an element may be stored at this index.
  bool Admits(size_t index) const { return index < bound_ && index < kMaxElements; }

 protected:
  explicit RTMArray(TypeCode type) : RTMObject(type) {}

 private:
  uint32_t bound_ = kUnbounded;
  ValueList elements_;
  ValuePtr prototype_;
};

}  // namespace pimora
