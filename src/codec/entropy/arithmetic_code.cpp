// The 16-bit range coder, and the byte and word codes on it. Each value is a symbol of the model
// chosen by the value before it; a zero is followed by the number of further zeros, and a word that
// is no signed byte is the escape and its two bytes.
#include <algorithm>
#include <bit>
#include <cassert>

#include "codec/entropy/coder_tables.h"
#include "codec/entropy/decode_context.h"
#include "codec/entropy/encode_context.h"

namespace pimora {
namespace {

constexpr int kDigitBits = 16;
constexpr uint32_t kFullDigit = 0xFFFF;

// The part of the range that belongs to one entry, scaled up until its top bit is set again.
struct Interval {
  // With a total of 4, a range of 65535 and an entry of count 1 after a cumulative 1, low is 16384
  // and range 16383; two leading zeros give a shift of 2 and a range of 65532. Rounding low up
  // matches the rounding down in the decoder's target, so both sides agree where an entry begins.
  // A total of at most 0x8000 and a count above 0 keep the products within 32 bits and the range
  // above 0.
  Interval(const TOVAKProbModel& model, int index, uint32_t cumulative, uint32_t whole_range)
      : low((cumulative * whole_range + model.total - 1) / model.total),
        range(model.entries[index].count * whole_range / model.total),
        shift(std::countl_zero(static_cast<uint16_t>(range))) {
    range <<= shift;
  }

