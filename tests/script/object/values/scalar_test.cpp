/*
 * Checks Integer, Real and String values: conversion on assignment, operators, comparisons and
 * methods. Integer results at every width are compared with those of a separate Python program,
 * while the other tests use fixed cases with known answers. An operator whose result does not fit
 * the type of its left side leaves the result as a substitute, which TakeSubstitute hands over,
 * and the left side keeps its value. Failed operations must leave their operands alone.
 */
#include <cmath>
#include <sstream>

#include "script/object/value_fixture.h"
#include "support/project_paths.h"
#include "support/scratch_directory.h"

namespace pimora::test {
namespace {

using ScalarTest = ValueTest;

// A File whose lines are "one" and "two", and whose position is the number of lines read.
class TwoLineFile : public RTMGlobal, public ScriptFile {
 public:
  ScriptFile* AsScriptFile() override { return this; }
  int64_t GetFilePosition() override { return lines_read_; }
  ZAMError ReadLineToObject(RTMObject& target) override {
    // A third read fails and leaves the position at 2. The target must be a String, since the
    // result of the cast is used unchecked.
    if (lines_read_ == 2) return zamErrGeneral;
    As<RTMString>(&target)->SetText(++lines_read_ == 1 ? u"one" : u"two");
    return zamErrSuccess;
  }

