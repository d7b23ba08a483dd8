// The script's integer of any width: a 64-bit value and a mask that every store is narrowed by.
#pragma once

#include "script/object/object.h"

namespace pimora {

// Bit 63 marks a signed width; the low bits are the magnitude bits that it keeps.
inline constexpr uint64_t kSignMask = uint64_t{1} << 63;
inline constexpr uint64_t kInt64Mask = ~uint64_t{0};
inline constexpr uint64_t kBooleanMask = kSignMask;
inline constexpr uint64_t kInt8Mask = kSignMask | 0x7F;
inline constexpr uint64_t kUint8Mask = 0xFF;
inline constexpr uint64_t kInt16Mask = kSignMask | 0x7FFF;
inline constexpr uint64_t kUint16Mask = 0xFFFF;
inline constexpr uint64_t kInt32Mask = kSignMask | 0x7FFF'FFFF;
inline constexpr uint64_t kUint32Mask = 0xFFFF'FFFF;

// Keeps the magnitude bits and the sign of the whole value. This is not two's-complement wrapping,
// and scripts rely on that: 200 as int8 is 72, and 1 as boolean is false.
constexpr int64_t NarrowInteger(int64_t value, uint64_t mask) {
  const uint64_t kept = static_cast<uint64_t>(value) & mask;
  return static_cast<int64_t>((kept & kSignMask) != 0 ? kept | ~mask : kept);
}

// Shifts look at the low 8 bits of the count only, and shift everything out from 64 on.
constexpr int64_t ShiftIntegerLeft(int64_t value, int64_t count) {
  const auto bits = static_cast<uint8_t>(count);
  return bits < 64 ? static_cast<int64_t>(static_cast<uint64_t>(value) << bits) : 0;
}

constexpr int64_t ShiftIntegerRight(int64_t value, int64_t count) {
  const auto bits = static_cast<uint8_t>(count);
  return value >> (bits < 64 ? bits : 63);
}

// `left op right` in wrapping 64-bit arithmetic, before narrowing. False for a division by zero or
// an unknown operator. Inline, so that it folds away where the operator is a constant.
constexpr bool ComputeInteger(BinaryOperator op, int64_t left, int64_t right, int64_t& result) {
  const auto left_bits = static_cast<uint64_t>(left);
  const auto right_bits = static_cast<uint64_t>(right);
  switch (op) {
    case BinaryOperator::kAdd:
      result = static_cast<int64_t>(left_bits + right_bits);
      return true;
    case BinaryOperator::kSubtract:
      result = static_cast<int64_t>(left_bits - right_bits);
      return true;
    case BinaryOperator::kMultiply:
      result = static_cast<int64_t>(left_bits * right_bits);
      return true;
    case BinaryOperator::kDivide:
      if (right == 0) return false;
      // The processor traps on the most negative value divided by -1.
      result = right == -1 ? static_cast<int64_t>(0 - left_bits) : left / right;
      return true;
    case BinaryOperator::kModulo:
      if (right == 0) return false;
      result = right == -1 ? 0 : left % right;
      return true;
    case BinaryOperator::kAnd:
      result = left & right;
      return true;
    case BinaryOperator::kOr:
      result = left | right;
      return true;
    case BinaryOperator::kXor:
      result = left ^ right;
      return true;
    case BinaryOperator::kLogicalAnd:
      result = ScriptTruth(left != 0 && right != 0);
      return true;
    case BinaryOperator::kLogicalOr:
      result = ScriptTruth(left != 0 || right != 0);
      return true;
    case BinaryOperator::kShiftRight:
      result = ShiftIntegerRight(left, right);
      return true;
    case BinaryOperator::kShiftLeft:
      result = ShiftIntegerLeft(left, right);
      return true;
  }
  return false;
}

// An Integer without its object, which is how the interpreter holds one for as long as it can.
struct IntegerCell {
  int64_t value;
  uint64_t mask;

  void Store(int64_t number) { value = NarrowInteger(number, mask); }
};

class RTMInteger final : public RTMObject {
  ZAM_CLASS(RTMInteger, RTMObject);

  static constexpr TypeCode kType = TypeCode::kInteger;
  static constexpr std::u16string_view kTypeName = u"Integer";

  // Does not narrow.
  explicit RTMInteger(int64_t value = 0, uint64_t mask = kInt64Mask)
      : RTMObject(kType), cell_{value, mask} {}

  int64_t Value() const { return cell_.value; }
  uint64_t Mask() const { return cell_.mask; }
  IntegerCell& Cell() { return cell_; }

  // Narrows.
  void SetValue(int64_t value) { cell_.Store(value); }
  // Does not narrow.
  void Reset(int64_t value, uint64_t mask) { cell_ = {value, mask}; }

  // The code under which a variable of this width is declared in an image, and the way back
  // (kInt64Mask for any code that names no narrow width).
  TypeCode GetStorageTypeCode() const;
  static uint64_t MaskOfTypeCode(TypeCode type);

  std::u16string_view GetTypeName() const override { return kTypeName; }
  std::u16string_view GetValueTypeName() const override;

  ValuePtr Duplicate() override;
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;
  ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) override;
  ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) override;
  ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                   RTMObject& other) override;
  ZAMError ToBoolean(int32_t& truth) override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

 private:
  IntegerCell cell_;
};

}  // namespace pimora
