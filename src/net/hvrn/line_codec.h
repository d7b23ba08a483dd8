// The lines of the Hvrn protocol. Each carries one XML element with its attributes, in Shift_JIS:
//
//   <tag name="value"/>     plain, and accepted in every mode
//   #p:Base64               compressed
//   #c:Base64               enciphered
//   #pc:Base64              compressed, then enciphered
//
// The coders learn from line to line, so both peers must code every line, in the order of sending.
#pragma once

#include <memory>
#include <string>

#include "base/xml/description.h"
#include "codec/entropy/decode_context.h"
#include "codec/entropy/encode_context.h"

namespace pimora {

// Any other value is plain.
enum class HvrnCodecMode : uint32_t {
  kPlain = 0,
  kCompressed = 0x80000010,
  kEnciphered = 0x40000000,
  kCompressedAndEnciphered = 0xC0000010,
};

class HvrnLineCodec {
 public:
  HvrnLineCodec() = default;
  HvrnLineCodec(HvrnCodecMode mode, std::string_view key);

  // With its line end.
  ZAMError EncodeCommand(const EDescription& command, std::string& line);

  // Fails for a line that needs a coder this mode lacks. One without an element leaves `command`.
  ZAMError DecodeCommand(EDescription& command, std::string_view line);

 private:
  ZAMError Decompress(EStreamBuffer& bytes);
  ZAMError Decipher(EStreamBuffer& bytes);
  ZAMError Unwrap(EStreamBuffer& bytes, std::string_view line);

  std::unique_ptr<TOVAKEncodeContext> compressor_;
  std::unique_ptr<TOVAKEncodeContext> encipherer_;
  std::unique_ptr<TOVAKDecodeContext> decompressor_;
  std::unique_ptr<TOVAKDecodeContext> decipherer_;
};

}  // namespace pimora
