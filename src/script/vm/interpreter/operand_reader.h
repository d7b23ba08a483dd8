// Takes an instruction's operands from the code, advancing a counter.
//
// Nothing in an image's code has been checked, and a counter can point anywhere. Failure is sticky
// and reads give zero after it, so an instruction reads its operands and then asks Result() once,
// before it acts on them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/io/byte_order.h"
#include "script/vm/messages.h"
#include "script/vm/opcodes.h"

namespace pimora {

// A name operand as it is encoded.
struct NameOperand {
  bool is_constant = false;
  uint32_t constant_index = 0;
  std::span<const uint8_t> inline_units;  // UTF-16, unaligned.

  std::u16string InlineText() const {
    std::u16string text(inline_units.size() / sizeof(char16_t), u'\0');
    if (!text.empty()) std::memcpy(text.data(), inline_units.data(), inline_units.size());
    return text;
  }
};

class OperandReader {
 public:
  OperandReader(std::span<const uint8_t> code, uint32_t& counter)
      : code_(code), counter_(counter) {}

  // A number, or one of the enumerations of opcodes.h.
  template <typename T>
  T Read() {
    const std::span<const uint8_t> bytes = Take(sizeof(T));
    return bytes.empty() ? T{} : LoadLittle<T>(bytes.data());
  }

  // One byte that holds an operator code.
  template <typename Operator>
  Operator ReadOperator() {
    return static_cast<Operator>(Read<uint8_t>());
  }

  // The address that a relative offset leads to.
  uint32_t ReadTarget() {
    const auto offset = Read<uint32_t>();
    return counter_ + offset;
  }

  NameOperand ReadName() {
    const auto length = Read<uint32_t>();
    if (length != kConstantStringMarker) return {.inline_units = Take(length * sizeof(char16_t))};
    return {.is_constant = true, .constant_index = Read<uint32_t>()};
  }

  // How the next instruction returns, if it is an opReturn; otherwise kValue. Consumes nothing.
  RTMReturnMode PeekReturnMode() const {
    const bool returns = Holds(2) && code_[counter_] == opReturn;
    return returns ? static_cast<RTMReturnMode>(code_[counter_ + 1]) : RTMReturnMode::kValue;
  }

  bool Holds(size_t size) const { return counter_ + size <= code_.size(); }
  ZAMError Result() const { return failed_ ? kBadInstruction : zamErrSuccess; }

 private:
  std::span<const uint8_t> Take(size_t size) {
    if (failed_ || !Holds(size)) [[unlikely]] {
      failed_ = true;
      return {};
    }
    const std::span<const uint8_t> bytes = code_.subspan(counter_, size);
    counter_ += static_cast<uint32_t>(size);
    return bytes;
  }

  std::span<const uint8_t> code_;
  uint32_t& counter_;
  bool failed_ = false;
};

}  // namespace pimora
