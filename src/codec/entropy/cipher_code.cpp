// The cipher as a stream code: whole blocks of YAVCipherBuffer, the last one padded with zeros.
#include <algorithm>

#include "codec/entropy/cipher_buffer.h"
#include "codec/entropy/decode_context.h"
#include "codec/entropy/encode_context.h"

namespace pimora {
namespace {

constexpr size_t kBlockSize = YAVCipherBuffer::kBlockSize;

}  // namespace

// A new cipher object starts again at the first shuffle, and with no bytes left the first read
// fetches a block.
void TOVAKDecodeContext::PrepareCipherDecoder(std::string_view password) {
  Select(&TOVAKDecodeContext::DecodeCipherBytes);
  cipher_ = std::make_unique<YAVCipherBuffer>(password);
  cipher_bytes_left_ = 0;
}

// Copies whole bytes from the input buffer and does not look at bits that LoadWord() has already
// moved out of it. A block may span several fills. If the input ends within a block, the bytes
// taken for it are not delivered.
bool TOVAKDecodeContext::RestoreCipherBlock() {
  for (size_t filled = 0; filled < kBlockSize;) {
    if (buffer_position_ == buffer_end_ && !FillBuffer()) return false;
    const size_t piece = std::min(kBlockSize - filled, buffer_end_ - buffer_position_);
    std::copy_n(&buffer_[buffer_position_], piece, &cipher_->input[filled]);
    buffer_position_ += piece;
    filled += piece;
  }
  cipher_->DecodeBuffer();
  cipher_bytes_left_ = kBlockSize;
  return true;
}

size_t TOVAKDecodeContext::DecodeCipherBytes(void* destination, size_t count) {
  if (!cipher_) return 0;
  size_t done = 0;
  while (done < count && (cipher_bytes_left_ > 0 || RestoreCipherBlock())) {
    const size_t piece = std::min(cipher_bytes_left_, count - done);
    // The unread bytes are the tail of the block: after a read of 10, 22 are left and the next
    // copy starts at output[10]. Padding zeros are delivered like data, so the caller has to know
    // the true length.
    std::copy_n(&cipher_->output[kBlockSize - cipher_bytes_left_], piece,
                static_cast<uint8_t*>(destination) + done);
    cipher_bytes_left_ -= piece;
    done += piece;
  }
  return done;
}

void TOVAKEncodeContext::PrepareCipherEncoder(std::string_view password) {
  cipher_ = std::make_unique<YAVCipherBuffer>(password);
  cipher_bytes_held_ = 0;
  routine_ = &TOVAKEncodeContext::EncodeCipherBytes;
  finish_routine_ = &TOVAKEncodeContext::FinishCipherEncoder;
}

size_t TOVAKEncodeContext::EncodeCipherBytes(const void* data, size_t count) {
  if (!cipher_) return 0;
  size_t done = 0;
  while (done < count) {
    const size_t piece = std::min(kBlockSize - cipher_bytes_held_, count - done);
    std::copy_n(static_cast<const uint8_t*>(data) + done, piece,
                &cipher_->input[cipher_bytes_held_]);
    cipher_bytes_held_ += piece;
    if (cipher_bytes_held_ == kBlockSize) {
      cipher_->EncodeBuffer();
      for (const uint8_t byte : cipher_->output) PutBits(byte, 8);
      cipher_bytes_held_ = 0;
    }
    // The piece that met the failure is not counted, so the result falls short of the count.
    if (output_failed_) break;
    done += piece;
  }
  return done;
}

ZAMError TOVAKEncodeContext::FinishCipherEncoder() {
  constexpr YAVCipherBuffer::Block kZeros{};
  // The padding fills the block exactly, which makes EncodeCipherBytes() encipher and write it.
  // After 40 bytes, 8 are held and 24 zeros are added; after 64, none are held and no block is
  // added.
  if (cipher_bytes_held_ > 0) EncodeCipherBytes(kZeros.data(), kBlockSize - cipher_bytes_held_);
  return FlushBits();
}

}  // namespace pimora
