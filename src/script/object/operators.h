// The operator codes that byte code, class definitions and plug-ins share. The numbers are stored
// in images, and a code read from one may lie outside the enumerators: switches need a default.
#pragma once

#include <cstdint>
#include <string_view>

namespace pimora {

enum class UnaryOperator : int32_t { kPlus, kNegate, kComplement, kLogicalNot };

enum class BinaryOperator : int32_t {
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kModulo,
  kAnd,
  kOr,
  kXor,
  kLogicalAnd,
  kLogicalOr,
  kShiftRight,
  kShiftLeft,
};

enum class Comparison : int32_t {
  kNotEqual,
  kEqual,
  kLess,
  kLessEqual,
  kGreater,
  kGreaterEqual,
  kNotIdentical,
  kIdentical,
};

enum class ConversionOperator : int32_t { kBoolean, kSizeOf };

// Spellings by code. A script class overloads an operator as "operator " + spelling.
inline constexpr std::u16string_view kUnaryOperatorNames[] = {u"+", u"-", u"not", u"lnot"};
inline constexpr std::u16string_view kBinaryOperatorNames[] = {
    u"+",  u"-",   u"*",    u"/",   u"mod",         u"and",
    u"or", u"xor", u"land", u"lor", u"shift_right", u"shift_left"};
inline constexpr std::u16string_view kCompoundAssignmentNames[] = {
    u"+=", u"-=", u"*=", u"/=", u"%=", u"&=", u"|=", u"^=", u"&&=", u"||=", u">>=", u"<<="};
inline constexpr std::u16string_view kComparisonNames[] = {u"!=", u"==", u"<",   u"<=",
                                                           u">",  u">=", u"!==", u"==="};
inline constexpr std::u16string_view kConversionOperatorNames[] = {u"boolean", u"sizeof"};

// Scripts see true as all bits set.
inline constexpr int32_t kScriptTrue = -1;
inline constexpr int32_t kScriptFalse = 0;

constexpr int32_t ScriptTruth(bool value) { return value ? kScriptTrue : kScriptFalse; }

// Writes the truth of `left comparison right`. Identity is not a property of the values, so those
// two codes leave `truth` alone.
template <typename T>
constexpr void CompareValues(int32_t& truth, Comparison comparison, T left, T right) {
  switch (comparison) {
    case Comparison::kNotEqual:
      truth = ScriptTruth(left != right);
      break;
    case Comparison::kEqual:
      truth = ScriptTruth(left == right);
      break;
    case Comparison::kLess:
      truth = ScriptTruth(left < right);
      break;
    case Comparison::kLessEqual:
      truth = ScriptTruth(left <= right);
      break;
    case Comparison::kGreater:
      truth = ScriptTruth(left > right);
      break;
    case Comparison::kGreaterEqual:
      truth = ScriptTruth(left >= right);
      break;
    default:
      break;
  }
}

}  // namespace pimora
