// The part of RTMExecutionImage that the compiler writes code through.
#include <cassert>

#include "base/io/byte_order.h"
#include "script/vm/image/execution_image.h"

namespace pimora {

void RTMExecutionImage::EmitOpcode(RTMOpcode opcode) {
  last_opcode_position_ = GetCodeLength();
  last_opcode_ = opcode;
  EmitByte(opcode);
}

void RTMExecutionImage::EmitWord(uint32_t word) { EmitBytes(&word, sizeof word); }

void RTMExecutionImage::EmitBytes(const void* bytes, size_t size) {
  const auto* first = static_cast<const uint8_t*>(bytes);
  code_.insert(code_.end(), first, first + size);
}

void RTMExecutionImage::EmitConstString(std::u16string_view text) {
  const uint32_t index = InternConstantString(text);
  EmitWord(kConstantStringMarker);
  constants_[index]->references.push_back(GetCodeLength());
  EmitWord(index);
}

void RTMExecutionImage::EmitClassIndex(uint32_t class_index) {
  class_references_.push_back(GetCodeLength());
  EmitWord(class_index);
}

void RTMExecutionImage::EmitFunctionReference(std::u16string_view full_name) {
  function_references_[std::u16string(full_name)].push_back(GetCodeLength());
  EmitWord(0);
}

uint32_t RTMExecutionImage::GetWord(uint32_t offset) const {
  assert(size_t{offset} + sizeof(uint32_t) <= code_.size());
  return LoadLittle<uint32_t>(&code_[offset]);
}

void RTMExecutionImage::PatchWord(uint32_t offset, uint32_t word) {
  assert(size_t{offset} + sizeof word <= code_.size());
  StoreLittle(&code_[offset], word);
}

// A file may list its constants out of order. The search can then miss a text and add it a second
// time, which is harmless, since each entry has its own operands.
uint32_t RTMExecutionImage::InternConstantString(std::u16string_view text) {
  size_t low = 0;
  size_t high = constants_.size();
  while (low < high) {
    const size_t middle = (low + high) / 2;
    const int order = constants_[middle]->value.View().compare(text);
    if (order == 0) return static_cast<uint32_t>(middle);
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  constants_.insert(constants_.begin() + ptrdiff_t(low), std::make_unique<ConstantString>(text));
  return static_cast<uint32_t>(low);
}

}  // namespace pimora
