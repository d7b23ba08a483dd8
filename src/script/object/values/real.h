// The script's real number: one IEEE double. It has the four arithmetic operators, and no truth
// value.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "script/object/object.h"

namespace pimora {

// Which NaN an operation on two of them gives is up to the compiler, which may swap the operands of
// + and *. So the left one is kept, made quiet, as the processor does with its first operand.
constexpr double KeepLeftNaN(double left, double right, double result) {
  constexpr uint64_t kQuietBit = uint64_t{1} << 51;
  if (std::isnan(left)) return std::bit_cast<double>(std::bit_cast<uint64_t>(left) | kQuietBit);
  if (std::isnan(right)) return std::bit_cast<double>(std::bit_cast<uint64_t>(right) | kQuietBit);
  return result;
}

// `left op right`. False for an operator that Reals do not have.
constexpr bool ComputeReal(BinaryOperator op, double left, double right, double& result) {
  switch (op) {
    case BinaryOperator::kAdd:
      result = left + right;
      break;
    case BinaryOperator::kSubtract:
      result = left - right;
      break;
    case BinaryOperator::kMultiply:
      result = left * right;
      break;
    case BinaryOperator::kDivide:
      result = left / right;
      break;
    default:
      return false;
  }
  if (std::isnan(result)) [[unlikely]]
    result = KeepLeftNaN(left, right, result);
  return true;
}

class RTMReal final : public RTMObject {
  ZAM_CLASS(RTMReal, RTMObject);

  static constexpr TypeCode kType = TypeCode::kReal;
  static constexpr std::u16string_view kTypeName = u"Real";

  explicit RTMReal(double value = 0.0) : RTMObject(kType), value_(value) {}

  double Value() const { return value_; }
  void SetValue(double value) { value_ = value; }
  // For native functions, which write through a Real passed by reference.
  double* ValueAddress() { return &value_; }

  std::u16string_view GetTypeName() const override { return kTypeName; }

  ValuePtr Duplicate() override;
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;
  ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) override;
  ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) override;
  ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                   RTMObject& other) override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

 private:
  double value_;
};

}  // namespace pimora
