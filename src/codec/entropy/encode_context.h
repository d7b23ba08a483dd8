// The writing end of the entropy-coded streams: a bit writer, and encoders that mirror the decoders
// of TOVAKDecodeContext step for step.
//
// Select an encoder with a Prepare call, feed it with Encode() and end with Finish(). Output is
// buffered, so a failed write shows late; it is remembered until the next flush has reported it,
// which makes checking Finish() or FlushBits() enough. Of two chained contexts, finish the one
// that was fed first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "codec/entropy/huffman_tree.h"
#include "codec/entropy/prob_model.h"

namespace pimora {

class DictionaryModel;
class HuffmanTables;
class YAVCipherBuffer;
class ZAMFileObject;
struct ArithmeticTables;

// What the dictionary encoder looks for besides literals. The decoder need not know.
enum DictionaryFlags : uint32_t {
  kDictionaryCopies = 1,
  kDictionaryRepetitions = 2,
};

class TOVAKEncodeContext : public ZAMObject {
  ZAM_CLASS(TOVAKEncodeContext, ZAMObject);

  explicit TOVAKEncodeContext(size_t buffer_size);
  ~TOVAKEncodeContext() override;

  // Outputs are borrowed. Attaching one replaces the other.
  void AttachOutputFile(ZAMFileObject* file);
  void AttachOutputContext(TOVAKEncodeContext* context);

  // Passes finished bytes on and returns how many were taken. Override it to be the sink.
  virtual size_t WriteNextData(const void* buffer, size_t count);

  // The selected encoder, which like all of them returns the count it consumed, and its ending.
  size_t Encode(const void* data, size_t count);
  ZAMError Finish();

  // Appends the HIGHEST `count` bits of `value`, 1 to 32.
  ZAMError WriteBits(uint32_t value, int count);
  // Pads with zeros to a whole word and hands everything to the output.
  ZAMError FlushBits();

  // In bits. Values start at 1.
  static int GammaCodeLength(uint32_t value);
  static size_t EstimateGammaBytesLength(const void* data, size_t count);
  ZAMError WriteGammaCode(uint32_t value);

  void PrepareGammaEncoder();
  // Each call writes one whole segment.
  size_t EncodeGammaBytes(const void* data, size_t count);

  void PrepareHuffmanEncoder(bool tree_per_byte);
  ZAMError EncodeHuffmanSymbol(TOVAKHuffmanTree& tree, uint8_t symbol);
  ZAMError EncodeHuffmanLength(TOVAKHuffmanTree& tree, uint32_t length);
  size_t EncodeHuffmanBytes(const void* data, size_t count);

  void PrepareArithmeticEncoder();
  // `cumulative` is the sum of the counts before `index`. Both count the symbol in the model, which
  // must hold it. No raw bits may be written from the first symbol until the finish.
  void EncodeModelIndex(TOVAKProbModel& model, int index, uint32_t cumulative);
  void EncodeModelSymbol(TOVAKProbModel& model, int symbol);
  size_t EncodeArithmeticBytes(const void* data, size_t count);
  size_t EncodeArithmeticWords(const int16_t* data, size_t count);
  // Ends the range-coded stream and flushes. Coding may go on with the same models; the decoder
  // follows with InitializeArithmeticDecoder() or RestartDictionaryDecoder().
  ZAMError FinishArithmeticEncoder();

  void PrepareDictionaryEncoder(uint32_t flags = kDictionaryCopies);
  size_t EncodeDictionaryBytes(const void* data, size_t count);
  // For readers that do not know the length. Finish afterwards.
  void EncodeDictionaryEnd();

  void PrepareCipherEncoder(std::string_view password);
  size_t EncodeCipherBytes(const void* data, size_t count);
  // Pads with zeros to a whole block and flushes.
  ZAMError FinishCipherEncoder();

 private:
  using Routine = size_t (TOVAKEncodeContext::*)(const void*, size_t);
  using FinishRoutine = ZAMError (TOVAKEncodeContext::*)();

  // The stream is one long number, `low`, whose leading digits are written as soon as no carry can
  // reach them any more. Digits have 16 bits.
  struct RangeEncoder {
    uint64_t low = 0;
    int low_bits = 16;  // One more above them is a carry.
    uint32_t range = 0xFFFF;
    uint32_t held_digit = 0;
    size_t held_full_digits = 0;  // 0xFFFF digits after the held one.
  };

  // Appends the lowest `count` bits, 0 to 32; the others must be clear.
  void PutBits(uint32_t value, int count) {
    bits_ = bits_ << count | value;
    bit_count_ += count;
    if (bit_count_ >= 32) StoreWord();
  }
  void StoreWord();
  void DrainBuffer();
  ZAMError Status() const;

  void PutGammaCode(uint32_t value);
  bool PutHuffmanLeaf(TOVAKHuffmanTree& tree, int32_t symbol);
  void PutHuffmanSymbol(TOVAKHuffmanTree& tree, uint8_t symbol);
  void PutHuffmanLength(TOVAKHuffmanTree& tree, uint32_t length);

  void ReleaseHeldDigits(uint32_t carry);
  bool TryEncodeModelSymbol(TOVAKProbModel& model, int symbol);
  template <typename Value>
  size_t EncodeArithmeticValues(const Value* data, size_t count);

  void EncodeDictionaryLiteral(uint8_t byte);
  void EncodeDictionaryEscapes();

  uint64_t bits_ = 0;  // The latest bit is the lowest.
  int bit_count_ = 0;
  std::vector<uint8_t> buffer_;
  size_t buffer_used_ = 0;
  ZAMFileObject* output_file_ = nullptr;
  TOVAKEncodeContext* output_context_ = nullptr;
  bool output_failed_ = false;

  Routine routine_ = nullptr;
  FinishRoutine finish_routine_ = &TOVAKEncodeContext::FlushBits;

  bool tree_per_byte_ = false;
  std::unique_ptr<HuffmanTables> huffman_;

  RangeEncoder coder_;
  std::unique_ptr<ArithmeticTables> arithmetic_;

  std::unique_ptr<DictionaryModel> dictionary_;
  uint32_t dictionary_flags_ = 0;

  std::unique_ptr<YAVCipherBuffer> cipher_;
  size_t cipher_bytes_held_ = 0;
};

}  // namespace pimora
