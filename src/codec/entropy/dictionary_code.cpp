// The dictionary code, the engine's general-purpose compressor. dictionary_model.h has the format.
#include <algorithm>
#include <span>

#include "codec/entropy/decode_context.h"
#include "codec/entropy/dictionary_model.h"
#include "codec/entropy/encode_context.h"

namespace pimora {
namespace {

using Copy = DictionaryModel::Copy;
constexpr int kEscape = TOVAKProbModel::kEscape;

// The run must go on from the last byte already appended. After an "a", the data "aaab" gives
// length 3, while "ab" gives 1, which is returned as 0 because a single byte is left to the
// literal code.
Copy FindRepetition(const DictionaryModel& dictionary, std::span<const uint8_t> data) {
  const size_t limit = std::min(data.size(), DictionaryModel::kMaxCopyLength);
  size_t length = 0;
  while (length < limit && data[length] == dictionary.LastByte()) ++length;
  return {DictionaryModel::kRepeatSlot, length >= 2 ? length : 0};
}

// Adds up the same symbols that the encoder would write for this copy: the escape of the current
// context unless that is the root, the root's escape, the slot and the length. The two must change
// together, or the choice rests on wrong prices.
int EstimateCopy(DictionaryModel& dictionary, Copy copy) {
  const auto context = dictionary.FindContext(dictionary.RecentBytes());
  int bits = dictionary.Root().EstimateCodeLength(kEscape);
  if (context.depth > 0) bits += context.model->EstimateCodeLength(kEscape);
  bits += dictionary.SlotModel().EstimateCodeLength(copy.slot);
  return bits + dictionary.LengthModel(copy.slot).EstimateCodeLength(static_cast<int>(copy.length));
}

// Prices the bytes with the models as they stand, moving only a local copy of the recent bytes, so
// nothing is appended or grown. A tie goes to the copy: with a budget of 10 and literals of 4 and
// 6 the budget reaches 0 and the answer is false.
bool LiteralsAreCheaper(DictionaryModel& dictionary, std::span<const uint8_t> bytes, int budget) {
  uint32_t recent_bytes = dictionary.RecentBytes();
  for (const uint8_t byte : bytes) {
    const TOVAKProbModel& model = *dictionary.FindContext(recent_bytes).model;
    const int index = model.FindSymbol(byte);
    budget -= index != TOVAKProbModel::kNotFound
                  ? model.EstimateEntryLength(index)
                  : model.EstimateCodeLength(kEscape) + dictionary.Root().EstimateCodeLength(byte);
    if (budget <= 0) return false;
    recent_bytes = recent_bytes << 8 | byte;
  }
  return true;
}

// The copy to code for the start of `data`; its length is 0 when a literal is better.
Copy ChooseCopy(DictionaryModel& dictionary, std::span<const uint8_t> data, uint32_t flags) {
  Copy best = (flags & kDictionaryCopies) != 0 ? dictionary.FindLongestCopy(data) : Copy{};
  if ((flags & kDictionaryRepetitions) != 0) {
    const Copy repetition = FindRepetition(dictionary, data);
    // At equal cost the repetition wins over the match.
    if (repetition.length > 0 && (best.length == 0 || EstimateCopy(dictionary, repetition) <=
                                                          EstimateCopy(dictionary, best))) {
      best = repetition;
    }
  }
  if (best.length == 0) return {};
  const int cost = EstimateCopy(dictionary, best);
  return LiteralsAreCheaper(dictionary, data.first(best.length), cost) ? Copy{} : best;
}

}  // namespace

void TOVAKDecodeContext::PrepareDictionaryDecoder() {
  Select(&TOVAKDecodeContext::DecodeDictionaryBytes);
  if (!dictionary_) dictionary_ = std::make_unique_for_overwrite<DictionaryModel>();
  // The model was allocated without clearing its plain fields, so they hold no usable values until
  // this call.
  dictionary_->Reset();
  // This already reads the first 32 bits of the stream, so the input must be attached and in
  // position before the Prepare call.
  RestartDictionaryDecoder();
}

void TOVAKDecodeContext::RestartDictionaryDecoder() {
  pending_ = 0;
  end_of_stream_ = false;
  InitializeArithmeticDecoder();
}

// Reads what follows the root's escape. False at the end code or the end of the input.
bool TOVAKDecodeContext::BeginDictionaryCopy() {
  const int slot = DecodeModelSymbol(dictionary_->SlotModel());
  // The slot model's escape and exhausted input both arrive here as a negative slot. Later decode
  // calls then return 0 until a restart.
  if (slot < 0) {
    end_of_stream_ = true;
    return false;
  }
  const int length = DecodeModelSymbol(dictionary_->LengthModel(slot));
  if (length < 0) return false;
  pending_ = static_cast<size_t>(length);
  copy_repeats_last_byte_ = slot == DictionaryModel::kRepeatSlot;
  // Taken before the copy's first byte is appended, since appending changes the last byte and its
  // ring. For the repeat slot the position is not used.
  copy_source_ = dictionary_->CopySource(slot);
  return true;
}

size_t TOVAKDecodeContext::DecodeDictionaryBytes(void* destination, size_t count) {
  if (!dictionary_ || end_of_stream_) return 0;
  DictionaryModel& dictionary = *dictionary_;
  auto* bytes = static_cast<uint8_t*>(destination);
  size_t done = 0;
  while (done < count) {
    // A copy may be longer than the room left in `destination`. The rest stays in `pending_` and
    // opens the next call.
    if (pending_ > 0) {
      const uint8_t byte =
          copy_repeats_last_byte_ ? dictionary.LastByte() : dictionary.ByteAt(copy_source_++);
      // Copied bytes enter the window and the rings one by one, just as the encoder appends them,
      // but they do not grow the tree.
      dictionary.Append(byte);
      bytes[done++] = byte;
      --pending_;
      continue;
    }

    const auto context = dictionary.FindContext(dictionary.RecentBytes());
    int symbol = 0;
    if (!DecodeEntry(*context.model, symbol)) break;
    if (symbol == kEscape && context.depth > 0) {
      if (!DecodeEntry(dictionary.Root(), symbol)) break;
      // The byte was new to this context, so it is added there, matching what the encoder does
      // after coding it in the root.
      if (symbol != kEscape && context.model->AddSymbol(symbol) == TOVAKProbModel::kNotFound) break;
    }
    if (symbol == kEscape) {
      if (!BeginDictionaryCopy()) break;
      continue;
    }
    bytes[done++] = static_cast<uint8_t>(symbol);
    // `context` is the one found before the byte was appended. Looking it up again afterwards
    // would give the context of the following byte.
    dictionary.AppendLiteral(static_cast<uint8_t>(symbol), context);
  }
  return done;
}

void TOVAKEncodeContext::PrepareDictionaryEncoder(uint32_t flags) {
  if (!dictionary_) dictionary_ = std::make_unique_for_overwrite<DictionaryModel>();
  dictionary_->Reset();
  dictionary_flags_ = flags;
  // Drops the range and any held digits of an earlier stream, so that they cannot run into this
  // one.
  coder_ = {};
  routine_ = &TOVAKEncodeContext::EncodeDictionaryBytes;
  finish_routine_ = &TOVAKEncodeContext::FinishArithmeticEncoder;
}

// A byte the context lacks costs two symbols, the context's escape and the byte in the root. It is
// then added to the context, which can code it directly next time.
void TOVAKEncodeContext::EncodeDictionaryLiteral(uint8_t byte) {
  const auto context = dictionary_->FindContext(dictionary_->RecentBytes());
  if (!TryEncodeModelSymbol(*context.model, byte)) {
    EncodeModelSymbol(*context.model, kEscape);
    EncodeModelSymbol(dictionary_->Root(), byte);
    context.model->AddSymbol(byte);
  }
  dictionary_->AppendLiteral(byte, context);
}

// At depth 0 the context is the root itself, so one escape is written instead of two. The decoder
// makes the same test on the depth before it reads a second symbol.
void TOVAKEncodeContext::EncodeDictionaryEscapes() {
  const auto context = dictionary_->FindContext(dictionary_->RecentBytes());
  if (context.depth > 0) EncodeModelSymbol(*context.model, kEscape);
  EncodeModelSymbol(dictionary_->Root(), kEscape);
}

// Copies are sought within the bytes of one call, so none spans two calls, and feeding small
// pieces shortens them. The result is `count` even if a write has failed; that shows in the status
// when finishing.
size_t TOVAKEncodeContext::EncodeDictionaryBytes(const void* data, size_t count) {
  if (!dictionary_) return 0;
  DictionaryModel& dictionary = *dictionary_;
  for (std::span rest(static_cast<const uint8_t*>(data), count); !rest.empty();) {
    const Copy copy = ChooseCopy(dictionary, rest, dictionary_flags_);
    if (copy.length == 0) {
      EncodeDictionaryLiteral(rest.front());
      rest = rest.subspan(1);
      continue;
    }
    EncodeDictionaryEscapes();
    EncodeModelSymbol(dictionary.SlotModel(), copy.slot);
    EncodeModelSymbol(dictionary.LengthModel(copy.slot), static_cast<int>(copy.length));
    // Uses Append() and not AppendLiteral(), as the decoder does for copies. Growing the tree on
    // one side alone would make the models differ from here on.
    for (const uint8_t byte : rest.first(copy.length)) dictionary.Append(byte);
    rest = rest.subspan(copy.length);
  }
  return count;
}

void TOVAKEncodeContext::EncodeDictionaryEnd() {
  if (!dictionary_) return;
  EncodeDictionaryEscapes();
  // Stands where a copy would have its slot, so the decoder meets it only after the same escapes.
  EncodeModelSymbol(dictionary_->SlotModel(), kEscape);
}

}  // namespace pimora
