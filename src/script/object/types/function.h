// The script's Function value: one call target that can be stored, passed and assigned. It has no
// operators, methods or elements.
#pragma once

#include "script/object/object.h"

namespace pimora {

// Whether the target is an address in this process, which no file may hold or supply.
inline bool HasNativeTarget(const RTMFunctionEntry& entry) {
  return entry.kind == FunctionKind::kNative || entry.kind == FunctionKind::kNaked;
}

class RTMFunction final : public RTMObject {
  ZAM_CLASS(RTMFunction, RTMObject);

  static constexpr TypeCode kType = TypeCode::kFunction;
  static constexpr std::u16string_view kTypeName = u"Function";

  RTMFunction() : RTMObject(kType) {}
  explicit RTMFunction(const RTMFunctionEntry& entry) : RTMObject(kType), entry_(entry) {}
  RTMFunction(FunctionKind kind, intptr_t target, RTMObject* object = nullptr)
      : RTMFunction(RTMFunctionEntry{kind, object, {}, target}) {}
  explicit RTMFunction(int32_t code_address) : RTMFunction(FunctionKind::kScript, code_address) {}

  const RTMFunctionEntry& Entry() const { return entry_; }
  void Assign(const RTMFunctionEntry& entry) { entry_ = entry; }
  // The image's function of that full name. If there is none the target is -1.
  void SetScriptFunction(RTMValueContext& context, std::u16string_view name);

  std::u16string_view GetTypeName() const override { return kTypeName; }

  ValuePtr Duplicate() override;
  // Takes a Function, a function's name, or a code address. Any other value changes nothing.
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;
  ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) override;
  ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) override;
  ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                   RTMObject& other) override;

  ZAMError FindMemberFunction(RTMValueContext& context, int32_t& index,
                              std::u16string_view name) override;
  ZAMError CallMemberFunction(RTMValueContext& context, int32_t index,
                              ValueList& arguments) override;

  // The payload is the kind and the target, 32 bits each; the object and the window are lost.
  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

  // References to a Function let go only when it is deleted.
  void DetachReferrers(RTMValueContext&) override {}

 private:
  void SetCodeAddress(int32_t address) { entry_ = {FunctionKind::kScript, nullptr, {}, address}; }

  RTMFunctionEntry entry_;
};

}  // namespace pimora
