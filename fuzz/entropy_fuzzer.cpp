// The first byte picks a code. The rest is decoded as a stream, and must also survive a round trip.
#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "base/io/memory_file.h"
#include "codec/entropy/decode_context.h"
#include "codec/entropy/encode_context.h"

namespace pimora {
namespace {

// Counted in bytes. The same memory holds 32768 words of two bytes.
constexpr size_t kMaxOutput = 1 << 16;

enum Code { kGamma, kHuffman, kArithmetic, kDictionary, kCipher, kCodeCount };

// Variant matters only to Huffman here. The dictionary decoder gets no flag, so it must read
// streams written with or without repetitions.
void Prepare(TOVAKDecodeContext& in, int code, bool variant) {
  if (code == kGamma) {
    in.PrepareGammaDecoder();
    in.InitializeGammaDecoder();
  }
  if (code == kHuffman) in.PrepareHuffmanDecoder(variant);
  if (code == kArithmetic) in.PrepareArithmeticDecoder();
  if (code == kDictionary) in.PrepareDictionaryDecoder();
  if (code == kCipher) in.PrepareCipherDecoder("key");
}

void Prepare(TOVAKEncodeContext& out, int code, bool variant) {
  if (code == kGamma) out.PrepareGammaEncoder();
  if (code == kHuffman) out.PrepareHuffmanEncoder(variant);
  if (code == kArithmetic) out.PrepareArithmeticEncoder();
  if (code == kDictionary) {
    out.PrepareDictionaryEncoder(kDictionaryCopies | (variant ? kDictionaryRepetitions : 0u));
  }
  if (code == kCipher) out.PrepareCipherEncoder("key");
}

// Decodes the bytes as they stand, where any result will do, then encodes them and demands the
// same bytes back.
void Run(int code, bool variant, std::span<const uint8_t> bytes) {
  // Kept, because allocating the tables would take most of the time.
  static TOVAKDecodeContext in(64);
  static TOVAKEncodeContext out(64);
  static std::vector<int16_t> words(kMaxOutput / 2);

  EMemoryFile file;
  file.Open(bytes);
  // The static contexts outlive the file, so each call has to attach its own.
  in.AttachInputFile(&file);
  in.ClearBitBuffer();
  Prepare(in, code, variant);
  // The byte read below carries on in the stream where these words stopped.
  if (code == kArithmetic && variant) in.DecodeArithmeticWords(words.data(), words.size());
  in.ReadPrefetchedData(words.data(), kMaxOutput);

  file.Create();
  out.AttachOutputFile(&file);
  Prepare(out, code, variant);
  out.Encode(bytes.data(), bytes.size());
  if (out.Finish().Failed()) std::abort();

  // The decoder is still attached to this file, so after the rewind it reads what the encoder
  // wrote. Bits left from the first decoding must go before that.
  file.Seek(0);
  in.ClearBitBuffer();
  Prepare(in, code, variant);
  std::vector<uint8_t> decoded(bytes.size());
  // A short read shrinks the result, so the lengths differ and the comparison fails.
  decoded.resize(in.ReadPrefetchedData(decoded.data(), decoded.size()));
  if (!std::ranges::equal(decoded, bytes)) std::abort();
}

}  // namespace
}  // namespace pimora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input has no byte to choose with. A first byte of 7 gives 7 / 2 % 5 = 3, the
  // dictionary code, and being odd it sets the variant.
  if (size > 0)
    pimora::Run(data[0] / 2 % pimora::kCodeCount, data[0] % 2 != 0, {data + 1, size - 1});
  return 0;
}
