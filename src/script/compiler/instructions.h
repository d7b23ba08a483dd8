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

// Makes the jump whose offset lies at `operand` land on `target`.
inline void PatchJump(RTMExecutionImage& code, uint32_t operand, uint32_t target) {
  code.PatchWord(operand, target - operand - uint32_t{sizeof(uint32_t)});
}

}  // namespace pimora
