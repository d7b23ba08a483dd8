// The instructions that several parts of the compiler emit, each written in one call.
// script/vm/opcodes.h says what they do.
#pragma once

#include "script/vm/image/execution_image.h"

namespace pimora {

// The stack index of the value on top.
inline constexpr int32_t kTopOfStack = -1;

// Where the index of an EmitLoadByIndex would lie if it were emitted now.
inline uint32_t NextLoadOperand(const RTMExecutionImage& code) { return code.GetCodeLength() + 3; }

inline void EmitLoad(RTMExecutionImage& code, RTMStorage storage, RTMSelector selector) {
  code.EmitOpcode(opLoad);
  code.EmitByte(storage);
  code.EmitByte(selector);
}

inline void EmitLoadByIndex(RTMExecutionImage& code, RTMStorage storage, int32_t index) {
  EmitLoad(code, storage, RTMSelector::kIndex);
  code.EmitWord(static_cast<uint32_t>(index));
}

inline void EmitLoadByName(RTMExecutionImage& code, RTMStorage storage, std::u16string_view name) {
  EmitLoad(code, storage, RTMSelector::kName);
  code.EmitConstString(name);
}

// The value follows, if its type has one.
inline void EmitLoadImmediate(RTMExecutionImage& code, RTMOperandType type) {
  code.EmitOpcode(opLoad);
  code.EmitByte(RTMStorage::kImmediate);
  code.EmitByte(type);
}

// The parameters follow, if there are any.
inline void EmitEnter(RTMExecutionImage& code, std::u16string_view name = {},
                      int32_t parameter_count = 0) {
  code.EmitOpcode(opEnter);
  code.EmitConstString(name);
  code.EmitWord(static_cast<uint32_t>(parameter_count));
}

// For an instruction whose only operand is one byte.
template <class Operand>
void EmitInstruction(RTMExecutionImage& code, RTMOpcode opcode, Operand operand) {
  code.EmitOpcode(opcode);
  code.EmitByte(operand);
}

// Exchanges the top of the stack with the temporary `depth` places below it.
inline void EmitSwapWithTop(RTMExecutionImage& code, size_t depth) {
  EmitInstruction(code, opSwap, uint8_t{0});
  code.EmitWord(0);
  code.EmitWord(static_cast<uint32_t>(depth));
}

// Pushes a Reference to the value `depth` places below the top.
inline void EmitLoadStackEntry(RTMExecutionImage& code, int32_t depth) {
  EmitLoadByIndex(code, RTMStorage::kStack, kTopOfStack - depth);
}

// The count includes the object of a member call.
inline void EmitCallByName(RTMExecutionImage& code, RTMCallKind kind, size_t argument_count,
                           std::u16string_view name) {
  EmitInstruction(code, opCall, kind);
  code.EmitWord(static_cast<uint32_t>(argument_count));
  code.EmitConstString(name);
}

// These three give the position of the offset, for PatchJump.
inline uint32_t EmitJumpOffset(RTMExecutionImage& code) {
  const uint32_t operand = code.GetCodeLength();
  code.EmitWord(0);
  return operand;
}

inline uint32_t EmitJump(RTMExecutionImage& code) {
  code.EmitOpcode(opJump);
  return EmitJumpOffset(code);
}

// `flags` are RTMJumpFlags.
inline uint32_t EmitConditionalJump(RTMExecutionImage& code, uint8_t flags) {
  EmitInstruction(code, opCJump, flags);
  return EmitJumpOffset(code);
}

// Makes the jump whose offset lies at `operand` land on `target`.
inline void PatchJump(RTMExecutionImage& code, uint32_t operand, uint32_t target) {
  code.PatchWord(operand, target - operand - uint32_t{sizeof(uint32_t)});
}

inline void PatchJumpToHere(RTMExecutionImage& code, uint32_t operand) {
  PatchJump(code, operand, code.GetCodeLength());
}

inline void EmitJumpTo(RTMExecutionImage& code, uint32_t target) {
  PatchJump(code, EmitJump(code), target);
}

}  // namespace pimora
