/*
 * Assembles short bytecode bodies, runs them in a context and compares what they print, plus a
 * failure message if there is one, with an expected string. Two tests build a single `main` and
 * use RunMain. The other two pass tables to RunCases, which makes one function per case in a
 * shared image, loads it once and then calls the functions in order. Results pass through the
 * fixture's `output`, which TakeOutput empties between calls so that one case cannot colour the
 * next.
 */
#include "script/vm/machine_fixture.h"

namespace pimora {
namespace {

using enum RTMOperandType;
using enum BinaryOperator;
using InstructionTest = MachineFixture;

constexpr RTMStorage kImmediate = RTMStorage::kImmediate;

// `expected` holds the printed values joined by spaces, then "!" and the message if the call
// fails. `emit` is a plain function pointer, so a case's lambda cannot capture anything.
struct Case {
  std::string expected;
  void (*emit)(Assembler&);
};

// Each case is the body of a function of its own.
void RunCases(MachineFixture& machine, const std::vector<Case>& cases) {
  // Used both to define and to look up a function, so the two names agree: index 0 is caseA, index
  // 2 is caseC.
  const auto name = [](size_t index) { return u"case" + std::u16string(1, char16_t('A' + index)); };
  for (size_t index = 0; index < cases.size(); ++index) {
    cases[index].emit(machine.code.Function(name(index)));
    machine.code.End();
  }
  // Jumps are patched here, after every body has been emitted, so the cases of one table share
  // their label numbers. A second Label(1) in the same table would redirect the first case's
  // jumps.
  ASSERT_OK(machine.Load());
  for (size_t index = 0; index < cases.size(); ++index) {
    const ZAMError error = machine.context.CallFunction(machine.AddressOf(name(index)), {});
    EXPECT_EQ(machine.TakeOutput(error), cases[index].expected) << "case " << index;
  }
}

TEST_F(InstructionTest, ImmediatesLoadAtFullWidth) {
  code.Function(u"main");
  // The same two bytes read as -1 when signed and as 65535 when unsigned.
  code.Op(opLoad, kImmediate, kInt16, 0xFF, 0xFF).Op(opLoad, kImmediate, kUint16, 0xFF, 0xFF);
  code.Op(opLoad, kImmediate, kBoolean, 0xFF).Op(opLoad, kImmediate, kUint32).Words({-1});
  // The low word comes first: 1 + 1 * 2^32 = 4294967297.
  code.Op(opLoad, kImmediate, kInteger64).Words({1, 1});
  // 200 + 100 gives 300, so the sum does not wrap at the eight bits of its left operand.
  code.Op(opLoad, kImmediate, kUint8, 200).Int(100).Op(opOperate, kAdd);
  // A string is its length as a 32-bit word, low byte first, followed by 16-bit units.
  code.Op(opLoad, kImmediate, kString, 2, 0, 0, 0, 'h', 0, 'i', 0);
  code.Op(opLoad, kImmediate, kFunction, FunctionKind::kScript).Words({0});
  code.Op(opLoad, kImmediate, kNamedObject).Constant(u"hash").Print(9).End();
  EXPECT_EQ(RunMain(), "-1 65535 -1 4294967295 4294967297 300 hi <Function> <Hash>");
}

TEST_F(InstructionTest, LoopSumsIntoAnArrayAndAHash) {
  code.Function(u"main").New({kInteger, u"i"}).New({kArray, u"squares"}).New({kHash, u"tally"});
  // The hash is given an integer 0 before the loop, since the first `sum` += i meets an element
  // that nothing has assigned.
  code.Load(u"tally").Int(0).Op(opExOperate, RTMSetUpOperation::kHashElement).Free();
  // The body runs for i = 0 to 4. That leaves squares[4] = 16, a sum of 0+1+2+3+4 = 10 and an
  // array of five elements.
  code.Label(1).Load(u"i").Int(5).Op(opCompare, Comparison::kLess).JumpIf(kJumpIfFalse, 2);
  // The element goes on the stack before i * i, because the store takes its target from beneath
  // the value.
  code.Load(u"squares").Load(u"i").Op(opElementIndirect);
  code.Load(u"i").Load(u"i").Op(opOperate, kMultiply).Assign();
  code.Load(u"tally").Text(u"sum").Op(opElementIndirect).Load(u"i").Op(opStore, kAdd).Free();
  code.Load(u"i").Int(1).Op(opStore, kAdd).Free().Jump(1);
  code.Label(2).Load(u"squares").At(4).Load(u"tally").Member(u"sum");
  code.Load(u"squares").Op(opExOperate2, RTMSpecialOperation::kSizeOf).Print(3).End();
  EXPECT_EQ(RunMain(), "16 10 5");
}

// Values print in the order they were pushed, and comparisons print -1 for true and 0 for false.
TEST_F(InstructionTest, Operators) {
  RunCases(
      *this,
      {
          {"254 127 int8",
           [](Assembler& code) {
             // 127 + 127 prints as 254 while `b` itself stays an int8 of 127.
             code.New({kInt8, u"b"}).Load(u"b").Int(127).Assign();
             code.Load(u"b").Load(u"b").Op(opOperate, kAdd).Load(u"b");
             code.Load(u"b").Op(opExOperate2, RTMSpecialOperation::kTypeOf).Print(3);
           }},
          {"3.5 4",
           [](Assembler& code) {  // The result is a Real; the variable stays an Integer.
             code.Int(1).Real(2.5).Op(opOperate, kAdd).Print().New({kInteger, u"i"});
             // 0 + 3.5 lands in the Integer as 4, so the store rounds instead of cutting off the
             // fraction.
             code.Load(u"i").Real(3.5).Op(opStore, kAdd).Free().Load(u"i").Print();
           }},
          {"-5 5",
           [](Assembler& code) {
             // Negation yields a new value: `r` still reads 5 afterwards.
             code.New({kReference, u"r"}).Load(u"r").Int(5).Bind();
             code.Load(u"r").Op(opUniOperate, UnaryOperator::kNegate).Load(u"r").Print(2);
           }},
          {"-1 0",
           [](Assembler& code) {
             // Identity is about the object, not its value: a variable is identical to itself, but
             // not to an equal copy.
             code.New({kInteger, u"i"}).Load(u"i").Load(u"i").Op(opCompare, Comparison::kIdentical);
             code.Load(u"i").Load(u"i").Op(opExOperate2, RTMSpecialOperation::kCopyValue);
             code.Op(opCompare, Comparison::kIdentical).Print(2);
           }},
          {"9 -1",
           [](Assembler& code) {  // Only a jump that is taken leaves the truth behind.
             // The 9 is a marker. If the untaken jump left its 0 on the stack, Print(2) would show
             // "0 -1". The taken jump keeps -1 and skips the 7.
             code.Int(9).Int(0).JumpIf(kJumpIfTrue | kJumpKeepsTruth, 1);
             code.Int(-1).JumpIf(kJumpIfTrue | kJumpKeepsTruth, 1).Int(7).Label(1).Print(2);
           }},
          {"3 2 1",
           [](Assembler& code) {
             code.Int(1).Int(2).Int(3).Op(opSwap, 0).Words({0, 2}).Print(3);
           }},
          {"0",
           [](Assembler& code) {
             // Free straight after New finds no temporary to drop and must leave the declared
             // variable alone.
             code.New({kInteger, u"i"}).Free().Load(u"i").Print();
           }},
          {"7!配列の境界を越えています。",
           [](Assembler& code) {
             code.New({kArray, u"grid"}).Load(u"grid").Int(7);
             // Two dimensions, 2 by 3, filled with 7. [1][2] is the last element, and index 2 in
             // the first dimension is one too far.
             code.Op(opExOperate, RTMSetUpOperation::kArrayDimensions).Words({2, 2, 3}).Free();
             code.Load(u"grid").At(1).At(2).Print().Load(u"grid").At(2);
           }},
          {"1 2 nothing",
           [](Assembler& code) {  // An element is rebound, not assigned through.
             code.New({kInteger, u"a"}).Load(u"a").Int(1).Assign().New({kArray, u"list"});
             code.Load(u"list").At(0).Op(opLoad, kImmediate, kReference).Assign();
             // Binding 2 replaces the link to `a`, so `a` still prints 1. Deselect then hands back
             // the 2 and leaves the element empty.
             code.Load(u"list").At(0).Load(u"a").Bind().Load(u"list").At(0).Int(2).Bind().Load(
                 u"a");
             code.Load(u"list").At(0).Op(opExOperate2, RTMSpecialOperation::kDeselect);
             code.Load(u"list").At(0).Print(3);
           }},
      });
}

// These bodies fail before printing, so every expected text starts with "!". A prefix line, where
// there is one, names the reference or call that failed.
TEST_F(InstructionTest, FailuresSayWhatIsWrong) {
  // Near the end, an unknown opcode inside a Try still ends the call, so it is not turned into a
  // script exception. A jump of 2^30 and a string length of -2 give the same message.
  RunCases(
      *this,
      {
          {"!変数参照：x\nスタック上に変数が見つかりませんでした。",
           [](Assembler& code) { code.Load(u"x"); }},
          {"!メンバ参照：x\nArray 型の指標は整数型でなければなりません。",
           [](Assembler& code) { code.Op(opLoad, kImmediate, kArray).Member(u"x"); }},
          {"!整数でも文字列でもないオブジェクトが指標に使用されています。",
           [](Assembler& code) { code.Int(0).Real(1).Op(opElementIndirect); }},
          {"!this オブジェクトが見つかりません。",
           [](Assembler& code) { code.Load(u"x", RTMStorage::kThis); }},
          {"!不正な要素参照です。",
           [](Assembler& code) { code.Load(u"x", RTMStorage::kAutomatic); }},
          {"!変数の作成に失敗しました。",
           [](Assembler& code) {
             code.New({kNamedObject, u"x", u"Nowhere"});
           }},
          {"!f関数の呼び出しで、引数の型が不正です。",
           [](Assembler& code) {
             // The message begins with f, the name given to this inner Enter, and not with the
             // name of the case's function.
             code.Enter(u"f", {{kNamedObject, u"x", u"Nowhere"}});
           }},
          {"!関数 'Nowhere' が見つかりません。", [](Assembler& code) { code.Call(u"Nowhere"); }},
          {"!Integer::Fly 関数が見つかりません。",
           [](Assembler& code) { code.Int(1).Call(u"Fly", 1, RTMCallKind::kMember); }},
          {"!String::Left の呼び出し\n関数の引数の数が一致しません。",
           [](Assembler& code) { code.Text(u"").Call(u"Left", 1, RTMCallKind::kMember); }},
          {"!関数呼出し命令で引数が取得できませんでした。",
           [](Assembler& code) { code.Int(1).Enter(u"").Call(u"Print", 1); }},
          {"!処理されない例外が投げられました。", [](Assembler& code) { code.Int(1).Throw(1); }},
          {"!不正なネイティブコールです。",
           [](Assembler& code) { code.Op(opLoad, kImmediate, kFunction, 3).Words({0x1234}); }},
          {"!不正な命令コードです。",
           [](Assembler& code) { code.Try(1).Op(RTMOpcode{kOpcodeCount}).Label(1); }},
          {"!不正な命令コードです。", [](Assembler& code) { code.Op(opJump).Words({1 << 30}); }},
          {"!不正な命令コードです。",
           [](Assembler& code) { code.Op(opLoad, kImmediate, kString).Words({-2}); }},
      });
}

}  // namespace
}  // namespace pimora
