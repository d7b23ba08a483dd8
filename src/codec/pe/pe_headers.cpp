#include "codec/pe/pe_headers.h"

#include <algorithm>
#include <string_view>

#include "base/io/binary_reader.h"
#include "base/io/file_object.h"

namespace pimora {
namespace {

using namespace std::string_view_literals;

constexpr uint32_t kNtHeadersPointer = 60;
constexpr uint32_t kSmallestNtHeaders = 228;
constexpr uint32_t kSignatureAndFileHeaderSize = 24;
constexpr uint32_t kRawAlignment = 512;

// In the optional header.
constexpr uint16_t kMagic64 = 0x20B;
constexpr uint32_t kSectionAlignmentField = 32;
constexpr uint32_t kImageSizeField = 56;
constexpr uint32_t kResourceTableField32 = 112;
constexpr uint32_t kResourceTableField64 = 128;

// In a section header.
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kVirtualSizeField = 8;
constexpr uint32_t kRawSizeField = 16;

uint32_t RoundUp(uint64_t value, uint64_t unit) {
  return static_cast<uint32_t>(unit == 0 ? value : (value + unit - 1) / unit * unit);
}

PESection ReadSection(BinaryReader& in, uint32_t header_offset) {
  PESection section;
  section.header_offset = header_offset;
  section.holds_resources = in.ReadText(8).starts_with(".rsrc\0"sv);
  in.Skip(4);  // The virtual size.
  section.address = in.ReadU32();
  section.raw_size = in.ReadU32();
  section.raw_offset = in.ReadU32();
  in.Skip(16);  // Relocations, line numbers and flags.
  return section;
}

}  // namespace

ZAMError PEHeaders::Read(ZAMFileObject& file) {
  const uint64_t length = file.GetLargeLength();
  if (length < kNtHeadersPointer + sizeof(uint32_t) || length > UINT32_MAX) return kInvalidPEImage;
  BinaryReader in(file);
  file.LargeSeek(kNtHeadersPointer);
  const uint32_t nt_headers = in.ReadU32();
  if (uint64_t{nt_headers} + kSmallestNtHeaders > length) return kInvalidPEImage;

  file.LargeSeek(nt_headers);
  if (in.ReadText(4) != "PE\0\0"sv) return kInvalidPEImage;
  in.Skip(2);  // The machine.
  const uint16_t section_count = in.ReadU16();
  in.Skip(12);  // The time stamp and the symbol table.
  optional_header_size_ = in.ReadU16();
  optional_header_offset_ = nt_headers + kSignatureAndFileHeaderSize;
  in.Skip(2 + optional_header_size_);
  if (optional_header_size_ < kImageSizeField + sizeof(uint32_t)) return kInvalidPEImage;
  if (!in.CanHold(section_count, kSectionHeaderSize)) return kInvalidPEImage;

  end_offset_ = optional_header_offset_ + optional_header_size_;
  sections_.resize(section_count);
  for (PESection& section : sections_) {
    section = ReadSection(in, end_offset_);
    end_offset_ += kSectionHeaderSize;
  }
  for (const PESection& section : sections_) {
    const bool overlaps_headers = section.holds_resources && section.raw_offset < end_offset_;
    if (overlaps_headers || uint64_t{section.raw_offset} + section.raw_size > length) {
      return u"セクションヘッダが不正です。";
    }
  }
  return in.Result(kInvalidPEImage);
}

const PESection* PEHeaders::FindResourceSection() const {
  const auto found = std::ranges::find(sections_, true, &PESection::holds_resources);
  return found != sections_.end() ? &*found : nullptr;
}

bool PEHeaders::IsLast(const PESection& section) const {
  return std::ranges::none_of(sections_, [&](const PESection& other) {
    return &other != &section && (other.address > section.address ||
                                  other.raw_offset + other.raw_size > section.raw_offset);
  });
}

uint32_t PEHeaders::ResizeResourceSection(std::span<uint8_t> front, uint32_t size) const {
  const PESection& section = *FindResourceSection();
  const uint32_t raw_size = RoundUp(size, kRawAlignment);
  StoreLittle(&front[section.header_offset + kVirtualSizeField], size);
  StoreLittle(&front[section.header_offset + kRawSizeField], raw_size);

  uint8_t* optional_header = &front[optional_header_offset_];
  const auto alignment = LoadLittle<uint32_t>(optional_header + kSectionAlignmentField);
  StoreLittle(optional_header + kImageSizeField, RoundUp(section.address + size, alignment));

  const bool is_64_bit = LoadLittle<uint16_t>(optional_header) == kMagic64;
  const uint32_t table_field = is_64_bit ? kResourceTableField64 : kResourceTableField32;
  if (table_field + 2 * sizeof(uint32_t) <= optional_header_size_) {
    StoreLittle(optional_header + table_field, section.address);
    StoreLittle(optional_header + table_field + sizeof(uint32_t), size);
  }
  return raw_size;
}

}  // namespace pimora