 private:
  int lines_read_ = 0;
};

TEST_F(ScalarTest, IntegerOperationsMatchAnIndependentModelAtEveryWidth) {
  const CommandResult model =
      RunCommand("python3 '" + SourceDirectory() + "/tests/script/object/values/integer_model.py'");
  ASSERT_EQ(model.status, 0);

  std::istringstream lines(model.output);
  std::string name;
  uint64_t mask = 0, expected_mask = 0;
  int64_t value = 0, operand = 0, expected = 0;
  int case_count = 0;
  // Each case is six fields. Reading stops at the first field that does not parse, so broken
  // output shows only as a low count of cases.
  while (lines >> name >> mask >> value >> operand >> expected >> expected_mask) {
    RTMInteger integer(value, mask);
    if (name == "move") {
      ASSERT_OK(Assign(integer, Int(operand)));
    } else if (name.starts_with("unary")) {
      // The operator's code follows the word directly, so it starts after the five letters of
      // "unary", or the six of "binary" below. A name with neither prefix is the name of a script
      // method.
      ASSERT_OK(integer.UnaryOperate(context_, UnaryOperator{std::stoi(name.substr(5))}));
    } else if (name.starts_with("binary")) {
      ASSERT_OK(Operate(integer, BinaryOperator{std::stoi(name.substr(6))}, Int(operand)));
    } else {
      Call(integer, EWideString(name), Int(operand));
    }
    ASSERT_EQ(std::pair(integer.Value(), integer.Mask()), std::pair(expected, expected_mask))
        << name << " " << value << " " << operand << " mask " << std::hex << mask;
    ++case_count;
  }
  // Without this the test would pass on empty or cut-off output.
  EXPECT_GT(case_count, 10'000);
}

TEST_F(ScalarTest, IntegersConvertTheirSources) {
  RTMInteger integer;
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. NaN and 1e19, which is above the
  // 64-bit maximum of about 9.2e18, both give the smallest integer.
  for (const auto& [real, expected] : {std::pair<double, int64_t>{2.5, 2},
                                       {3.5, 4},
                                       {-2.5, -2},
                                       {NAN, INT64_MIN},
                                       {1e19, INT64_MIN}}) {
    ASSERT_OK(Assign(integer, Real(real)));
    EXPECT_EQ(integer.Value(), expected) << real;
  }

  RTMString text(u"7 0FFH");
  // The number is read from the cursor on: 7 at 0, 0FFH = 255 after the blank at 1, and 0 when the
  // cursor is past the end. Reading does not move the cursor.
  for (const auto& [cursor, expected] : {std::pair{0U, 7}, {1U, 255}, {99U, 0}}) {
    text.SetCursor(cursor);
    ASSERT_OK(Assign(integer, Ref(&text)));
    EXPECT_EQ(integer.Value(), expected);
    EXPECT_EQ(text.Cursor(), cursor);
  }

  // To a logical operator a String is true when it has any text, whatever number that spells.
  ASSERT_OK(Operate(integer, BinaryOperator::kLogicalOr, Text(u"0")));
  // The last pass above left the integer at 0, so the truth comes from the text alone.
  EXPECT_EQ(integer.Value(), kScriptTrue);
  EXPECT_EQ(integer.GetValueTypeName(), u"boolean");
}

TEST_F(ScalarTest, AnIntegerCombinedWithARealLeavesASubstitute) {
  RTMInteger integer(3);
  RTMReference variable(&integer);
  // 3 / 2 = 1.5 does not fit an Integer, so the Real is left on the reference that the operator
  // was applied to. A failed operation, like the modulo below, leaves no substitute.
  ASSERT_OK(Operate(variable, BinaryOperator::kDivide, Real(2)));
  EXPECT_EQ(Show(variable.TakeSubstitute().get()), "1.5");
  EXPECT_EQ(integer.Value(), 3);

  EXPECT_EQ(Show(Operate(integer, BinaryOperator::kModulo, Real(2))),
            "定義されていない Real 型の演算です。");
  EXPECT_EQ(integer.TakeSubstitute(), nullptr);
}

TEST_F(ScalarTest, FailedOperationsChangeNothing) {
  RTMInteger integer(9);
  RTMReal real(1.5);
  RTMString text(u"ab");
  EXPECT_EQ(Show(Operate(integer, BinaryOperator::kModulo, Int(0))), "零除算エラー。\n");
  EXPECT_EQ(Show(Operate(integer, BinaryOperator{12}, Int(1))), "未定義の二項演算子です。");
  EXPECT_EQ(Show(Assign(integer, List())), "定義されていない Integer 型への代入操作です。");
  EXPECT_EQ(Show(Assign(integer, Ref())), "代入元オブジェクトが存在しません。");
  // The wording differs from the Integer's message by one particle, so the two texts cannot share
  // a constant.
  EXPECT_EQ(Show(Assign(real, Ref())), "代入元のオブジェクトが存在しません。");
  EXPECT_EQ(Show(Operate(text, BinaryOperator::kAdd, Int(1))),
            "定義されていない String 型の演算です。");
  // Two units repeated 2,147,483,647 times are over four billion units, and this must be refused
  // before the text is touched.
  EXPECT_TRUE(Operate(text, BinaryOperator::kMultiply, Int(INT32_MAX)).Failed());
  EXPECT_EQ(Show(&integer) + Show(&real) + Show(&text), "91.5'ab'");
}

TEST_F(ScalarTest, Format) {
  struct Case {
    int64_t value;
    int radix;
    int width;
    const char* text;
  };
  // A negative or zero radix writes a signed number, with the sign counted in the width. Radix 10
  // writes -42 as the unsigned 18446744073709551574, of which width 5 keeps the last digits,
  // 51574. A width of 257 adds no padding, and a digit of 35 has no character and shows as a
  // question mark. INT32_MIN and INT64_MIN have no positive counterpart, so they test the negation
  // of radix and value.
  for (const Case& test : {Case{255, 16, 0, "'FF'"},
                           {255, 16, 4, "'00FF'"},
                           {-255, -16, 0, "'-FF'"},
                           {-42, 0, 5, "'-0042'"},
                           {-42, 10, 5, "'51574'"},
                           {-1, 16, 257, "'FFFFFFFFFFFFFFFF'"},
                           {12345, 10, 2, "'45'"},
                           {35, 36, 0, "'?'"},
                           {0, 1, 0, "'0'"},
                           {5, INT32_MIN, 0, "'5'"},
                           {INT64_MIN, -1, 0, "'-9223372036854775808'"}}) {
    EXPECT_EQ(Call(*Int(test.value), u"Format", Int(test.radix), Int(test.width)), test.text);
  }
}

TEST_F(ScalarTest, OtherIntegerMethods) {
  // Only the low 16 bits make the character: 0x13042 gives U+3042.
  EXPECT_EQ(Call(*Int(0x13042), u"Char"), "'あ'");
  EXPECT_EQ(Call(*Int(-4), u"Abs"), "4");
  // The positive value does not fit in 64 bits, so the number comes back unchanged.
  EXPECT_EQ(Call(*Int(INT64_MIN), u"Abs"), "-9223372036854775808");
  // In -2 every bit but the lowest is set. Bits 64 and -1 lie outside the number and read as
  // clear, not as an error.
  for (const auto& [bit, expected] : {std::pair{0, "0"}, {63, "-1"}, {64, "0"}, {-1, "0"}}) {
    EXPECT_EQ(Call(*Int(-2), u"TestBit", Int(bit)), expected);
  }
}

TEST_F(ScalarTest, RealMethodsAreTheMathLibrarys) {
  // Being volatile, it keeps the expected results from being computed at compile time, where the
  // last digits could differ from the library's.
  const volatile double value = 0.75;
  const auto shown = [](double result) { return Show(Real(result).get()); };
  // Pi multiplies the value by this shortened constant, so M_PI would not match here.
  for (const auto& [name, expected] : {std::pair{u"Pi", value * 3.14159265359},
                                       {u"Log", std::log(value)},
                                       {u"Sqrt", std::sqrt(value)},
                                       {u"Sin", std::sin(value)},
                                       {u"Cos", std::cos(value)},
                                       {u"Tan", std::tan(value)},
                                       {u"ASin", std::asin(value)},
                                       {u"ACos", std::acos(value)},
                                       {u"ATan", std::atan(value)}}) {
    EXPECT_EQ(Call(*Real(value), name), shown(expected));
  }
  EXPECT_EQ(Call(*Real(-8), u"Abs"), "8");
  EXPECT_EQ(Call(*Real(8), u"Log", Int(2)), "3");
  EXPECT_EQ(Call(*Real(9), u"Power", Real(0.5)), "3");
  // With an argument ATan takes the quadrant into account: y = 0 and x = -1 give pi, where the
  // plain quotient would give 0.
  EXPECT_EQ(Call(*Real(0), u"ATan", Int(-1)), shown(M_PI));
}

TEST_F(ScalarTest, Comparisons) {
  // One character for each of != == < <= > >= and for the two identity codes.
  const auto truths = [&](ValuePtr left, ValuePtr right) {
    std::string row;
    for (int code = 0; code < 8; ++code) {
      // Starting at 1, which is neither true (-1) nor false (0), shows whether Compare wrote a
      // result. The index truth + 1 maps -1, 0 and 1 to T, F and a dot, so the dots mean that the
      // identity codes leave it untouched.
      int32_t truth = 1;
      EXPECT_OK(left->Compare(context_, truth, Comparison{code}, *right));
      row += "TF."[truth + 1];
    }
    return row;
  };
  EXPECT_EQ(truths(Int(-1), Int(0)), "TFTTFF..");
  EXPECT_EQ(truths(Int(16), Text(u"10H")), "FTFTFT..");
  EXPECT_EQ(truths(Int(1), Real(0.5)), "TFFFTT..");
  // NaN is unequal to everything, so only != holds.
  EXPECT_EQ(truths(Real(NAN), Int(0)), "TFFFFF..");
  // Order goes by unit value, not by alphabet: B (0x42) comes before a (0x61), and the full-width
  // letter below comes after z.
  EXPECT_EQ(truths(Text(u"B"), Text(u"a")), "TFTTFF..");
  EXPECT_EQ(truths(Text(u"ａ"), Text(u"z")), "TFFFTT..");
  // The comparison ends at U+0000, so the b behind it does not count.
  EXPECT_EQ(truths(Text(u"a"), Text({u"a\0b", 3})), "FTFTFT..");
}

TEST_F(ScalarTest, StringOperators) {
  RTMString text(u"ab");
  text.SetCursor(1);
  // The text is its own operand: it becomes abab, and negation reverses that to baba.
  ASSERT_OK(Operate(text, BinaryOperator::kAdd, Ref(&text)));
  ASSERT_OK(text.UnaryOperate(context_, UnaryOperator::kNegate));
  EXPECT_EQ(text.View(), u"baba");
  ASSERT_OK(Assign(text, Int(-12)));
  EXPECT_EQ(text.Cursor(), 1U);
  // A negative count repeats and then reverses: -12-12 becomes 21-21-. It also resets the cursor,
  // which the assignment before had kept.
  ASSERT_OK(Operate(text, BinaryOperator::kMultiply, Int(-2)));
  EXPECT_EQ(text.View(), u"21-21-");
  EXPECT_EQ(text.Cursor(), 0U);

  // The operand has only bit 40 set, so it would count as false if just its low 32 bits were
  // looked at.
  ASSERT_OK(Operate(text, BinaryOperator::kLogicalAnd, Int(int64_t{1} << 40)));
  const ValuePtr truth = text.TakeSubstitute();
  EXPECT_EQ(Show(truth.get()), "-1");
  EXPECT_EQ(truth->GetValueTypeName(), u"boolean");
}

TEST_F(ScalarTest, FilesGiveLinesAndPositions) {
  TwoLineFile file;
  RTMString text;
  ASSERT_OK(Assign(text, Ref(&file)));
  ASSERT_OK(Operate(text, BinaryOperator::kAdd, Ref(&file)));
  // Both lines are read by now. Adding from a file at its end succeeds and adds nothing.
  ASSERT_OK(Operate(text, BinaryOperator::kAdd, Ref(&file)));
  EXPECT_EQ(text.View(), u"onetwo");

  RTMInteger position;
  // To an Integer a file gives its position, not a line, and a Real takes neither.
  ASSERT_OK(Assign(position, Ref(&file)));
  EXPECT_EQ(position.Value(), 2);
  EXPECT_TRUE(Assign(*Real(0), Ref(&file)).Failed());
}

}  // namespace
}  // namespace pimora::test
