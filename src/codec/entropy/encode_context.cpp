// The bit writer and the choice of encoder. Each code has a file of its own, with both directions.
#include "codec/entropy/encode_context.h"

#include <algorithm>

#include "base/diagnostics/trace.h"
#include "base/io/byte_order.h"
#include "base/io/file_object.h"
#include "codec/entropy/cipher_buffer.h"
#include "codec/entropy/coder_tables.h"
#include "codec/entropy/dictionary_model.h"

namespace pimora {
namespace {

constexpr size_t kWordSize = 4;

}  // namespace

// Rounds up to whole words, at least one: 10 becomes 12 and 0 becomes 4. StoreWord() drains only
// when the buffer is exactly full, which other sizes would never meet.
TOVAKEncodeContext::TOVAKEncodeContext(size_t buffer_size)
    : buffer_(std::max<size_t>((buffer_size + kWordSize - 1) / kWordSize, 1) * kWordSize) {}

TOVAKEncodeContext::~TOVAKEncodeContext() = default;

void TOVAKEncodeContext::AttachOutputFile(ZAMFileObject* file) {
  output_file_ = file;
  output_context_ = nullptr;
}

void TOVAKEncodeContext::AttachOutputContext(TOVAKEncodeContext* context) {
  output_file_ = nullptr;
  output_context_ = context;
}

size_t TOVAKEncodeContext::WriteNextData(const void* buffer, size_t count) {
  if (output_file_ != nullptr) return output_file_->Write(buffer, count);
  if (output_context_ != nullptr) return output_context_->Encode(buffer, count);
  zamDebugTrace("警告：WriteNextData 関数がオーバーライドされていません。\n");
  return 0;
}

size_t TOVAKEncodeContext::Encode(const void* data, size_t count) {
  return routine_ != nullptr ? (this->*routine_)(data, count) : 0;
}

ZAMError TOVAKEncodeContext::Finish() { return (this->*finish_routine_)(); }

// Moves the highest bits down for PutBits(): 0xA0000000 with a count of 3 becomes 5.
ZAMError TOVAKEncodeContext::WriteBits(uint32_t value, int count) {
  PutBits(static_cast<uint32_t>(uint64_t{value} >> (32 - count)), count);
  return Status();
}

ZAMError TOVAKEncodeContext::FlushBits() {
  if (bit_count_ > 0) PutBits(0, 32 - bit_count_);
  DrainBuffer();
  const ZAMError result = Status();
  // A failure is reported once, and the next output starts with a clear status.
  output_failed_ = false;
  return result;
}

// PutBits() calls this with 32 to 63 bits waiting. Of 40, the oldest 32 are stored and 8 stay; the
// cast cuts off older bits still in the register.
void TOVAKEncodeContext::StoreWord() {
  bit_count_ -= 32;
  StoreBig(&buffer_[buffer_used_], static_cast<uint32_t>(bits_ >> bit_count_));
  buffer_used_ += kWordSize;
  if (buffer_used_ == buffer_.size()) DrainBuffer();
}

void TOVAKEncodeContext::DrainBuffer() {
  // A short write counts as a failure. The buffer is emptied regardless, so coding can go on, but
  // the bytes not taken are not retried.
  if (WriteNextData(buffer_.data(), buffer_used_) < buffer_used_) output_failed_ = true;
  buffer_used_ = 0;
}

ZAMError TOVAKEncodeContext::Status() const { return SuccessIf(!output_failed_); }

}  // namespace pimora
