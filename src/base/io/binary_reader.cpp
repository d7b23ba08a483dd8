/*
 * Takes fields from a file or a byte span through ReadBytes(), where input is consumed and a short
 * read detected, while longer requests are broken into steps that stop at the first failure.
 */
#include "base/io/binary_reader.h"

#include <algorithm>

#include "base/io/file_object.h"

namespace pimora {

bool BinaryReader::ReadBytes(void* buffer, size_t size) {
  if (size == 0) return !failed_;
  if (!failed_) failed_ = file_ ? !file_->ReadExactly(buffer, size) : size > bytes_.size();
  // ReadExactly() may have filled part of the buffer before it failed, so all of it is cleared.
  if (failed_) {
    std::memset(buffer, 0, size);
    return false;
  }
  if (!file_) {
    std::memcpy(buffer, bytes_.data(), size);
    bytes_ = bytes_.subspan(size);
  }
  return true;
}

template <class Sequence>
Sequence BinaryReader::ReadSequence(uint64_t count) {
  constexpr uint64_t kFirstStep = 64 * 1024;
  Sequence sequence;
  while (sequence.size() < count) {
    const uint64_t held = sequence.size();
    // The first step is at most 64K elements and later ones at most double what is held, so a
    // count of 200000 arrives in steps of 65536, 65536 and 68928.
    const uint64_t step = std::min(count - held, std::max(held, kFirstStep));
    sequence.resize(held + step);
    if (!ReadBytes(&sequence[held], step * sizeof sequence[0])) return {};
  }
  return sequence;
}

std::vector<uint8_t> BinaryReader::ReadBlock(uint64_t size) {
  return ReadSequence<std::vector<uint8_t>>(size);
}

std::string BinaryReader::ReadText(uint64_t length) { return ReadSequence<std::string>(length); }

std::u16string BinaryReader::ReadWideText(uint64_t length) {
  return ReadSequence<std::u16string>(length);
}

// Reads rather than seeks, because pipes and coded archive entries cannot seek.
bool BinaryReader::Skip(uint64_t size) {
  uint8_t discarded[4096];
  while (size > 0 && !failed_) {
    const size_t step = std::min<uint64_t>(size, sizeof discarded);
    ReadBytes(discarded, step);
    size -= step;
  }
  return !failed_;
}

uint64_t BinaryReader::Remaining() const {
  return file_ ? file_->GetRemainingLength() : bytes_.size();
}

}  // namespace pimora
