/*
 * Decodes a packed resource block by block into a memory file.
 */
#include "app/resources.h"

#include "base/io/memory_file.h"
#include "codec/entropy/decode_context.h"
#include "platform/process/executable.h"

namespace pimora {

std::unique_ptr<ZAMFileObject> LoadResourceFile(std::string_view name) {
  constexpr size_t kBlockSize = 64 * 1024;
  std::optional<std::vector<uint8_t>> bytes = platform::ReadExecutableResource(name);
  if (!bytes) return nullptr;

  EMemoryFile coded(std::move(*bytes));
  TOVAKDecodeContext decoder(kBlockSize);
  decoder.AttachInputFile(&coded);
  decoder.PrepareDictionaryDecoder();

  auto plain = std::make_unique<EMemoryFile>();
  std::vector<uint8_t> block(kBlockSize);
  size_t count = 0;
  do {
    // A short block ends the loop: 70000 plain bytes come as 65536 and then 4464.
    count = decoder.DecodeDictionaryBytes(block.data(), kBlockSize);
    if (!plain->WriteExactly(block.data(), count)) return nullptr;
  } while (count == kBlockSize && !decoder.IsEndOfStream());
  // Writing left the position at the end, and the caller expects to read from the start.
  plain->Seek(0);
  return plain;
}

}  // namespace pimora
