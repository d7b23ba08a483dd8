/*
 * Finds what an operator token means, how tightly it binds and under which name a class defines
 * it. Two tables, one for tokens before an operand and one for tokens after it, map each spelling
 * to an RTMOperatorToken. The position has to be given because `+` and `-` are in both with
 * different meanings. The kind in the token then drives the switches for levels and names, where a
 * higher level binds tighter and 0 stands for no level.
 */
#include "script/compiler/expressions/operator_table.h"

#include <string>
#include <unordered_map>

#include "script/compiler/compilation.h"

namespace pimora {
namespace {

using enum RTMOperatorKind;
using OperatorTable = std::unordered_map<std::u16string_view, RTMOperatorToken>;

// The other spellings of kBinaryOperatorNames and kUnaryOperatorNames, by code.
constexpr std::u16string_view kBinarySigns[] = {u"+", u"-", u"*",  u"/",  u"%",  u"&",
                                                u"|", u"^", u"&&", u"||", u">>", u"<<"};
// The index is the UnaryOperator code, so the order must match both that enumeration and
// kUnaryOperatorNames.
constexpr std::u16string_view kUnarySigns[] = {u"+", u"-", u"~", u"!"};
// Indexed by RTMSpecialOperation in the same way. An operation without a spelling here, such as
// kCast, cannot be written as an operator.
constexpr std::u16string_view kSpecialNames[] = {u"deselect", u"boolean", u"sizeof", u"typeof"};

// By code. Unlike in C, the bit operators bind tighter than the shifts, and "or" than "xor".
constexpr int kBinaryLevels[] = {12, 12, 13, 13, 13, 10, 9, 8, 5, 4, 7, 7};
constexpr int kPostfixLevel = 15;
constexpr int kPrefixLevel = 14;
// Lies between the shifts at 7 and `&&` at 5, so `a + 1 < b && c` groups as `((a + 1) < b) && c`.
constexpr int kComparisonLevel = 6;
constexpr int kConditionalLevel = 3;
constexpr int kAssignmentLevel = 2;
constexpr int kCommaLevel = 1;

// Sizes the buffer in FindOperator, here 11 characters. A longer spelling added to a table would
// never be found unless this grows with it.
constexpr size_t kLongestOperator = std::u16string_view(u"shift_right").size();

RTMOperatorToken& Add(OperatorTable& table, std::u16string_view text, RTMOperatorKind kind) {
  // Reuses an entry that exists. When the infix table adds `+`, the copied unary entry changes its
  // kind to kBinary; its `unary` field stays but no longer counts. The keys are views, so the text
  // must outlive the table.
  RTMOperatorToken& token = table[text];
  token.kind = kind;
  return token;
}

OperatorTable MakePrefixTable() {
  OperatorTable table;
  for (size_t code = 0; code < std::size(kUnarySigns); ++code) {
    Add(table, kUnarySigns[code], kUnary).unary = static_cast<UnaryOperator>(code);
    Add(table, kUnaryOperatorNames[code], kUnary).unary = static_cast<UnaryOperator>(code);
  }
  for (size_t code = 0; code < std::size(kSpecialNames); ++code) {
    Add(table, kSpecialNames[code], kSpecial).special = static_cast<RTMSpecialOperation>(code);
  }
  Add(table, u".", kMember);
  Add(table, u"[", kIndex);
  Add(table, u"new", kNew);
  return table;
}

// "+" and "-" turn binary here; the other prefix operators stay what they are.
OperatorTable MakeInfixTable() {
  OperatorTable table = MakePrefixTable();
  for (size_t code = 0; code < std::size(kBinarySigns); ++code) {
    const auto op = static_cast<BinaryOperator>(code);
    Add(table, kBinarySigns[code], kBinary).binary = op;
    Add(table, kBinaryOperatorNames[code], kBinary).binary = op;
    // `&&` and `||` may skip their right side and get no compound assignment.
    if (!IsShortCircuit(op)) Add(table, kCompoundAssignmentNames[code], kAssignment).binary = op;
  }
  for (size_t code = 0; code < std::size(kComparisonNames); ++code) {
    Add(table, kComparisonNames[code], kComparison).comparison = static_cast<Comparison>(code);
  }
  // `binary` stays empty, which tells a plain assignment from a compound one later on.
  Add(table, u":=", kAssignment);
  Add(table, u"=", kAssignment);
  Add(table, u"::=", kBind);
  Add(table, u"?", kConditional);
  Add(table, u":", kConditional).is_colon = true;
  Add(table, u",", kComma);
  return table;
}

}  // namespace

std::optional<RTMOperatorToken> FindOperator(std::u16string_view token, OperatorPosition position) {
  static const OperatorTable prefix_table = MakePrefixTable();
  static const OperatorTable infix_table = MakeInfixTable();
  // Also keeps the loop below within `lowered`.
  if (token.size() > kLongestOperator) return std::nullopt;

  char16_t lowered[kLongestOperator] = {};
  for (size_t index = 0; index < token.size(); ++index) {
    const char16_t character = token[index];
    const bool is_capital = character >= u'A' && character <= u'Z';
    // Only ASCII capitals are folded, so `TypeOf` finds `typeof`. The spellings in the tables must
    // therefore be in lower case.
    lowered[index] = is_capital ? static_cast<char16_t>(character - u'A' + u'a') : character;
  }

  const OperatorTable& table = position == OperatorPosition::kInfix ? infix_table : prefix_table;
  const auto found = table.find({lowered, token.size()});
  if (found == table.end()) return std::nullopt;
  return found->second;
}

ZAMError WarnAboutAssignmentSign(Compilation& state, std::u16string_view token) {
  return state.WarnAboutEqualSign(
      token, u"代入演算子に = が使用されています。:= を用いてください。（推奨）");
}

ZAMError ClassifyOperator(Compilation& state, RTMOperatorToken& result, std::u16string_view token,
                          OperatorPosition position) {
  const std::optional<RTMOperatorToken> found = FindOperator(token, position);
  if (!found) return u"定義されていない演算子が指定されました。";
  // `=` is accepted like `:=` but reported. If the report comes back as an error, `result` is left
  // unchanged.
  RETURN_IF_ERROR(WarnAboutAssignmentSign(state, token));
  result = *found;
  return zamErrSuccess;
}

int GetOperatorBindingLevel(const RTMOperatorToken& token) {
  switch (token.kind) {
    case kMember:
    case kIndex:
      return kPostfixLevel;
    case kNew:
    case kUnary:
    case kSpecial:
      return kPrefixLevel;
    case kBinary:
      return token.binary ? kBinaryLevels[static_cast<size_t>(*token.binary)] : 0;
    case kComparison:
      return kComparisonLevel;
    case kConditional:
      return kConditionalLevel;
    case kAssignment:
    case kBind:
      return kAssignmentLevel;
    case kComma:
      return kCommaLevel;
  }
  return 0;
}

// Gives 14 for `new`, the unary and the special operators. Other kinds get 0, the level at which a
// whole bracketed expression is compiled.
int GetPrefixBindingLevel(const RTMOperatorToken& token) {
  return GetOperatorBindingLevel(token) == kPrefixLevel ? kPrefixLevel : 0;
}

std::u16string_view GetOperatorFunctionName(const RTMOperatorToken& token) {
  switch (token.kind) {
    case kAssignment:
      // Both `=` and `:=` give `:=`, so one operator function serves either spelling.
      return token.binary ? kCompoundAssignmentNames[static_cast<size_t>(*token.binary)] : u":=";
    case kMember:
      return u".";
    case kIndex:
      return u"[]";
    case kComparison:
      return kComparisonNames[static_cast<size_t>(token.comparison)];
    case kUnary:
      return kUnaryOperatorNames[static_cast<size_t>(token.unary)];
    case kBind:
      return u"::=";
    case kSpecial:
      return kSpecialNames[static_cast<size_t>(token.special)];
    case kBinary:
      return token.binary ? kBinaryOperatorNames[static_cast<size_t>(*token.binary)] : u"";
    // `new`, `?`, `:` and the comma have no function name, and the empty result says so.
    default:
      return {};
  }
}

}  // namespace pimora
