// The headers of a Portable Executable image, as far as finding and replacing its resource section
// takes. Both the 32-bit and the 64-bit form are understood.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"

namespace pimora {

class ZAMFileObject;

inline constexpr char16_t kInvalidPEImage[] = u"有効な PE イメージファイルではありません。";

struct PESection {
  bool holds_resources = false;
  uint32_t header_offset = 0;
  uint32_t address = 0;
  uint32_t raw_size = 0;
  uint32_t raw_offset = 0;
};

class PEHeaders {
 public:
  // Checks that the headers and every section lie within the file.
  ZAMError Read(ZAMFileObject& file);

  const PESection* FindResourceSection() const;
  // Whether the section can grow without running into another, in the file or in memory.
  bool IsLast(const PESection& section) const;

  // Corrects `front`, the file up to the resource section, for a section of a new size. Returns the
  // size that it takes in the file.
  uint32_t ResizeResourceSection(std::span<uint8_t> front, uint32_t size) const;

 private:
  uint32_t optional_header_offset_ = 0;
  uint32_t optional_header_size_ = 0;
  uint32_t end_offset_ = 0;
  std::vector<PESection> sections_;
};

}  // namespace pimora
