// What the compiler says about wrong or doubtful expressions and control statements.
#include <gtest/gtest.h>

#include <string>

#include "script/compiler/compiler_fixture.h"

namespace pimora::test {
namespace {

// Every case is the rest of this function.
constexpr std::string_view kPrelude = R"(
Class Base
  Integer secret
  Prototype void Hidden()
Protected
  Integer guarded
Public
  Prototype void Change()
  Prototype void Pick(Integer n, Real x)
  Prototype void Pick(Real x, Integer n)
  Prototype void Shared() static
EndClass
Class Closed : Private Base
EndClass
Class Shape
Public
  Prototype void Draw() abstract
EndClass
Structure Pair
  Integer first, second
EndStruct
Structure Counted
  Integer copies
  Function void operator := (const Counted& other)
    copies := other.copies + 1
  EndFunc
EndStruct
Enumerator Color
  red := 1
EndEnum
Class Native Host
Public
  Prototype operator Integer()
EndClass
Constant Table := {1, 2}
Prototype void Nothing()
Prototype void Take(Integer n)
Prototype void TakeBase(Base& base)
Prototype void Paint(Color color)
Prototype void TakeBases(Base[] bases)
Prototype void TakePairs(Pair[] pairs)
Prototype void TakeCounted(Counted[] counted)

Function void Test(Base& base, const Base& fixed, Closed& closed, Reference anything, Host& host)
  Integer n
  Int8 small
  Integer[10] ten
  Real[] reals
  Hash<Integer> counts
  Pair pair
  Color color
  Base[] bases
  Pair[] pairs
  Counted[] counted
)";

// One row of a table: the code is placed at the end of the function that kPrelude opens, and the
// message is compared as a whole, so a change of wording in the compiler has to be made here too.
// Both views point at string literals, which outlive every test.
struct Case {
  std::string_view code;
  std::string_view message;
};

// Only the first error of a row counts, so nothing before the intended mistake may be refused. The
// rows lean on the exact declarations in kPrelude: ten has indices 0 to 9, which makes ten[10] the
// first one outside, and Pair has two members, so pair[2] is outside as well. In base.Pick(1, 1)
// each overload has to convert one Integer to Real, so neither fits better. Changing a declaration
// there can change which message a row gets.
constexpr Case kWrongExpressions[] = {
    {"n *", "式の解析中に行末に到達しました。"},
    {"n:=-1", "「:=-」は有効な演算子ではありません。"},
    {"n := (1", "'(' に対応する ')' が見つかりません。"},
    {"ten[1", "'[' に対応する ']' が見つかりません。"},
    {"ten := {1", "'{' に対応する '}' が見つかりません。"},
    {"n := \"open", "文字列がクォーテーションで閉じられていません。"},
    {"Option c style number\nn := 08", "整数リテラルに不正な文字が含まれています。"},
    {"n ? 1", "'?' に対応する ':' が見つかりません"},
    {"n not 1", "不正な演算子です。"},
    {"missing", "定義されていない変数名 'missing' が指定されています。"},
    {"global.n", "定義されていない変数名 'n' が指定されています。"},
    {"this.n", "この関数には this オブジェクトは存在しません。"},
    {"n := Table[1.5]", "指標に整数でも文字列でもないオブジェクトが指定されています。"},
    {"n := @(1)", "@compile マクロ関数の引数が文字列型でありません。"},
    {"static_cast<Real>7", "static_cast に '(' 記号が見つかりません。"},

    // Each of these would take a variable off the stack in place of the missing value.
    {"n ? 1 : Nothing()", "不正な void データ処理です。"},
    {"n := Nothing()", "右辺式に void が指定されています。"},
    {"n := Integer(Nothing())", "右辺式に void が指定されています。"},
    {"n + Nothing()", "void への不正な二項演算子です。"},
    {"n === Nothing()", "不正な比較演算子です。"},
    {"Nothing().member", "不正な要素参照です。"},
    {"dynamic_cast<Base>(Nothing())", "void 型から型変換できません"},
    {"Take(Nothing())", "関数の引数として void データを渡しています。"},
    {"Option loose type\nIf Nothing() Then 1", "Boolean に変換できません。"},

    {"1 := 2", "不正な左辺式です。"},
    {"fixed := base", "不変オブジェクトへ変更を加えようとしています。"},
    {"base := base", "不正な代入演算子です。"},
    {"n ::= 1", "::= の左辺式が参照型変数ではありません。"},
    {"deselect n", "参照型でないオブジェクトは Deselect できません。"},
    {"color += 1", "列挙型への不正な代入演算子です。"},
    {"base + 1", "適合する演算子オーバーロードが見つかりませんでした。"},
    {"base < base", "不正な比較演算子です。"},
    {"-base", "不正な単項演算子です。"},
    {"ten + 1", "配列への不正な演算子です。"},
    {"ten -= 1", "配列への不正な演算です。"},
    {"ten := reals", "配列への代入で型が一致しません。Real[] を Integer[10] に代入しています。"},
    {"reals := {}", "配列への代入で型が一致しません。Array を Real[] に代入しています。"},
    {"Option loose type\nreals := anything",
     "配列への代入で型が一致しません。Reference を Real[] に代入しています。"},
    {"counts := reals",
     "ハッシュ配列への代入で型が一致しません。Real[] を Hash<Integer> に代入しています。"},
    {"counts += 1", "ハッシュ配列への不正な演算です。"},
    {"ten[10]", "配列の指標が範囲外です。"},
    {"ten[\"key\"]", "Array への指標が Integer ではありません。"},
    {"counts[1.5]", "Hash への指標が Integer/String いずれでもありません。"},
    {"pair[2]", "構造体への指標が範囲外です。"},
    {"base[0]", "不正な要素参照です。"},

    {"base.secret", "private なメンバ変数へアクセスできません。"},
    {"base.guarded", "protected なメンバ変数へアクセスできません。"},
    {"base.missing", "Base のメンバに missing 変数が見つかりません。"},
    {"base.parent", "Base の親クラスはありません。"},
    {"base.Hidden()", "private なメンバ関数は呼び出すことが出来ません。"},
    {"fixed.Change()", "適合する Base::Change 関数が見つかりません。"},
    {"base.Pick(1, 1)", "複数の適合する Pick 関数があります。"},
    {"Base::Change()", "適合する Base::Change 関数が見つかりません。"},
    {"Nowhere::Shared()", "Nowhere クラスが見つかりません。"},
    {"Missing()", "Missing 関数は定義されていない関数です。"},
    {"Option loose type\nstack.Missing()", "関数の呼び出しが不正な記憶クラスを伴っています。"},
    {"Take(1, 2)", "Take 関数の引数が適合しません。"},
    {"Take(,)", "デフォルト値の無い引数を省略しています。"},
    {"Take(1", "関数の引数が、, 記号で区切られていません。"},
    {"Take(anything)", "純粋 Reference 型から Integer へ変換しています。"},
    {"Take(host)", "ネイティブ型の型変換は dynamic_cast でなければなりません。"},
    {"TakeBase(closed)", "private な親クラスへの型キャストです。"},
    // The machine would copy the elements without their class's constructor or "operator :=".
    {"TakeBases(bases)", "Base[]& から Base[] へ型変換できません。"},
    {"TakeCounted(counted)", "Counted[]& から Counted[] へ型変換できません。"},
    {"static_cast<Base&>(fixed)", "const Base&& から Base& へ型変換できません。"},
    {"static_cast<Pair>(pair)", "Pair クラスには Pair& に一致する構築関数が見つかりませんでした。"},
    {"new Shape", "Shape 抽象クラスを生成しようとしています。"},
    {"new Host(1)", "Host 型の適合する構築関数がみつかりません。"},
    {"Base other(1)", "Base クラスに適合する構築関数が見つかりませんでした。"},
};

// Each row must give exactly one error in the whole source, so its closing lines matter. "For i To
// 3" has no Next because its refused header opens no block, while "For i := Nothing()" does open
// one and needs its Next. The rows with inner show that a block's variables are gone before the
// condition of ElseIf or Until is read. In the row with three Cases only the second 1 is a
// duplicate, since the String "1" differs from the Integer 1.
constexpr Case kWrongStatements[] = {
    {"If Then 1", "If 文の書式が不正です。"},
    {"If 1.5\nEndIf", "Boolean に変換できません。"},
    {"If missing Then 1", "定義されていない変数名 'missing' が指定されています。"},
    {"If n Then Return", "定義されていない変数名 'Return' が指定されています。"},
    {"If n\nElse\nElseIf n\nEndIf", "ElseIf 文が If 文と対応していません。"},
    {"If n\nInteger inner\nElseIf inner\nEndIf",
     "定義されていない変数名 'inner' が指定されています。"},
    {"End", "End 文が Begin 文と対応していません。"},
    {"Begin 5", "Begin 名前空間名が文字列ではありません。"},
    {"Class Inner\nWhile n\nEndClass", "Class ブロックの中で While 文が記述されています。"},

    {"Switch Nothing()\nCase 1\nEndSwitch", "Switch の評価値が void です"},
    {"Switch n\nCase 1\nCase \"1\"\nCase 1\nEndSwitch", "Case に同じ値が重複して記述されています"},
    {"Switch n\nDefault\nDefault\nEndSwitch", "Default が重複して記述されています"},
    {"Switch ten\nCase 1\nEndSwitch", "不正な比較演算子です。"},

    {"For i To 3", "For 文の参照変数と配列は | 記号、初期値とは := で区切ってください。"},
    {"For i := 1 To 3 to 4", "To キーワードが複数指定されています。"},
    {"For i := 1 From 2",
     "配列を参照しない For 文では From キーワードを指定することは出来ません。"},
    {"For i := 1 To 3 While n", "To, Unti, While 構文は同時に指定することは出来ません。"},
    {"For i := 1 Step 1 By n", "Step, By 構文は同時に指定することは出来ません。"},
    {"For i := Nothing()\nNext", "反復変数の初期値に void が指定されています。"},
    {"For x | ten", "For 文に配列の指標変数名が指定されていません。"},
    {"For x | ten[i + 1]", "指標が ']' 記号で閉じられていません。"},
    // Without the refusal the loop would have neither a counter nor an end.
    {"For step := 1 To 3", "予約語がユーザー定義名に指定されています。"},
    {"For TO | ten[i]", "予約語がユーザー定義名に指定されています。"},
    {"Repeat\nInteger inner\nUntil inner", "定義されていない変数名 'inner' が指定されています。"},
    {"While n\nNext\nEndWhile", "Next 文に対応する For 文がありません。"},
    {"For i := 1 To 3\nEndWhile\nNext", "EndWhile 文に対応する While 文がありません。"},
    {"Break", "Break 文に対応する反復文が見つかりません。"},
    {"For\nBreak Unless n\nNext", "Break 文に不正な構文が指定されています。"},
    {"For\nSwitch n\nContinue\nEndSwitch\nNext",
     "Switch ブロック内で Continue 文が記述されています。"},

    {"Return 5", "void 型へは型変換できません"},
    {"Label a\nLabel Public a", "ラベル 'a' は既に定義されています。"},
    {"If n\nLabel a\nEndIf", "Label 文が制御ブロックの中に記述されています。"},
    {"Try\nCatch\nCatch()\nEndTry", "Catch 文に引数リストが指定されていません。"},
    {"Try\nEndTry\nCatch()\nEndTry", "EndTry 文に対応する Catch 文がありません。"},
    {"Throw 1", "Throw 文に引数が指定されていません"},
};

// An empty message stands for no warning.
constexpr Case kDoubtfulCode[] = {
    {"n = 1", "代入演算子に = が使用されています。:= を用いてください。（推奨）"},
    {"small := n", "Integer& を int8& に代入しています。"},
    {"small := 100", ""},
    {"1 === 2", "ポインタ比較演算子で不正な比較です。"},
    {"n === 2", ""},
    {"If 5 Then 1", "暗黙の変換：Integer を Boolean に変換します。"},
    {"If \"text\" Then 1", "暗黙の変換：String を Boolean に変換します。"},
    {"If anything Then 1", "動的な変換：Reference を Boolean に変換します。"},
    {"If n land anything Then 1", ""},
    {"anything.Call()", "抽象 Reference のメンバ関数を呼び出そうとしています"},
    {"Option loose type\nIf anything.member Then 1", ""},
    {"color := 2", "Color 列挙型へ適合しない値の代入です"},
    {"color := Color::red", ""},
    {"color := n", "Color 列挙型へ定数値でないオブジェクトの代入です"},
    {"Paint(2)", "Color 列挙型へ適合しない値の変換です"},
    {"Paint(n)", "Color 列挙型へ定数値でないオブジェクトの変換です"},
    {"Paint(color)", ""},
    {"TakePairs(pairs)", ""},
    {"ten += 1.5", "Real から Integer への型変換はルーズな型変換です。"},
};

// The line break before EndFunc ends the last line of the code, which would otherwise run into the
// keyword. The prelude ends with a line break of its own, so a row can start with an Option line
// or a declaration.
std::string InFunction(std::string_view code) {
  return std::string(kPrelude).append(code).append("\nEndFunc\n");
}

TEST(WrongCode, ExpressionsAreRefused) {
  for (const auto& [code, message] : kWrongExpressions) {
    // Several rows expect the same message, such as the three about void on the right-hand side,
    // so the code is printed to tell them apart.
    EXPECT_EQ(FirstError(InFunction(code)), message) << code;
  }
}

// A block that were left open, or closed too early, would make EndFunc a second error.
TEST(WrongCode, AStatementGivesOneErrorAndItsBlockStillCloses) {
  for (const auto& [code, message] : kWrongStatements) {
    TestCompiler compiler;
    // The compiler has to go on after the refused statement. If it stopped there, the count would
    // be one whatever became of the block, and an EndFunc that no longer matched would go
    // unnoticed.
    compiler.stops_at_first_error = false;
    compiler.Compile(InFunction(code));
    // This has to be an ASSERT: with no error at all, reading errors[0] below would go past the
    // end of an empty vector.
    ASSERT_EQ(compiler.errors.size(), 1U) << code;
    EXPECT_EQ(compiler.errors[0].message, message) << code;
  }
}

TEST(WrongCode, DoubtfulCodeCompilesWithAWarning) {
  // Many doubtful rows have a neighbour that must stay silent, which fixes where the warning
  // begins. Assigning n to small warns, but the constant 100 fits an Int8 and does not; color := 2
  // warns because the only enumerator is 1, while Color::red passes.
  for (const auto& [code, message] : kDoubtfulCode) {
    // The row must also compile, or a warning given on the way to an error would pass as well.
    EXPECT_EQ(FirstError(InFunction(code)), "") << code;
    EXPECT_EQ(FirstWarning(InFunction(code)), message) << code;
  }
}

TEST(WrongCode, BreakCannotLeaveAFunction) {
  // The function stands inside the loop here, so the source is passed without InFunction. The
  // search for a loop to break must end at the function's edge; if it went on to the For outside,
  // the Break would be accepted.
  EXPECT_EQ(FirstError("For\nFunction void f()\nBreak\nEndFunc\nNext"),
            "Break 文に対応する反復文が見つかりません。");
}

TEST(WrongCode, EndlessNestingIsAnErrorAndNoCrash) {
  // Each opening nests through a different construct: parentheses, array literals, a unary
  // operator, assignments, indices, call arguments and construction. A depth limit that covered
  // only some of them would fail on the others.
  for (const std::string_view opening : {"(", "{", "not ", "n := ", "ten[", "Take(", "Base("}) {
    std::string code = "n := ";
    // No bracket is closed again, so the depth error must come before the one for a missing
    // bracket. At 50,000 levels, a parser that calls itself for each level without a limit could
    // exhaust the stack and take the test process down.
    for (int level = 0; level < 50'000; ++level) code += opening;
    EXPECT_EQ(FirstError(InFunction(code + "1")), "構文の入れ子が深すぎます。") << opening;
  }
}

}  // namespace
}  // namespace pimora::test
