// The decoder on hand-made code: what a step covers, and that code it does not know is left to the
// plain interpreter.
#include "script/vm/interpreter/fast/decoder.h"

#include "script/vm/interpreter/fast/handlers.h"
#include "script/vm/machine_fixture.h"

namespace pimora {
namespace {

using DecoderTest = MachineFixture;

TEST_F(DecoderTest, StepsCoverTheirInstructionsAndUnknownCodeIsLeftToThePlainInterpreter) {
  code.Function(u"main").New({kInteger, u"i"});
  const uint32_t sum = image.GetCodeLength();  // i += 1
  code.Op(opLoad, RTMStorage::kStack, RTMSelector::kIndex).Words({0});
  code.Int(1).Op(opStore, BinaryOperator::kAdd).Free();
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

  EXPECT_EQ(step[1].address, unknown);
  EXPECT_EQ(step[1].handler, &steps::Plain);
  for (const uint32_t address : {unknown, truncated}) {
    SCOPED_TRACE(address);
    const Step* plain = decoder.StepAt(address);
    EXPECT_EQ(plain->handler, &steps::Plain);
    EXPECT_EQ(plain->instruction_count, 1);
    EXPECT_EQ(plain->address, address);
  }
}

}  // namespace
}  // namespace pimora
