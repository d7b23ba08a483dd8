// The reading end of every entropy-coded stream: a bit reader, and the decoders on top of it.
//
// A stream is a sequence of big-endian 32-bit words, read from the top bit down. A Prepare call
// selects and resets one stream decoder but leaves the bit reader alone, so raw bits, single
// symbols and several coded streams can follow each other in one input. Nothing reports an error:
// at the end of the input, or on damage, a decoder produces fewer bytes than it was asked for.
//
// A context belongs to one thread. It can decode ahead on a second one, and between
// RequestPrefetch() and the next ReadPrefetchedData() its owner must not read from it otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/object.h"
#include "codec/entropy/huffman_tree.h"
#include "codec/entropy/prob_model.h"

namespace pimora {

class DictionaryModel;
class HuffmanTables;
class ReadAhead;
class YAVCipherBuffer;
class ZAMFileObject;
struct ArithmeticTables;

class TOVAKDecodeContext : public ZAMObject {
  ZAM_CLASS(TOVAKDecodeContext, ZAMObject);

  // What the readers of the same name give at the end of the input.
  static constexpr int kNoBit = 1;
  static constexpr int32_t kNoGammaCode = -1;
  static constexpr int32_t kNoHuffmanSymbol = 0x7FFFFFFF;
  static constexpr int kNoModelEntry = -1;
  // The input is taken in big-endian words of this many bytes.
  static constexpr size_t kWordSize = 4;

  explicit TOVAKDecodeContext(size_t buffer_size);
  ~TOVAKDecodeContext() override;

  // Inputs are borrowed. Attaching one replaces the other.
  void AttachInputFile(ZAMFileObject* file);
  void AttachInputContext(TOVAKDecodeContext* context);

  // Fetches more input; 0 at its end. Override it to be the source.
  virtual size_t ReadNextData(void* buffer, size_t size);

  // Forgets everything read or decoded ahead, so the next bit comes from the input's position.
  void ClearBitBuffer();

  // 0 or -1 (all ones), or kNoBit.
  int ReadBit() { return HaveBits(1) ? -static_cast<int>(TakeBits(1)) : kNoBit; }
  // 1 to 32 bits, the first one highest; 0 at the end of the input.
  uint32_t ReadBits(int count) { return HaveBits(count) ? TakeBits(count) : 0; }
  // 1 or more, or kNoGammaCode.
  int32_t ReadGammaCode();

  // One symbol of a tree of bytes or of run lengths, or kNoHuffmanSymbol. Trees stop adapting when
  // they are full unless PrepareHuffmanDecoder(true) was the last such call.
  int32_t DecodeHuffmanSymbol(TOVAKHuffmanTree& tree);
  int32_t DecodeHuffmanLength(TOVAKHuffmanTree& tree);

  // Starts the range coder on the next 32 bits, keeping all models.
  void InitializeArithmeticDecoder();
  // The index of the next entry, or kNoModelEntry. The model is not updated.
  int DecodeModelIndex(const TOVAKProbModel& model);
  // The next symbol, counted in the model; -1 for both the escape and the end of the input.
  int DecodeModelSymbol(TOVAKProbModel& model);

  void PrepareGammaDecoder();
  // Starts a segment, which is what one EncodeGammaBytes() call wrote.
  void InitializeGammaDecoder();
  size_t DecodeGammaBytes(void* destination, size_t count);

  void PrepareHuffmanDecoder(bool tree_per_byte);
  size_t DecodeHuffmanBytes(void* destination, size_t count);

  void PrepareArithmeticDecoder();
  size_t DecodeArithmeticBytes(void* destination, size_t count);
  size_t DecodeArithmeticWords(int16_t* destination, size_t count);

  void PrepareDictionaryDecoder();
  // Starts on a further message that the encoder coded after finishing the last one. The models
  // and the window carry over. Call it after ClearBitBuffer(), with the message as the input.
  void RestartDictionaryDecoder();
  size_t DecodeDictionaryBytes(void* destination, size_t count);
  // Whether the dictionary stream's end code has been met.
  bool IsEndOfStream() const { return end_of_stream_; }

  void PrepareCipherDecoder(std::string_view password);
  size_t DecodeCipherBytes(void* destination, size_t count);

  // Reads from the selected stream decoder, starting with what was decoded ahead.
  size_t ReadPrefetchedData(void* destination, size_t count);

  // Starts the thread that decodes ahead. Without it RequestPrefetch() does nothing.
  void BeginPrefetch();
  void RequestPrefetch(size_t count);
  // Waits until the thread has stopped using the input, and drops what it decoded. Call this when
  // abandoning a stream half way.
  void DiscardPrefetchedData();

 private:
  using Routine = size_t (TOVAKDecodeContext::*)(void*, size_t);

  bool HaveBits(int count) { return bit_count_ >= count || LoadWord(); }
  uint32_t TakeBits(int count) {
    const auto value = static_cast<uint32_t>(bits_ >> 32 >> (32 - count));
    bits_ <<= count;
    bit_count_ -= count;
    return value;
  }
  bool LoadWord();
  bool FillBuffer();

  void Select(Routine routine);
  size_t RunDecoder(void* destination, size_t count);
  int32_t DecodeHuffmanLeaf(TOVAKHuffmanTree& tree);
  int32_t DecodeByteSymbol(TOVAKHuffmanTree& tree);
  int32_t ReadLengthLiteral(TOVAKHuffmanTree& tree);
  int32_t DecodeFrozenLeaf(TOVAKHuffmanTree& tree);
  int WalkToLeaf(const TOVAKHuffmanTree& tree, int node);
  size_t DecodeAdaptiveBytes(HuffmanTables& tables, uint8_t* bytes, size_t count, bool& ended);
  size_t DecodeFrozenBytes(HuffmanTables& tables, uint8_t* bytes, size_t count);
  bool DecodeEntry(TOVAKProbModel& model, int& symbol);
  template <typename Value>
  size_t DecodeArithmeticValues(Value* destination, size_t count);
  bool BeginDictionaryCopy();
  bool RestoreCipherBlock();

  uint64_t bits_ = 0;  // The next bit is the highest.
  int bit_count_ = 0;
  std::vector<uint8_t> buffer_;
  size_t buffer_position_ = 0;
  size_t buffer_end_ = 0;
  ZAMFileObject* input_file_ = nullptr;
  TOVAKDecodeContext* input_context_ = nullptr;

  Routine routine_ = nullptr;
  size_t pending_ = 0;  // What is left of the current run or copy.
  bool run_is_nonzero_ = false;

  bool tree_per_byte_ = false;
  std::unique_ptr<HuffmanTables> huffman_;

  uint32_t code_ = 0;
  uint32_t range_ = 0;  // 0 once the range coder has failed.
  std::unique_ptr<ArithmeticTables> arithmetic_;

  std::unique_ptr<DictionaryModel> dictionary_;
  bool copy_repeats_last_byte_ = false;
  uint16_t copy_source_ = 0;
  bool end_of_stream_ = false;

  std::unique_ptr<YAVCipherBuffer> cipher_;
  size_t cipher_bytes_left_ = 0;

  std::unique_ptr<ReadAhead> read_ahead_;  // Last, so that its thread ends first.
};

}  // namespace pimora