  // The order of these members matters: shift is computed from range, which must be initialised
  // first.
  uint32_t low;
  uint32_t range;
  int shift;
};

}  // namespace

void TOVAKDecodeContext::InitializeArithmeticDecoder() {
  const bool started = HaveBits(32);
  // The code must lie below a 16-bit range, so the upper 16 of these bits have to be 0. With too
  // little input the range becomes 0, and every decoding step then fails at its first test.
  code_ = started ? TakeBits(32) : 0;
  range_ = started ? kFullDigit : 0;
}

int TOVAKDecodeContext::DecodeModelIndex(const TOVAKProbModel& model) {
  // Only damage puts the code outside the range. Inside it, the search ends within the model.
  if (code_ >= range_) return kNoModelEntry;
  // Since code_ is below range_, the target is below the total, which is what ends the search
  // without a check of the index. With counts 1, 1, 2, a range of 65535 and a code of 20000, the
  // target is 1 and the entry is index 1.
  const uint32_t target = code_ * model.total / range_;
  int index = 0;
  uint32_t cumulative = 0;
  while (cumulative + model.entries[index].count <= target) {
    cumulative += model.entries[index++].count;
  }

  const Interval interval(model, index, cumulative, range_);
  if (!HaveBits(interval.shift)) {
    // An empty range makes the failure last: later calls cannot decode from a half-updated state.
    range_ = 0;
    return kNoModelEntry;
  }
  code_ = (code_ - interval.low) << interval.shift | TakeBits(interval.shift);
  range_ = interval.range;
  return index;
}

// The interval is taken with the old counts and the symbol counted afterwards, the same order as
// in EncodeModelIndex(). If one side changed it, the models would drift apart.
bool TOVAKDecodeContext::DecodeEntry(TOVAKProbModel& model, int& symbol) {
  const int index = DecodeModelIndex(model);
  if (index == kNoModelEntry) return false;
  symbol = model.entries[index].symbol;
  model.IncreaseSymbol(index);
  return true;
}

// Callers take a negative result as failure, so this serves the byte and zero-run models. The
// context models go through DecodeEntry(), which reports success apart from the symbol.
int TOVAKDecodeContext::DecodeModelSymbol(TOVAKProbModel& model) {
  int symbol = 0;
  return DecodeEntry(model, symbol) ? symbol : kNoModelEntry;
}

// The input must be attached by now, because the first 32 bits are taken here.
void TOVAKDecodeContext::PrepareArithmeticDecoder() {
  Select(&TOVAKDecodeContext::DecodeArithmeticBytes);
  if (!arithmetic_) arithmetic_ = std::make_unique_for_overwrite<ArithmeticTables>();
  arithmetic_->Reset();
  InitializeArithmeticDecoder();
}

template <typename Value>
size_t TOVAKDecodeContext::DecodeArithmeticValues(Value* destination, size_t count) {
  if (!arithmetic_) return 0;
  ArithmeticTables& tables = *arithmetic_;
  size_t done = 0;
  while (done < count) {
    // A run may be longer than the room left in the destination; the rest waits in pending_ for
    // the next call.
    if (pending_ > 0) {
      const size_t zeros = std::min(pending_, count - done);
      std::fill_n(destination + done, zeros, Value{0});
      done += zeros;
      pending_ -= zeros;
      continue;
    }

    int symbol = 0;
    if (!DecodeEntry(tables.CurrentModel(), symbol)) break;
    if (sizeof(Value) > 1 && symbol == TOVAKProbModel::kEscape) {
      // If the high byte fails, the low one fails too, so one test after both is enough.
      const int high = DecodeModelSymbol(tables.high_bytes);
      const int low = DecodeModelSymbol(tables.low_bytes);
      if (high < 0 || low < 0) break;
      destination[done++] = static_cast<Value>(high << 8 | low);
      tables.context = ArithmeticTables::kAfterEscape;
      continue;
    }

    // The symbol is the low byte of the value, and the cast restores its sign: 0xFE becomes -2.
    destination[done++] = static_cast<int8_t>(symbol);
    tables.context = symbol & 0xFF;
    if (symbol == 0) {
      const int further_zeros = DecodeModelSymbol(tables.zero_runs);
      if (further_zeros < 0) break;
      pending_ = static_cast<size_t>(further_zeros);
    }
  }
  return done;
}

size_t TOVAKDecodeContext::DecodeArithmeticBytes(void* destination, size_t count) {
  return DecodeArithmeticValues(static_cast<int8_t*>(destination), count);
}

size_t TOVAKDecodeContext::DecodeArithmeticWords(int16_t* destination, size_t count) {
  return DecodeArithmeticValues(destination, count);
}

// Writes the digits that a carry could still have changed. With 0x1234 held, two full digits
// behind it and a carry of 1, the output is 0x1235, 0, 0.
void TOVAKEncodeContext::ReleaseHeldDigits(uint32_t carry) {
  PutBits(coder_.held_digit + carry, kDigitBits);
  for (; coder_.held_full_digits > 0; --coder_.held_full_digits) {
    PutBits((kFullDigit + carry) & kFullDigit, kDigitBits);
  }
}

void TOVAKEncodeContext::EncodeModelIndex(TOVAKProbModel& model, int index, uint32_t cumulative) {
  const Interval interval(model, index, cumulative, coder_.range);
  model.IncreaseSymbol(index);
  coder_.low = (coder_.low + interval.low) << interval.shift;
  coder_.low_bits += interval.shift;
  coder_.range = interval.range;
  if (coder_.low_bits < 2 * kDigitBits) return;

  coder_.low_bits -= kDigitBits;
  // This can have 17 bits, the top one being a carry into the digits held back.
  const auto digit = static_cast<uint32_t>(coder_.low >> coder_.low_bits);
  coder_.low &= (uint64_t{1} << coder_.low_bits) - 1;
  // A full digit would pass a later carry on to the digit before it, so it is just counted until
  // the next other digit settles the matter.
  if (digit == kFullDigit) {
    ++coder_.held_full_digits;
  } else {
    ReleaseHeldDigits(digit >> kDigitBits);
    coder_.held_digit = digit & kFullDigit;
  }
}

// Sums the counts in entry order, as the decoder's search does. A symbol that is not in the model
// writes nothing.
bool TOVAKEncodeContext::TryEncodeModelSymbol(TOVAKProbModel& model, int symbol) {
  uint32_t cumulative = 0;
  for (uint32_t index = 0; index < model.entry_count; ++index) {
    if (model.entries[index].symbol == symbol) {
      EncodeModelIndex(model, static_cast<int>(index), cumulative);
      return true;
    }
    cumulative += model.entries[index].count;
  }
  return false;
}

void TOVAKEncodeContext::EncodeModelSymbol(TOVAKProbModel& model, int symbol) {
  // The call stays outside the assertion, which disappears in builds with NDEBUG, and the encoding
  // with it.
  [[maybe_unused]] const bool found = TryEncodeModelSymbol(model, symbol);
  assert(found);
}

ZAMError TOVAKEncodeContext::FinishArithmeticEncoder() {
  // The last carry has to reach the held digits before they are written; the remaining low bits
  // follow without it.
  const uint64_t carry = coder_.low >> coder_.low_bits;
  ReleaseHeldDigits(static_cast<uint32_t>(carry));
  PutBits(static_cast<uint32_t>(coder_.low - (carry << coder_.low_bits)), coder_.low_bits);
  coder_ = {};
  return FlushBits();
}

void TOVAKEncodeContext::PrepareArithmeticEncoder() {
  if (!arithmetic_) arithmetic_ = std::make_unique_for_overwrite<ArithmeticTables>();
  arithmetic_->Reset();
  coder_ = {};
  routine_ = &TOVAKEncodeContext::EncodeArithmeticBytes;
  finish_routine_ = &TOVAKEncodeContext::FinishArithmeticEncoder;
}

template <typename Value>
size_t TOVAKEncodeContext::EncodeArithmeticValues(const Value* data, size_t count) {
  if (!arithmetic_) return 0;
  ArithmeticTables& tables = *arithmetic_;
  for (size_t done = 0; done < count;) {
    const Value value = data[done++];
    // Never true for bytes. The word 300 is sent as the escape, 0x01 and 0x2C.
    if (value != static_cast<int8_t>(value)) {
      EncodeModelSymbol(tables.CurrentModel(), TOVAKProbModel::kEscape);
      EncodeModelSymbol(tables.high_bytes, value >> 8 & 0xFF);
      EncodeModelSymbol(tables.low_bytes, value & 0xFF);
      tables.context = ArithmeticTables::kAfterEscape;
      continue;
    }

    EncodeModelSymbol(tables.CurrentModel(), value & 0xFF);
    tables.context = value & 0xFF;
    if (value == 0) {
      // A run ends with this call's data or at the largest symbol: 300 zeros are sent as 0, 255,
      // 0, 43.
      const size_t limit = std::min(count - done, ArithmeticTables::kMaxFurtherZeros);
      size_t further_zeros = 0;
      while (further_zeros < limit && data[done + further_zeros] == 0) ++further_zeros;
      EncodeModelSymbol(tables.zero_runs, static_cast<int>(further_zeros));
      done += further_zeros;
    }
  }
  return count;
}

size_t TOVAKEncodeContext::EncodeArithmeticBytes(const void* data, size_t count) {
  return EncodeArithmeticValues(static_cast<const int8_t*>(data), count);
}

size_t TOVAKEncodeContext::EncodeArithmeticWords(const int16_t* data, size_t count) {
  return EncodeArithmeticValues(data, count);
}

}  // namespace pimora
