// The decoder on hand-made code: what a step covers, that code it does not know is left to the
// plain interpreter, and that the links it records lead to the steps that handlers go on with.
#include "script/vm/interpreter/fast/decoder.h"

#include "script/vm/interpreter/fast/handlers.h"
#include "script/vm/machine_fixture.h"

namespace pimora {
namespace {

using DecoderTest = MachineFixture;
using enum RTMOperandType;

// Each step goes on with the one that a run would begin with where the plain interpreter comes out
// after the step's instructions, which is after a plain jump there; only the trace's last step has
// none.
void ExpectLinkedInOrder(Decoder& decoder, const Step* step) {
  constexpr int kMostSteps = 100;  // More than a trace holds, so that a cycle of links shows.
  int count = 0;
  for (; step->next; step = step->next) {
    SCOPED_TRACE(step->address);
    ASSERT_LT(++count, kMostSteps) << "the links lead round in a cycle";
    EXPECT_EQ(step->next, step->resume);
    EXPECT_EQ(step->next->address, decoder.StepAt(step->resume_address)->address);
  }
  EXPECT_TRUE(step->handler == &steps::Plain || step->handler == &steps::Jump ||
              step->handler == &steps::ReturnNothing || step->handler == &steps::ReturnValue ||
              step->handler == &steps::Switch)
      << "a trace ends with a step that never goes on in order";
}

Assembler& LoadLocal(Assembler& code, int32_t index) {
  return code.Op(opLoad, RTMStorage::kStack, RTMSelector::kIndex).Words({index});
}

TEST_F(DecoderTest, StepsCoverTheirInstructionsAndUnknownCodeIsLeftToThePlainInterpreter) {
  code.Function(u"main").New({kInteger, u"i"});
  const uint32_t sum = image.GetCodeLength();  // i += 1
  LoadLocal(code, 0).Int(1).Op(opStore, BinaryOperator::kAdd).Free();
  code.Jump(1).Int(7).Free().Label(1);  // The trace goes along the jump, past what it skips.
  const uint32_t unknown = image.GetCodeLength();
  image.EmitByte(static_cast<uint8_t>(kOpcodeCount));
  const uint32_t truncated = image.GetCodeLength();  // A load whose index is cut off.
  code.Op(opLoad, RTMStorage::kStack, RTMSelector::kIndex);
  ASSERT_OK(Load());
  Decoder decoder(image, image.GetCode());

  Step* const step = decoder.StepAt(sum);
  EXPECT_EQ(decoder.StepAt(sum), step);
  EXPECT_NE(step->handler, &steps::Plain);
  EXPECT_EQ(step->instruction_count, 4);
  EXPECT_EQ(step->left.source, OperandSource::kLocal);
  EXPECT_EQ(step->left.index, 0U);
  EXPECT_EQ(step->right.source, OperandSource::kConstant);
  ASSERT_EQ(step->constant.kind, Slot::Kind::kInteger);
  EXPECT_EQ(step->constant.integer.value, 1);
  EXPECT_FALSE(step->keeps_result);

  ASSERT_NE(step->next, nullptr);
  EXPECT_EQ(step->next->address, unknown);
  EXPECT_EQ(step->next->handler, &steps::Plain);
  ExpectLinkedInOrder(decoder, step);
  for (const uint32_t address : {unknown, truncated}) {
    SCOPED_TRACE(address);
    const Step* plain = decoder.StepAt(address);
    EXPECT_EQ(plain->handler, &steps::Plain);
    EXPECT_EQ(plain->instruction_count, 1);
    EXPECT_EQ(plain->address, address);
    EXPECT_EQ(plain->next, nullptr);
  }
}

// The compiler refuses a Case equal to an earlier one of its type, but an image from a file may
// hold one: as in the plain interpreter, the first of them wins, on the first run through the
// Switch and on those that find their case by the value's step.
TEST_F(DecoderTest, OfEqualCasesTheFirstWins) {
  code.Function(u"main");
  for (int call = 0; call < 3; ++call) code.Int(1).Call(u"f", 1).Free();
  code.End();
  code.Function(u"f", {{kInteger, u"x"}});
  LoadLocal(code, 0).Jump(1);
  code.Label(11).Text(u"first").Print().Jump(2);
  code.Label(12).Text(u"second").Print().Jump(2);
  code.Label(1);
  for (const int label : {11, 12}) {
    LoadLocal(code, -1).Int(1).Op(opCompare, Comparison::kEqual);
    code.JumpIf(kJumpIfFalse, label + 10).Free().Jump(label).Label(label + 10);
  }
  code.Free().Label(2).End();

  EXPECT_EQ(RunMain(), "first first first");
}

// The step of a pass's opLeave does the counter's step and the test too, which it finds by its
// links: `next` for the counter's step, and the test, and the sum of a bound `n - 1`, by their own.
TEST(DecoderLinksTest, TheEndOfAPassIsLinkedToItsCountersStepAndItsTest) {
  enum class Bound { kLocal, kSum, kOtherVariable };
  for (const Bound bound : {Bound::kLocal, Bound::kSum, Bound::kOtherVariable}) {
    SCOPED_TRACE(static_cast<int>(bound));
    RTMExecutionImage image;
    Assembler code(image);
    code.Function(u"main").New({kInteger, u"i"}).New({kInteger, u"n"});
    const uint32_t entry = image.GetCodeLength();
    code.Label(1).Enter(u"");
    const uint32_t end_of_pass = image.GetCodeLength();
    code.Op(opLeave);
    const uint32_t advance = image.GetCodeLength();  // i += 1
    LoadLocal(code, 0).Int(1).Op(opStore, BinaryOperator::kAdd).Free();
    const uint32_t push = image.GetCodeLength();  // i < n, i < n - 1, or n < i
    LoadLocal(code, bound == Bound::kOtherVariable ? 1 : 0);
    const uint32_t sum = image.GetCodeLength();
    LoadLocal(code, bound == Bound::kOtherVariable ? 0 : 1);
    if (bound == Bound::kSum) code.Int(1).Op(opOperate, BinaryOperator::kSubtract);
    const uint32_t compare = image.GetCodeLength();
    code.Op(opCompare, Comparison::kLess).JumpIf(kJumpIfTrue, 1).End();
    code.Finish();
    Decoder decoder(image, image.GetCode());

    Step* const leave = decoder.StepAt(end_of_pass);
    ExpectLinkedInOrder(decoder, leave);
    ASSERT_NE(leave->next, nullptr);
    EXPECT_EQ(leave->next->address, advance);
    if (bound == Bound::kOtherVariable) {
      EXPECT_EQ(leave->handler, &steps::Leave);  // Not the end of a counted pass.
      EXPECT_EQ(leave->pass.test, nullptr);
      continue;
    }
    EXPECT_NE(leave->handler, &steps::Leave);
    ASSERT_NE(leave->pass.test, nullptr);
    EXPECT_EQ(leave->pass.test->address, bound == Bound::kSum ? compare : push);
    EXPECT_EQ(leave->pass.test->target_address, entry);
    if (bound == Bound::kSum) {
      ASSERT_NE(leave->pass.sum, nullptr);
      EXPECT_EQ(leave->pass.sum->address, sum);
      EXPECT_EQ(leave->pass.sum->next, leave->pass.test);
    } else {
      EXPECT_EQ(leave->pass.sum, nullptr);
    }
  }
}

// A step that runs the next one itself, the last argument's before a call and a local's push
// before the Switch that tests it, runs the one that it is linked to.
TEST(DecoderLinksTest, AStepThatRunsTheNextOneItselfIsLinkedToIt) {
  RTMExecutionImage image;
  Assembler code(image);
  code.Function(u"main").New({kInteger, u"i"});
  const uint32_t argument = image.GetCodeLength();  // f(i + 1)
  LoadLocal(code, 0).Int(1).Op(opOperate, BinaryOperator::kAdd);
  const uint32_t call = image.GetCodeLength();
  code.Call(u"f", 1).Free();
  const uint32_t push = image.GetCodeLength();  // Switch i: Case 1, Case 2
  LoadLocal(code, 0);
  const uint32_t tests = image.GetCodeLength();
  for (const int value : {1, 2}) {
    LoadLocal(code, -1).Int(value).Op(opCompare, Comparison::kEqual);
    code.JumpIf(kJumpIfFalse, 10 + value).Free().Jump(20).Label(10 + value);
  }
  code.Free().Jump(20).Label(20).End();
  code.Function(u"f", {{kInteger, u"x"}});
  LoadLocal(code, 0).Return();
  code.Finish();
  Decoder decoder(image, image.GetCode());

  Step* const first = decoder.StepAt(argument);
  ExpectLinkedInOrder(decoder, first);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->next->address, call);
  EXPECT_TRUE(steps::IsCall(first->next->handler));
  EXPECT_EQ(first->fallback, steps::ChooseOperate(*first)) << "fused with the call";

  Step* switch_push = first->next;
  while (switch_push->next && switch_push->address != push) switch_push = switch_push->next;
  ASSERT_EQ(switch_push->address, push);
  ASSERT_NE(switch_push->next, nullptr);
  EXPECT_EQ(switch_push->next->address, tests);
  EXPECT_EQ(switch_push->next->handler, &steps::Switch);
  EXPECT_EQ(switch_push->fallback, steps::ChoosePush(*switch_push)) << "fused with the Switch";
}

}  // namespace
}  // namespace pimora
