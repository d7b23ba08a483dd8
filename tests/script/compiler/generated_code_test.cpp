// The byte code of expressions and control statements, and that it computes the right values.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "script/compiler/compiler_fixture.h"
#include "support/engine_sandbox.h"
#include "support/project_paths.h"

namespace pimora::test {
namespace {

// Compiles small statements and compares the byte code of the function around them with a written
// listing. ExpectCode wraps the statement in a function with fixed parameters, Assemble turns the
// listing into numbers, and operands left open take the emitted byte before the comparison. A
// name's position in this table is its opcode byte, so Load is 2 and the order must follow the
// opcodes. The last test instead runs a generated script in the engine and checks what it prints.
constexpr std::string_view kMnemonics[kOpcodeCount] = {
    "New",       "Free",       "Load",
    "Store",     "Enter",      "Leave",
    "Jump",      "CJump",      "Call",
    "Return",    "Element",    "ElementIndirect",
    "Operate",   "UniOperate", "Compare",
    "ExOperate", "ExOperate2", "ExCall",
    "ExReturn",  "CallMember", "CallNativeMember",
    "Swap"};

constexpr int kAnyByte = -1;

// An opcode's name or a number is a byte, [n] a word, [?] any word and $ any name operand.
std::vector<int> Assemble(const std::string& listing) {
  std::vector<int> bytes;
  std::istringstream items(listing);
  for (std::string item; items >> item;) {
    const auto* mnemonic = std::ranges::find(kMnemonics, item);
    if (mnemonic != std::end(kMnemonics)) {
      bytes.push_back(static_cast<int>(mnemonic - kMnemonics));
    } else if (item == "$" || item == "[?]") {
      // [?] has to be caught before the general bracket case, where std::stoi would throw on the
      // question mark.
      bytes.insert(bytes.end(), item == "$" ? 8 : 4, kAnyByte);
    } else if (item[0] == '[') {
      const int word = std::stoi(item.substr(1));
      // The low byte comes first: [300] becomes 44 1 0 0 and [-39] becomes 217 255 255 255.
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back((word >> shift) & 0xFF);
    } else {
      bytes.push_back(std::stoi(item));
    }
  }
  return bytes;
}

void ExpectCode(const std::string& statements, const std::string& listing) {
  TestCompiler compiler;
  ASSERT_TRUE(compiler.Compile(R"(
Class C
Public
  Integer v
  Prototype void C(Integer n)
  Prototype void g(Integer n)
EndClass
Prototype Integer f(Integer n)
Function void Test(Integer x, Integer y, C& o)
)" + statements + "\nEndFunc\n"))
      << statements << ": " << compiler.errors[0].message;

  const RTMImageFunction& function = *compiler.image.FindFunction(u"Test");
  const auto code = compiler.image.GetCode().subspan(function.start_address, function.code_size);
  // After Enter's count of three, each parameter has a type byte and a name. They take slots 0 to
  // 2, so the listings load x, y and o as [0], [1] and [2], and a first local as [3].
  std::vector<int> expected = Assemble("Enter $ [3] 4 $ 4 $ 1 $ " + listing + " ExReturn 0");
  for (size_t index = 0; index < std::min(code.size(), expected.size()); ++index) {
    if (expected[index] == kAnyByte) expected[index] = code[index];
  }
  std::string emitted;
  for (const uint8_t byte : code) emitted += std::to_string(byte) + ' ';
  EXPECT_EQ(std::vector<int>(code.begin(), code.end()), expected) << statements << '\n' << emitted;
}

TEST(GeneratedCode, Expressions) {
  ExpectCode("x := 5", "Load 1 4 [0] Load 0 4 [5] Store 255 Free");
  ExpectCode("x += -2147483648", "Load 1 4 [0] Load 0 7 [-2147483648] [-1] Store 0 Free");
  ExpectCode("o.v := true", "Load 1 4 [2] Element 4 [0] Load 0 10 255 Store 255 Free");
  ExpectCode("f(f(y))", "Load 1 4 [1] ExCall [1] 0 4 [?] ExCall [1] 0 4 [?] Free");
  ExpectCode("o.g(x)", "Load 1 4 [2] Load 1 4 [0] CallMember [2] [0] [1]");
  ExpectCode("new C(x)", "Load 0 9 [0] Load 1 4 [-1] Load 1 4 [0] ExCall [2] 0 4 [?] Free");
  // The jump passes over 9 bytes, the Load (7) and the ExOperate2 (2), so y is not read when x
  // alone decides.
  ExpectCode("x lor y", "Load 1 4 [0] ExOperate2 1 CJump 3 [9] Load 1 4 [1] ExOperate2 1 Free");
  ExpectCode("Option loose type\nunknown(x)", "Load 1 4 [0] Call 5 [1] $ Free");
  ExpectCode("x < y", "Load 1 4 [0] Load 1 4 [1] Compare 2 Free");
  ExpectCode("Integer[] a\na[x]",
             "New 1 2 $ Load 0 4 [0] ExOperate 0 [1] [-2147483648] "
             "Load 1 4 [3] Load 1 4 [0] ElementIndirect Free");
  ExpectCode("Reference r\nr.v", "New 1 1 $ Load 1 4 [3] Element 6 $ Free");
}

TEST(GeneratedCode, Statements) {
  // Jump distances count from the end of the jump. The 13 covers Load (7), Free (1) and Jump (5);
  // the 8 covers the Load and Free of the Else branch.
  ExpectCode("If x Then y Else o",
             "Load 1 4 [0] CJump 0 [13] Load 1 4 [1] Free Jump [8] Load 1 4 [2] Free");
  // The bodies come before the tests. Jump [10] passes over both bodies, which here are one jump
  // to the end each. A matching Case frees the switched value and goes back 38 bytes to the first
  // body; without a match, the last jump goes back 39 bytes to Default.
  ExpectCode("Switch x\nCase 7\nBreak\nDefault\nEndSwitch",
             "Load 1 4 [0] Jump [10] Jump [39] Jump [34] "
             "Load 1 4 [-1] Load 0 4 [7] Compare 1 CJump 0 [6] Free Jump [-38] Free Jump [-39]");
  // Jump [17] passes over the 17 bytes that step the counter, so the first pass goes straight to
  // the test. Break has to leave two scopes, the body's and the loop's, before it jumps; the
  // normal end of the body leaves one and returns to the step.
  ExpectCode("For i := 1 To x\nBreak If y\nNext",
             "Enter $ [0] New 1 4 $ Load 0 4 [1] Store 255 Jump [17] "
             "Load 1 4 [3] Load 0 4 [1] Store 0 Free "
             "Load 1 4 [3] Load 1 4 [0] Compare 4 CJump 0 [6] Leave Jump [39] "
             "Enter $ [0] Load 1 4 [1] CJump 0 [7] Leave Leave Jump [6] Leave Jump [-84]");
  ExpectCode("If x\ny := 1\nElseIf y\ny := 2\nElse\ny := 3\nEndIf",
             "Load 1 4 [0] CJump 0 [22] Load 1 4 [1] Load 0 4 [1] Store 255 Free Jump [52] "
             "Load 1 4 [1] CJump 0 [22] Load 1 4 [1] Load 0 4 [2] Store 255 Free Jump [17] "
             "Load 1 4 [1] Load 0 4 [3] Store 255 Free");
  // With a Step the test comes before the step, and the first pass skips both.
  ExpectCode("For i := 1 To x Step 2\nNext",
             "Enter $ [0] New 1 4 $ Load 0 4 [1] Store 255 Jump [45] "
             "Load 1 4 [3] Load 1 4 [0] Compare 1 CJump 0 [6] Leave Jump [36] "
             "Load 1 4 [3] Load 0 4 [2] Store 0 Free Enter $ [0] Leave Jump [-64]");
  ExpectCode("While x\nx -= 1\nEndWhile",
             "Load 1 4 [0] CJump 0 [22] Load 1 4 [0] Load 0 4 [1] Store 1 Free Jump [-35]");
  ExpectCode("Repeat\nx -= 1\nUntil x",
             "Load 1 4 [0] Load 0 4 [1] Store 1 Free Load 1 4 [0] CJump 0 [-30]");
  ExpectCode("Goto ahead\nLabel ahead", "Jump [0] Enter $ [0]");
  ExpectCode("Label back\nGoto back", "Enter $ [0] Leave Jump [-19]");
  // The 28 in the first Enter counts from its end to the Catch block. A Try body that finishes
  // jumps 35 bytes to the last Leave, which closes the outer scope on both paths.
  ExpectCode("Try\nThrow(x)\nCatch(Int8 e)\ne\nEndTry",
             "Enter $ [-1] 0 [28] Load 1 4 [0] Call 0 [1] $ Return 3 Jump [35] "
             "Enter $ [1] 11 $ Load 1 6 $ Free Leave Leave");
}

// Reading every argument list twice at every level would never end.
TEST(GeneratedCode, DeeplyNestedCallsCompileAtOnce) {
  std::string calls = "x";
  std::string listing = "Load 1 4 [0] ";
  for (int depth = 0; depth < 60; ++depth) {
    calls = "f(" + calls + ")";
    listing += "ExCall [1] 0 4 [?] ";
  }
  ExpectCode(calls, listing + "Free");
}

TEST(GeneratedCode, RandomExpressionsAgreeWithTheModelAndTheConstantEvaluator) {
  // The quotes keep a source path with spaces in one piece for the shell.
  const CommandResult script = RunCommand("python3 '" + SourceDirectory() +
                                          "/tests/script/compiler/random_expressions.py' 1 300");
  const EngineRun run = EngineSandbox().RunSource(script.output);
  EXPECT_EQ(run.output, "checked\n") << run.errors;
}

}  // namespace
}  // namespace pimora::test
