// What the compiler says about wrong or doubtful directives, types and declarations.
#include <gtest/gtest.h>

#include "script/compiler/compiler_fixture.h"

namespace pimora::test {
namespace {

// Both strings are owned because many sources are joined at run time from temporaries. The array
// in the Warnings test outlives those temporaries, so views into them would dangle there.
struct Case {
  std::string source;
  std::string message;
};

// The whole message is compared, including position prefixes such as "@For(3): ". EXPECT_EQ does
// not stop the loop, so one failing row does not hide the rows after it, and the source is printed
// to tell which row failed.
void ExpectErrors(std::initializer_list<Case> cases) {
  for (const Case& each : cases) EXPECT_EQ(FirstError(each.source), each.message) << each.source;
}

// The function is left open on purpose. A row that expects another message therefore also checks
// that this message comes before the complaint about the unclosed block. Rows that need a finished
// function put EndFunc in the lines themselves.
std::string InFunction(const std::string& lines) { return "Function void f()\n" + lines; }
// Leaves class C open, as InFunction does with f. An open class is reported with the general
// control block message, not with one that names Class.
std::string InClass(const std::string& lines) { return "Class C\n" + lines; }
// Closes C before the given lines, so they stand at the outer level again. AfterClass("", "Class D
// : C") yields class C with an empty body, EndClass, and then the line for D.
std::string AfterClass(const std::string& members, const std::string& lines) {
  return InClass(members + "\nEndClass\n" + lines);
}

// The count is a by-value copy that is used up by the loop; zero or a negative count gives an
// empty string.
std::string Repeated(std::string_view text, int count) {
  std::string result;
  while (count-- > 0) result += text;
  return result;
}

// The innermost open block is the one reported: in the row with "If true" both f and the If are
// open, and the message names the If. An EndFunc inside an open @Macro does not count as an end of
// the macro, so the macro is still reported as unclosed.
TEST(WrongDeclarations, Lines) {
  ExpectErrors({
      {"", ""},
      {"Begin\nEnd X", "ステートメントの末尾に謎の構文 'X' を発見しました。"},
      {"Structure S\n1", "Structure ブロック内で不正な文です。"},
      {InClass("f()"), "Class ブロック内で不正な文です。"},
      {InFunction("If true"), "If ブロックが閉じられていません。"},
      {InFunction(""), "Function ブロックが閉じられていません。"},
      {"Data D", "Data ブロックが閉じられていません。"},
      {InClass(""), "制御ブロックが閉じられていません。"},
      {InFunction("@Macro M\nEndFunc"), "制御ブロックが閉じられていません。"},
      {"@For as i to 1", "制御ブロックが閉じられていません。"},
      {"@If 0", "制御ブロックが閉じられていません。"},
      {"@If 1", ""},
  });
}

TEST(WrongDeclarations, Directives) {
  ExpectErrors({
      {"@Error 'stop ' + 'here'", "stop here"},
      {"@Error 1", "エラーメッセージに文字列が指定されていません。"},
      {"@Warning", "定数式の解析中に行末に到達しました。"},
      {"@Compile 1", "@Compile 文に文字列が指定されていません。"},
      {"@If {}", "条件式の型が不正です。"},
      {"@If 1\n@Else\n@ElseIf 1", "@ElseIf に対応する @If がありません。"},
      {"@If 1\n@Else\n@Else", "@Else に対応する @If がありません。"},
      {"@EndIf", "@EndIf に対応する @If がありません。"},
      {"@Local a", "@Local 文はマクロブロック内で有効です"},
      {"@If 1\n@Local a, a", "マクロ変数 'a' はすでに定義されています。"},
      {"@For 1 2", "@For 構文が不正です。"},
      {"@Next", "@Next に対応する @For 文がありません。"},
      {"@For as i to 1\n\n\n@EndIf\n@Next", "@For(3): @EndIf に対応する @If がありません。"},
      {"@If 0\n@<1>", "テキストマクロ演算子のパラメータが文字列型でありません。"},
      {"@<'a'", "テキストマクロ演算子が '>' 括弧で閉じられていません。"},
      {"@Literal \"A\" := 1\nA", "リテラルの評価値が文字列型でありません。"},
      {"@Literal \"A\" 1", "文字列式が := 演算子で結び付けられていません。"},
  });
}

// Errors inside a macro are prefixed with its name and the line within its body, counted from 1.
// In the row with "Integer a" the body begins with an empty line, so the prefix is "M(2)".
TEST(WrongDeclarations, Macros) {
  // M takes one argument and has an empty body. That is why M(1, 2) has too many arguments, while
  // the correct call M(1) still fails in @Let for want of a return value.
  const std::string defined = "@Macro M(a)\n@EndMacro\n";
  ExpectErrors({
      {defined + "@Macro M", "マクロ 'M' はすでに定義されています。"},
      {defined + "@UndefMacro M\n" + defined, ""},
      {defined + "@Let M(1, 2)", "マクロ関数の引数の数が多すぎます。"},
      {defined + "@Let M(1", "マクロ引数が丸括弧で閉じられていません。"},
      {defined + "@Let M", "マクロ引数が指定されていません。"},
      {defined + "@Let M(1)", "マクロ関数に返り値がありません。"},
      {"@Macro M()\n\nInteger a\n@EndMacro\n@Let M()",
       "M(2): マクロ関数内では擬似命令以外は使用できません。"},
      {"@Macro M(a b)", "マクロ関数の引数が丸括弧で閉じられていません。"},
      {"@Macro M x", "@Macro 文の書式が不正です。"},
      {"@Macro M: a)\n@EndMacro", "マクロの書式構文が不正です。"},
      {"@EndMacro", "@EndMacro に対応する @Macro 文がありません。"},
      {"@ExitMacro", "@ExitMacro 文に対応するマクロブロックがありません。"},
      {"@Macro M()\n@UndefMacro M\n@ExitMacro 1\n@EndMacro\n@Let M()", ""},
      {"@Macro M()\n@Let M()\n@EndMacro\n@Let M()",
       Repeated("M(1): ", 128) + "マクロ展開の入れ子が深すぎます。"},
  });
}

// A TypeDef inside class C belongs to C, so the bare name T is an invalid type after EndClass.
TEST(WrongDeclarations, Types) {
  ExpectErrors({
      {"Variable Missing a", "不正な型指定です"},
      {"Variable void& a", "void 型の参照型は不正な型記述です。"},
      {"Variable Integer<Real> a", "型コンテナの記述が不正です。"},
      {"Variable Array<Real a", "型コンテナの閉じ括弧 > が見つかりません。"},
      {"Variable Real[1.5] a", "配列要素数 [] に Integer 型以外の値が指定されています。"},
      {"Option real reserved word\nVariable int8 a", "不正な型指定です"},
      {"TypeDef T := Real\nTypeDef T := Real", "'T' は既に定義されています。"},
      {"TypeDef T Real", "TypeDef で := 記号が見つかりません。"},
      {AfterClass("TypeDef T := Real", "Variable T a"), "不正な型指定です"},
      {AfterClass("TypeDef T := Real", "Class D : Public C\nT a\nEndClass\nD::T b"), ""},
  });
}

// The backslash in the second Include row reaches the script as a plain character of the file
// name. It does not escape the closing quote, and the message shows the name with the backslash in
// it.
TEST(WrongDeclarations, Modules) {
  ExpectErrors({
      {"Include a", "インクルードするファイル名が指定されていません。"},
      {"Include \"no\\\"", "'no\\' ファイルを開けませんでした。"},
      {"Option strict type now", "不正な Option 引数です。"},
      {"Option strict", "不正な Option 引数です。"},
      {"DeclareType A As Real", "型宣言の書式が不正です。"},
      {"DeclareType A B", "型名が , 記号で区切られていません。"},
      {"DeclareDef a : Real, a : Real\nExternDef a : String", "a が二重に定義されています。"},
      {"DeclareDef Data a<Real>", "Data 型の利用には Global 型の宣言が必要です"},
      {"DeclareDef a : Real\nInteger a", "大域変数 'a' の型が宣言と異なっています。"},
  });
}

// Reserved words match whatever their case: variable, INT32 and @if are refused like Variable,
// Int32 and @If. The same slip gets a different message by scope, so "Real a, a" is tried as a
// global, as a local and as a member. A bare "Real a" is treated as a Variable statement, which is
// why the Data and Enumerator rows name that statement.
TEST(WrongDeclarations, VariablesAndConstants) {
  ExpectErrors({
      {"Real 1a", "数値シンボルがユーザー定義名として使用されています。"},
      {"Real a?", "ユーザー定義名に使用できない文字が使用されています。"},
      {"Real variable", "予約語がユーザー定義名に指定されています。"},
      {"Real global", "予約語がユーザー定義名に指定されています。"},
      {"Real INT32", "予約語がユーザー定義名に指定されています。"},
      {"Real @if", "予約マクロ名がユーザー定義名に指定されています。"},
      {"Variable Real mod", "演算子がユーザー定義名に使用されています。"},
      {"Real String, @a, 変数,", ""},
      {"void a", "void 変数を定義しようとしています。"},
      {"Real a, a", "大域変数 'a' は既に定義されています。"},
      {"Real a b", "変数が , 記号で区切られていません。"},
      {"Real a\nReal b := a", "定数式の中で使用できないシンボル 'a' があります。"},
      {"Real a := 1", "参照型変数に不正な初期値が指定されています。"},
      {InFunction("Real a := 1"), "初期値が変数の型と一致しません。"},
      {InFunction("Real a\nVariable static Real b := a"), "変数が , 記号で区切られていません。"},
      {InFunction("Real a, a"), "局所変数 'a' は既に定義されています。"},
      {InFunction("Real a := f()"), "void データを初期値をして指定しています。"},
      {InFunction("Real a(1)"), "クラス情報の無いオブジェクトの構築関数を呼び出そうとしています。"},
      {InFunction("Goto l\nReal a"),
       "局所名前空間の中で Goto 文の後に局所変数が定義されています。"},
      {"Switch 1\nReal a", "Switch ブロック内で変数を生成しようとしています"},
      {"Data D\nReal a", "Variable 文が不正な制御ブロックの中で指定されました。"},
      {"Enumerator E\nReal a", "Variable 文が不正な制御ブロックの中で指定されました。"},
      {InClass("Real a, a"), "a は既に定義されているメンバ変数です。"},
      {"Constant a 1", "定数値を := で結び付けてください。"},
      {"Constant := 1", "Data ブロックの外の Constant 文では、定数名を省略できません。"},
      {"Constant a := 1, a := 2", "大域定数 'a' は既に定義されています。"},
      {"Data D : Real\nData D", "定数テーブル名 'D' は既に定義されています。"},
      {"Data D 1", "Data 文に不正なトークン '1' が記述されています。"},
      {InFunction("Data D"), "Data 構文が他の制御ブロックの中に記述されています。"},
      {"EndData", "EndData 文が Data 文と対応していません。"},
  });
}

// A declared name is not enough for a base class. In the DeclareType row A and B would otherwise
// each derive from the other, and the expected message is that A is not defined.
TEST(WrongDeclarations, EnumeratorsAndClasses) {
  ExpectErrors({
      {"Enumerator E<C>", "列挙子型の指定が不正です"},
      {"Enumerator E<Integer>", "列挙子型に指定することのできない型が指定されています"},
      {"Enumerator E\na", "整数でない列挙子の値が省略されています"},
      {"Enumerator E\na := {}", "列挙子に使用できない型が記述されています"},
      {"Enumerator E\na, a := 1", "列挙子 'E::a' は既に定義されています。"},
      {"Class Native Real\nEndClass\nEnumerator E<Real>\na := 1", "列挙子の型が一致しません"},
      {"Enumerator E\nEndEnum\nEnumerator E",
       "既に定義されている列挙型を再定義しようとしています。"},
      {AfterClass("Real a", "Structure C"), "既に定義されているクラスを再定義しようとしています。"},
      {AfterClass("", "Structure S : C"), "C は構造体ではありません。"},
      {AfterClass("", "Class D : C"), "C は親クラスの不正なアクセススコープ指定です。"},
      {"Class D : Public C", "C は定義されていないクラスです。"},
      {"DeclareType A As Class\nClass B : Public A\nEndClass\nClass A : Public B",
       "A は定義されていないクラスです。"},
      {InClass("EndStruct"), "EndStruct 文が Structure 文と対応していません。"},
      {"Private", "Private 文が Class 外で記述されています。"},
      {AfterClass("Prototype void f() abstract", "C& fine\nC wrong"),
       "抽象クラスを生成しようとしています。"},
  });
}

// Outside a class a second f with other arguments is refused, whereas the row inside class C
// clashes because name and arguments are both the same. A function written without a return type
// is not taken as void: "Function f()" must still end in a Return.
TEST(WrongDeclarations, Functions) {
  ExpectErrors({
      {"Prototype void f", "関数プロトタイプ構文に引数が見つかりません。"},
      {"Prototype void f(Real, void)", "関数の引数に void が指定されています。"},
      {"Prototype void f(Real a b)", "関数の引数が , 記号で区切られていません。"},
      {"Prototype void f(Real a := 1)", "引数初期値の型が適合しません。"},
      {"Prototype void f() virtual", "不正な関数修飾子です。"},
      {"Prototype void f() static const",
       "関数修飾子として const と static は同時に指定することは出来ません。"},
      {"Prototype void f(...) native\nPrototype void g(...)", "可変長引数が定義されています。"},
      {"Prototype void f()\nPrototype void f(Real)", "既に同名の関数が定義されています。"},
      {"Prototype void C::f()",
       "メンバ関数を宣言する場合は Class 構文ブロック内でなければなりません。"},
      {InClass("Prototype C()"), "構築関数に返り値が定義されています。"},
      {InClass("Prototype void ~C(Real)"), "消滅関数に引数が定義されています。"},
      {InClass("Prototype void f() native"), "メンバ関数の Native 指定は無効です。"},
      {InClass("Prototype void f()\nPrototype Real f()"),
       "既に同名・同一引数の関数が定義されています。"},
      {InClass("Prototype Real operator ? ()"),
       "operator として使用できない演算子が指定されています。"},
      {InClass("Prototype Real operator new ()"), "不正なオペレーターです。"},
      {InClass("Function void C::f()"), "インライン関数名に名前空間が含まれています"},
      {InFunction("Function void g()"), "関数が関数内に記述されています"},
      {"Function void C::f()", "C は定義されていないクラス名です。"},
      {AfterClass("Prototype void f() abstract", "Function void C::f()"),
       "abstract 関数の実体を定義しようとしています。"},
      {AfterClass("Prototype void f() static", "Function void C::f()"),
       "関数修飾子が一致しません。"},
      {AfterClass("Prototype void f()", "Function Real C::f()"), "返り値の型が一致しません。"},
      {"Class Native N\nEndClass\nFunction void N::f()",
       "Native クラスのメンバ関数を実装しようとしています。"},
      {"Prototype Real f()\n" + InFunction(""), "関数のプロトタイプが宣言と異なります。"},
      {InFunction("EndFunc\n" + InFunction("")), "関数 'f' は既に定義されています。"},
      {InFunction("Goto l\nEndFunc"), "ラベル 'l' は定義されていないラベルです。"},
      {"Function f()\nEndFunc", "関数の終端に Return 文が見つかりません。"},
      {"Option loose type\nFunction Real f()\nEndFunc", "関数の終端に Return 文が見つかりません。"},
  });
}

// These rows need FirstWarning, so they cannot go through ExpectErrors. Some sit close to errors
// tested above: defining an undeclared member of a known class is a warning, but defining one of
// an unknown class is an error.
TEST(WrongDeclarations, Warnings) {
  const Case cases[] = {
      {"@Warning 'careful'", "careful"},
      {"Real a = 1.0", "変数の初期値の指定に = が用いられています。:= を使ってください（推奨）。"},
      {"Option no warning move by equal\nReal a = 1.0", ""},
      {"Int8 a := 300", "初期値が変数の型に適合しません。"},
      {"Variable static Real a", "グローバルな変数に static 修飾されています"},
      {"Reference<String>& a", "Reference 型の参照 & を指定しています。"},
      {"Data D<Real>\n:= 1", "Data テーブル要素の型が一致しません"},
      {"Prototype f()", "関数の返り値型が省略されています"},
      {AfterClass("", "Prototype void f(C c)"),
       "クラスオブジェクトは参照型で渡すことが推奨されます。"},
      {AfterClass("", "Function void C::f()"), "定義されていないメンバ関数です。"},
  };
  for (const Case& each : cases) EXPECT_EQ(FirstWarning(each.source), each.message) << each.source;
}

// Short or simple sources that would recurse or grow without a sensible end must stop with a
// message. The two that use the constant s feed the text of s back to itself. The long runs of
// brackets test the parsers for expressions and types.
TEST(WrongDeclarations, EndlessSourcesAreRefused) {
  const std::string too_deep = "構文の入れ子が深すぎます。";
  // Every class names the one before it twice as a base, so the number of C0 parts doubles per
  // level: 2 in C1, 4 in C2 and 2 to the power 39 in C39, all from 80 lines of source. Laying this
  // out in full would exhaust memory.
  std::string doubling = "Class C0\nEndClass\n";
  for (int level = 1; level < 40; ++level) {
    const std::string base = "Public C" + std::to_string(level - 1);
    doubling += "Class C" + std::to_string(level) + " : " + base + ", " + base + "\nEndClass\n";
  }
  // The bare @For has no end condition and an empty body. It never nests deeper, so the depth
  // limit cannot catch it and a separate limit on repeats has to.
  ExpectErrors({
      {"Constant s := '@Compile s'\n@Compile s", too_deep},
      {"Constant s := '@(s)'\n@Let @(s)", too_deep},
      {"@Let " + Repeated("(", 100000), too_deep},
      {"Variable " + Repeated("Array<", 100000), too_deep},
      {"Variable Real" + Repeated("[]", 100000), too_deep},
      {"Variable Real" + Repeated("&", 100000), too_deep},
      {doubling, too_deep},
      {"@For\n@Next", "マクロの繰り返しが多すぎます。"},
  });
}

}  // namespace
}  // namespace pimora::test
