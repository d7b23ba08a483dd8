// The driver: what it emits around the statements, where errors are placed, and further units.
#include <gmock/gmock.h>

#include "script/compiler/compiler_fixture.h"
#include "support/printers.h"

namespace pimora::test {
namespace {

using ::testing::ElementsAre;

// Gives each error as "file:line" in the order of reporting, so that one ElementsAre checks
// places, order and number.
std::vector<std::string> PlacesOfErrors(const TestCompiler& compiler) {
  std::vector<std::string> places;
  for (const Diagnostic& error : compiler.errors) {
    places.push_back(error.file_name + ":" + std::to_string(error.line_number));
  }
  return places;
}

TEST(Compiler, FunctionsComeFirstAndTheInitializerAfterThem) {
  TestCompiler compiler;
  ASSERT_TRUE(compiler.Compile("Function void f(Uint8 a)\nEndFunc"));
  ASSERT_OK(compiler.image.ResolveReferences());

  // The constant strings are "@Initialize", "a" and "f".
  const std::span<const uint8_t> code = compiler.image.GetCode();
  // clang-format off
  const std::vector<uint8_t> expected = {
      opEnter, 0, 0, 0, 0x80, 2, 0, 0, 0,  1, 0, 0, 0,  12, 0, 0, 0, 0x80, 1, 0, 0, 0,
      opExReturn, 0,
      opEnter, 0, 0, 0, 0x80, 0, 0, 0, 0,  0, 0, 0, 0,
      opReturn, 1};
  // clang-format on
  EXPECT_EQ(std::vector(code.begin(), code.end()), expected);
  // The rows for f hold 22 + 2 = 24 bytes, so the initializer behind it starts at offset 24.
  EXPECT_EQ(compiler.image.FindFunction(u"f")->code_size, 24u);
  EXPECT_THAT(compiler.image.GetInitializers(), ElementsAre(24u));
}

TEST(Compiler, GoesOnAfterErrorsAndPlacesEachOnItsFirstLine) {
  TestCompiler compiler;
  compiler.stops_at_first_error = false;
  compiler.include_files["inner"] = "\nEndIf";
  EXPECT_FALSE(compiler.Compile("Real a,\r\n  a\n\rInclude <inner>\r@Error 'e'\nBegin\n"));
  EXPECT_THAT(PlacesOfErrors(compiler),
              ElementsAre("main.vds:1", "inner:2", "main.vds:4", "main.vds:5"));
  EXPECT_EQ(compiler.GetErrorCount(), 4);
}

TEST(Compiler, EveryFaultyCaseOfASwitchIsReportedAtItsEnd) {
  TestCompiler compiler;
  compiler.stops_at_first_error = false;
  EXPECT_FALSE(compiler.Compile(
      "Function void f()\nInteger[] list\nSwitch list\nCase 1\nCase 2\nEndSwitch\nEnd\nEndFunc"));
  EXPECT_THAT(PlacesOfErrors(compiler), ElementsAre("main.vds:6", "main.vds:6", "main.vds:7"));
  EXPECT_EQ(compiler.errors.front().message, "不正な比較演算子です。");
}

TEST(Compiler, AFileThatIncludesItselfIsAnError) {
  TestCompiler compiler;
  compiler.include_files["self"] = "Include <self>";
  EXPECT_FALSE(compiler.Compile("Include <self>"));
  // The limit on nesting ends the recursion, so the message is about syntax nested too deeply, not
  // about files.
  EXPECT_EQ(compiler.errors.front().message, "構文の入れ子が深すぎます。");
}

TEST(Compiler, AnIncludedFileCannotTakeAwayTheLoopsThatRunIt) {
  TestCompiler compiler;
  compiler.stops_at_first_error = false;
  compiler.include_files["exits"] = "@ExitMacro\n@ExitMacro\n@Next";
  // The first @ExitMacro passes; the second and the @Next are refused inside the included file,
  // and both @Next of main.vds still find their loops.
  compiler.Compile("@For as i to 0\n@For\nInclude <exits>\n@Next\n@Next");
  EXPECT_THAT(PlacesOfErrors(compiler), ElementsAre("exits:2", "exits:3"));
}

TEST(Compiler, ASecondUnitKeepsMacrosAndGlobalsButNotConstants) {
  TestCompiler compiler;
  ASSERT_TRUE(compiler.Compile("@Literal \"ONE\" := '1'\nConstant c := 1\nInteger g"));
  // ONE and g come from the first unit, while c can be declared again. Each unit adds an
  // initializer of its own to the image.
  EXPECT_TRUE(compiler.Compile("Constant c := ONE\ng := c"));
  EXPECT_EQ(compiler.image.GetInitializers().size(), 2u);
  EXPECT_OK(compiler.image.ResolveReferences());
  EXPECT_EQ(compiler.image.GetUnresolvedCount(), 0u);
}

// The value as text, by way of @Error; or the message if there is none.
std::string Evaluate(const std::string& expression) {
  return FirstError(
      "Constant five := 5, list := {10, 20}\nInteger g\nData d : Real\nExternDef e\n"
      "If true\nInteger local\n@If 1\n@Local v := " +
      expression + "\n@Error typeof v + ' ' + String(v)");
}

TEST(ConstantExpressions, Values) {
  // `not` is bitwise and binds tighter than +: -2 + 1 = -1. `1 or 2 xor 3` is (1 or 2) xor 3 = 0,
  // and 300 wraps to 300 - 256 = 44. The @IsDefined sums give each name a decimal digit, so 321
  // means 1, 2 and 3 from the first name on.
  const std::pair<std::string, std::string> cases[] = {
      {"10 - 2 - 3 * 2", "Integer 2"},
      {"not 1 + 1", "Integer -1"},
      {"1 or 2 xor 3", "Integer 0"},
      {"five + 1 + five", "Integer 11"},
      {"1 + 0.5 == 1.5", "boolean -1"},
      {"list[1] + {1, 2}[1] + sizeof list", "Integer 24"},
      {"'ab'.GetLength()", "Integer 2"},
      {"static_cast<Uint8>(300)", "uint8 44"},
      {"@('five * 2') + @Compile(' ')", "Integer 10"},
      {"@linenum", "Integer 8"},
      {"@FileName", "String main.vds"},
      {"@IsDefined('@linenum') + @IsDefined('five') * 10 + @IsDefined('Real') * 100",
       "Integer 321"},
      {"@IsDefined('local') + @IsDefined('g') * 10 + @IsDefined('d') * 100 + @IsDefined('e') * "
       "1000",
       "Integer 5654"},
  };
  for (const auto& [expression, value] : cases)
    EXPECT_EQ(Evaluate(expression), value) << expression;
}

TEST(ConstantExpressions, Errors) {
  // Here the expression itself fails, so its message comes before @Error is reached. Indexes start
  // at 0, so [2] is just past the end of two elements.
  const std::pair<std::string, std::string> cases[] = {
      {"1 + )", "定数式の中で使用できないシンボル ')' があります。"},
      {"1 -", "定数式の解析中に行末に到達しました。"},
      {"1 2", "演算子が指定されていません。"},
      {"1 ? 2 : 3", "定数式で使用できない不正な演算子です。"},
      {"five := 6", "定数式で使用できない不正な演算子です。"},
      {"deselect five", "定数式で使用できない単項演算子です。"},
      {"{1, 'a'}[2]", "配列の指標が範囲を超えています。"},
      {"list[1.5]", "整数でも文字列でもないオブジェクトが指標に指定されています。"},
      {"list.GetLength", "メンバ関数の引数が指定されていません。"},
      {"static_cast<Hash>(1)", "定数式で使用できない型へ型変換しようとしています。"},
      {"Hash()", "定数式で使用できない型のオブジェクトを構築しようとしています。"},
      {"@IsDefined(1)", "@IsDefined マクロ関数の引数が文字列型でありません。"},
  };
  for (const auto& [expression, error] : cases)
    EXPECT_EQ(Evaluate(expression), error) << expression;
}

}  // namespace
}  // namespace pimora::test
