// The operators of the language: which tokens they are, how tightly they bind, and the names under
// which classes overload them. Operator words may be written in any case.
#pragma once

#include <optional>
#include <string_view>

#include "base/error.h"
#include "script/object/operators.h"
#include "script/vm/opcodes.h"

namespace pimora {

class Compilation;

enum class RTMOperatorKind {
  kAssignment,
  kMember,
  kIndex,
  kNew,
  kComparison,
  kUnary,
  kConditional,
  kComma,
  kBind,
  kSpecial,
  kBinary,
};

// Only the field that belongs to the kind has a meaning.
struct RTMOperatorToken {
  RTMOperatorKind kind = RTMOperatorKind::kBinary;
  std::optional<BinaryOperator> binary =
      {};  // Also of a compound assignment; none for a plain one.
  UnaryOperator unary = UnaryOperator::kPlus;
  Comparison comparison = Comparison::kEqual;
  RTMSpecialOperation special = RTMSpecialOperation::kDeselect;  // Up to kTypeOf.
  bool is_colon = false;                                         // Of a conditional.
};

// After an operand every operator is recognised; before one only those that can start it.
enum class OperatorPosition { kInfix, kPrefix };

std::optional<RTMOperatorToken> FindOperator(std::u16string_view token, OperatorPosition position);
// FindOperator with an error for a token that is none, and the warning about "=".
ZAMError ClassifyOperator(Compilation& state, RTMOperatorToken& result, std::u16string_view token,
                          OperatorPosition position);
// The warning alone, for a parser that looks at an operator before it knows that it will take it.
ZAMError WarnAboutAssignmentSign(Compilation& state, std::u16string_view token);

// These two skip their right side when the left decides, and have no compound assignment.
constexpr bool IsShortCircuit(BinaryOperator op) {
  return op == BinaryOperator::kLogicalAnd || op == BinaryOperator::kLogicalOr;
}

// An operator continues an expression if its level is above the expression's.
int GetOperatorBindingLevel(const RTMOperatorToken& token);
// The level at which the operand of a prefix operator is read.
int GetPrefixBindingLevel(const RTMOperatorToken& token);

// What follows "operator " in an overload's name. Empty if there can be none.
std::u16string_view GetOperatorFunctionName(const RTMOperatorToken& token);

}  // namespace pimora
