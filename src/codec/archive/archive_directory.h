// One directory of an archive: its entries, sorted by name without regard to ASCII case, and the
// "DirEntry" record that stores them. Names are CP932 but are compared byte by byte, so that
// trail bytes are folded too; stored directories are in that order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pimora {

enum class TOVAKEncoding : uint32_t {
  kRaw = 0,
  kCompressed = 0x80000010,
  kEnciphered = 0x40000000,
  kCompressedAndEnciphered = 0xC0000010,
};

inline bool IsCompressed(TOVAKEncoding encoding) {
  return encoding == TOVAKEncoding::kCompressed ||
         encoding == TOVAKEncoding::kCompressedAndEnciphered;
}

inline bool IsEnciphered(TOVAKEncoding encoding) {
  return encoding == TOVAKEncoding::kEnciphered ||
         encoding == TOVAKEncoding::kCompressedAndEnciphered;
}

inline constexpr uint32_t kArchiveDirectoryAttribute = 0x10;

struct TOVAKFileEntry {
  bool IsDirectory() const { return (attributes & kArchiveDirectoryAttribute) != 0; }

  uint64_t size = 0;  // Before encoding.
  uint32_t attributes = 0;
  TOVAKEncoding encoding = TOVAKEncoding::kRaw;
  uint64_t offset = 0;  // Of the entry's record, within the record of its directory.
  uint64_t time = 0;    // The time and the extra data mean whatever the writer meant.
  std::vector<uint8_t> extra;
  std::string name;  // Not checked: it may be ".." or hold separators.
};

class TOVAKDirectory {
 public:
  std::span<const TOVAKFileEntry> GetEntries() const { return entries_; }

  // Pointers and references to entries last until the next one is added.
  const TOVAKFileEntry* FindFileEntry(std::string_view name) const;
  TOVAKFileEntry* FindFileEntry(std::string_view name);

  // An entry of the same name stays, behind the new one.
  TOVAKFileEntry& AddFileEntry(std::string_view name, uint32_t attributes = 0,
                               TOVAKEncoding encoding = TOVAKEncoding::kRaw, uint64_t time = 0);
  // Copies the entries of `other` in, replacing those of the same name.
  void MergeFileEntries(const TOVAKDirectory& other);

  ZAMError Parse(std::span<const uint8_t> record);
  std::vector<uint8_t> Serialize() const;

 private:
  std::vector<TOVAKFileEntry> entries_;
};

}  // namespace pimora
