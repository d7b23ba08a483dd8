// The way between an archive entry's plain bytes and its stored ones: compression, then the cipher,
// then a check word. Raw entries have none of the three and do not come here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "codec/archive/archive_directory.h"
#include "codec/entropy/decode_context.h"
#include "codec/entropy/encode_context.h"

namespace pimora {

// Counts the plain bytes. Byte k of the word is the XOR of those at positions k modulo 4.
struct EntryCheck {
  using Word = std::array<uint8_t, 4>;

  void Add(const void* data, size_t size);

  Word word{};
  uint64_t byte_count = 0;
};

class EntryEncoder {
 public:
  // Writes at the file's position.
  EntryEncoder(ZAMFileObject& file, TOVAKEncoding encoding, std::string_view password);

  size_t Write(const void* data, size_t size);
  ZAMError Finish();
  uint64_t GetPosition() const { return check_.byte_count; }

 private:
  ZAMFileObject& file_;
  std::optional<TOVAKEncodeContext> cipher_;
  std::optional<TOVAKEncodeContext> compressor_;
  EntryCheck check_;
};

class EntryDecoder {
 public:
  // The record is the next `record_length` bytes of the file.
  EntryDecoder(ZAMFileObject& file, uint64_t record_length, const TOVAKFileEntry& entry,
               std::string_view password);

  size_t Read(void* buffer, size_t size);
  // Fails unless what has been read fits the stored check word.
  ZAMError Verify();
  uint64_t GetPosition() const { return check_.byte_count; }

 private:
  // A context that stops before the check word.
  class StoredInput : public TOVAKDecodeContext {
   public:
    StoredInput(ZAMFileObject& file, uint64_t length);
    size_t ReadNextData(void* buffer, size_t size) override;

   private:
    uint64_t bytes_left_;
  };

  ZAMFileObject& file_;
  uint64_t plain_size_;
  uint64_t stored_size_;
  uint64_t check_position_;
  bool damaged_;
  StoredInput first_stage_;
  std::optional<TOVAKDecodeContext> second_stage_;
  EntryCheck check_;
};

}  // namespace pimora
