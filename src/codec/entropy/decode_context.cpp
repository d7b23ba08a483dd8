// The bit reader and the choice of decoder. Each code has a file of its own, with both directions.
#include "codec/entropy/decode_context.h"

#include <algorithm>

#include "base/diagnostics/trace.h"
#include "base/io/byte_order.h"
#include "base/io/file_object.h"
#include "codec/entropy/cipher_buffer.h"
#include "codec/entropy/coder_tables.h"
#include "codec/entropy/dictionary_model.h"
#include "codec/entropy/read_ahead.h"

namespace pimora {
namespace {

constexpr size_t kWordSize = TOVAKDecodeContext::kWordSize;

// A size of 5 becomes 8. With a buffer of whole words, LoadWord() meets a partial word only after
// a fill that came back short.
size_t RoundUpToWords(size_t size) { return (size + kWordSize - 1) / kWordSize * kWordSize; }

}  // namespace

TOVAKDecodeContext::TOVAKDecodeContext(size_t buffer_size)
    : buffer_(RoundUpToWords(std::max(buffer_size, kWordSize))) {}

TOVAKDecodeContext::~TOVAKDecodeContext() = default;

// The file is borrowed and must outlive its use here. Bits and bytes already buffered from the
// former input stay until ClearBitBuffer().
void TOVAKDecodeContext::AttachInputFile(ZAMFileObject* file) {
  DiscardPrefetchedData();
  input_file_ = file;
  input_context_ = nullptr;
}

void TOVAKDecodeContext::AttachInputContext(TOVAKDecodeContext* context) {
  DiscardPrefetchedData();
  input_file_ = nullptr;
  input_context_ = context;
}

size_t TOVAKDecodeContext::ReadNextData(void* buffer, size_t size) {
  if (input_file_ != nullptr) return input_file_->ReadFully(buffer, size);
  if (input_context_ != nullptr) return input_context_->ReadPrefetchedData(buffer, size);
  zamDebugTrace("警告：ReadNextData 関数がオーバーライドされていません。\n");
  // Callers take 0 as the end of the input.
  return 0;
}

void TOVAKDecodeContext::ClearBitBuffer() {
  DiscardPrefetchedData();
  bits_ = 0;
  bit_count_ = 0;
  // Equal positions mean an empty buffer, so the next load asks the input again.
  buffer_position_ = buffer_end_;
}

bool TOVAKDecodeContext::FillBuffer() {
  buffer_position_ = 0;
  buffer_end_ = ReadNextData(buffer_.data(), buffer_.size());
  return buffer_end_ > 0;
}

// Adds 32 bits behind the fewer than 32 in hand. A last, partial word is completed with zeros.
bool TOVAKDecodeContext::LoadWord() {
  if (buffer_position_ == buffer_end_ && !FillBuffer()) {
    // The few bits still in hand are dropped as well, so a request larger than the rest gets none
    // of it.
    bits_ = 0;
    bit_count_ = 0;
    return false;
  }
  const uint8_t* bytes = &buffer_[buffer_position_];
  const size_t available = std::min(buffer_end_ - buffer_position_, kWordSize);
  uint32_t word = 0;
  if (available == kWordSize) [[likely]] {
    word = LoadBig<uint32_t>(bytes);
  } else {
    // Two bytes 0xAB, 0xCD give 0xABCD0000, and all 32 bits count as available.
    for (size_t i = 0; i < available; ++i) word |= uint32_t{bytes[i]} << (24 - 8 * i);
  }
  buffer_position_ += available;
  // Unread bits sit at the top of bits_. With 5 in hand the word moves up by 27 and follows them
  // directly.
  bits_ |= uint64_t{word} << (32 - bit_count_);
  bit_count_ += 32;
  return true;
}

// Read-ahead runs the current routine on this object's state, so it is discarded before either
// changes.
void TOVAKDecodeContext::Select(Routine routine) {
  DiscardPrefetchedData();
  routine_ = routine;
  pending_ = 0;
}

size_t TOVAKDecodeContext::RunDecoder(void* destination, size_t count) {
  return routine_ != nullptr ? (this->*routine_)(destination, count) : 0;
}

// Bytes decoded ahead come first, because the decoder's state is already past them; the rest is
// decoded straight into the destination. The count is in bytes.
size_t TOVAKDecodeContext::ReadPrefetchedData(void* destination, size_t count) {
  const size_t ready = read_ahead_ ? read_ahead_->Take(destination, count) : 0;
  if (ready == count) return count;
  return ready + RunDecoder(static_cast<uint8_t*>(destination) + ready, count - ready);
}

void TOVAKDecodeContext::BeginPrefetch() {
  if (read_ahead_) return;
  // The callback keeps a pointer to this object, which must stay in place while the read-ahead
  // exists.
  read_ahead_ = ReadAhead::Start(
      [this](void* destination, size_t count) { return RunDecoder(destination, count); });
}

void TOVAKDecodeContext::RequestPrefetch(size_t count) {
  if (read_ahead_) read_ahead_->Request(count);
}

void TOVAKDecodeContext::DiscardPrefetchedData() {
  if (read_ahead_) read_ahead_->Discard();
}

}  // namespace pimora
