/*
 * Chains coding contexts between an entry's plain bytes and its file. Encoding goes through the
 * compressor, the cipher or both and then appends a check word over the plain bytes; decoding runs
 * the stages in reverse and compares that word. All Write() calls come before Finish(), and all
 * Read() calls before Verify().
 */
#include "codec/archive/entry_coders.h"

#include <algorithm>

#include "base/io/file_object.h"

namespace pimora {
namespace {

constexpr size_t kEncoderBufferSize = 16 * 1024;
constexpr size_t kDecoderBufferSize = 64 * 1024;
constexpr uint64_t kCheckWordSize = sizeof(EntryCheck::Word);

}  // namespace

void EntryCheck::Add(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The index carries on from earlier calls, so the word does not depend on how the data was
  // split: after 3 bytes, the next two go to bytes 3 and 0.
  for (size_t i = 0; i < size; ++i) word[(byte_count + i) % word.size()] ^= bytes[i];
  byte_count += size;
}

EntryEncoder::EntryEncoder(ZAMFileObject& file, TOVAKEncoding encoding, std::string_view password)
    : file_(file) {
  // The cipher is set up first because the compressor's output is attached to it.
  if (IsEnciphered(encoding)) {
    cipher_.emplace(kEncoderBufferSize);
    cipher_->AttachOutputFile(&file);
    cipher_->PrepareCipherEncoder(password);
  }
  if (IsCompressed(encoding)) {
    compressor_.emplace(kEncoderBufferSize);
    if (cipher_) {
      compressor_->AttachOutputContext(&*cipher_);
    } else {
      compressor_->AttachOutputFile(&file);
    }
    compressor_->PrepareDictionaryEncoder(kDictionaryCopies);
  }
}

size_t EntryEncoder::Write(const void* data, size_t size) {
  const size_t taken = (compressor_ ? compressor_ : cipher_)->Encode(data, size);
  check_.Add(data, taken);
  return taken;
}

ZAMError EntryEncoder::Finish() {
  // The compressor's last output goes into the cipher, so the compressor has to finish first. The
  // check word then follows unenciphered.
  if (compressor_) RETURN_IF_ERROR(compressor_->Finish());
  if (cipher_) RETURN_IF_ERROR(cipher_->Finish());
  return SuccessIf(file_.WriteExactly(check_.word.data(), check_.word.size()));
}

EntryDecoder::StoredInput::StoredInput(ZAMFileObject& file, uint64_t length)
    : TOVAKDecodeContext(kDecoderBufferSize), bytes_left_(length) {
  AttachInputFile(&file);
}

size_t EntryDecoder::StoredInput::ReadNextData(void* buffer, size_t size) {
  // Without this limit, filling the buffer would run on into the check word.
  const size_t count =
      TOVAKDecodeContext::ReadNextData(buffer, std::min<uint64_t>(size, bytes_left_));
  bytes_left_ -= count;
  return count;
}

// A record of 100 bytes has 96 stored ones and its check word at offset 96. One shorter than 4
// bytes counts as damaged from the start.
EntryDecoder::EntryDecoder(ZAMFileObject& file, uint64_t record_length, const TOVAKFileEntry& entry,
                           std::string_view password)
    : file_(file),
      plain_size_(entry.size),
      stored_size_(record_length - std::min(record_length, kCheckWordSize)),
      check_position_(file.GetLargePosition() + stored_size_),
      damaged_(record_length < kCheckWordSize),
      first_stage_(file, stored_size_) {
  if (!IsEnciphered(entry.encoding)) {
    first_stage_.PrepareDictionaryDecoder();
    return;
  }
  first_stage_.PrepareCipherDecoder(password);
  if (IsCompressed(entry.encoding)) {
    second_stage_.emplace(kDecoderBufferSize);
    second_stage_->AttachInputContext(&first_stage_);
    second_stage_->PrepareDictionaryDecoder();
  }
}

size_t EntryDecoder::Read(void* buffer, size_t size) {
  if (damaged_) return 0;
  // The request is cut to the plain bytes left, so reading at the end gives 0 without being
  // damage, while a short count after this is.
  size = std::min<uint64_t>(size, plain_size_ - check_.byte_count);
  TOVAKDecodeContext& last_stage = second_stage_ ? *second_stage_ : first_stage_;
  const size_t count = last_stage.ReadPrefetchedData(buffer, size);
  damaged_ = count < size;
  check_.Add(buffer, count);
  return count;
}

ZAMError EntryDecoder::Verify() {
  EntryCheck::Word stored;
  file_.LargeSeek(static_cast<int64_t>(check_position_));
  return SuccessIf(!damaged_ && file_.ReadExactly(stored.data(), stored.size()) &&
                   stored == check_.word);
}

}  // namespace pimora
