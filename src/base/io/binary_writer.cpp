/*
 * Appends fields to a file or a byte vector through WriteBytes(), which picks the target and drops
 * everything after a failure.
 */
#include "base/io/binary_writer.h"

#include <algorithm>

#include "base/io/file_object.h"

namespace pimora {

void BinaryWriter::WriteBytes(const void* buffer, size_t size) {
  if (failed_) return;
  if (file_) {
    failed_ = !file_->WriteExactly(buffer, size);
    return;
  }
  const auto* first = static_cast<const uint8_t*>(buffer);
  bytes_->insert(bytes_->end(), first, first + size);
}

void BinaryWriter::WriteZeros(size_t size) {
  static constexpr uint8_t kZeros[256] = {};
  while (size > 0) {
    // 600 zeros go out as 256, 256 and 88.
    const size_t step = std::min(size, sizeof kZeros);
    WriteBytes(kZeros, step);
    size -= step;
  }
}

void BinaryWriter::WriteCountedText(std::string_view text) {
  WriteU32(static_cast<uint32_t>(text.size()));
  WriteText(text);
}

void BinaryWriter::WriteCountedWideText(std::u16string_view text) {
  // The length counts char16_t units, not bytes: 5 units are stored as the number 5 and then 10
  // bytes.
  WriteU32(static_cast<uint32_t>(text.size()));
  WriteWideText(text);
}

}  // namespace pimora
