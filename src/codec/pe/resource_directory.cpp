#include "codec/pe/resource_directory.h"

#include <utility>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "base/io/file_object.h"
#include "base/text/characters.h"

namespace pimora {
namespace {

constexpr uint32_t kTableHeaderSize = 16;
constexpr uint32_t kTableCountsOffset = 12;
constexpr uint32_t kTableEntrySize = 8;
constexpr uint32_t kDataEntrySize = 16;
constexpr uint32_t kDataAlignment = 8;
constexpr uint32_t kIdIsText = 0x80000000;
constexpr uint32_t kTargetIsTable = 0x80000000;
constexpr uint64_t kMaxImageSize = 0x7FFFFFFF;

std::optional<uint16_t> ParseNumberedId(std::u16string_view text) {
  if (text.size() < 2 || text.front() != u'#') return std::nullopt;
  uint32_t number = 0;
  for (const char16_t digit : text.substr(1)) {
    number = number * 10 + (digit - u'0');
    if (!IsDecimalDigit(digit) || number > UINT16_MAX) return std::nullopt;
  }
  return static_cast<uint16_t>(number);
}

uint64_t AlignData(uint64_t offset) {
  return (offset + kDataAlignment - 1) / kDataAlignment * kDataAlignment;
}

class DirectoryReader {
 public:
  DirectoryReader(ZAMFileObject& file, uint32_t section_offset, uint32_t section_size)
      : file_(file),
        in_(file),
        section_offset_(section_offset),
        section_size_(section_size),
        budget_(4 * uint64_t{section_size}) {}

  std::optional<ResourceDirectory> ReadAll() {
    ResourceDirectory resources;
    for (const Entry& type : ReadTable(kTargetIsTable)) {
      ResourceNames& names = resources[ReadId(type.id)];
      for (const Entry& name : ReadTable(type.target)) {
        ResourceLanguages& languages = names[ReadId(name.id)];
        for (const Entry& language : ReadTable(name.target)) {
          MoveTo(language.target, kDataEntrySize);
          languages[static_cast<uint16_t>(language.id)] = {in_.ReadU32(), in_.ReadU32()};
        }
      }
    }
    if (in_.Failed()) return std::nullopt;
    return resources;
  }

 private:
  struct Entry {
    uint32_t id;
    uint32_t target;
  };

  // Tables may point at each other's children, so the total read is limited as well as each place.
  bool MoveTo(uint64_t offset, uint64_t size) {
    if (offset + size > section_size_ || size > budget_) in_.Fail();
    if (in_.Failed()) return false;
    budget_ -= size;
    file_.LargeSeek(static_cast<int64_t>(section_offset_ + offset));
    return true;
  }

  std::vector<Entry> ReadTable(uint32_t target) {
    const uint32_t offset = target ^ kTargetIsTable;
    if (!MoveTo(offset, kTableHeaderSize)) return {};
    in_.Skip(kTableCountsOffset);
    const uint64_t named_count = in_.ReadU16();
    const uint64_t count = named_count + in_.ReadU16();
    if (!MoveTo(uint64_t{offset} + kTableHeaderSize, count * kTableEntrySize)) return {};
    std::vector<Entry> entries(count);
    for (Entry& entry : entries) entry = {in_.ReadU32(), in_.ReadU32()};
    return entries;
  }

  ResourceId ReadId(uint32_t id) {
    if ((id & kIdIsText) == 0) return static_cast<uint16_t>(id);
    const uint64_t offset = id ^ kIdIsText;
    MoveTo(offset, sizeof(uint16_t));
    const uint16_t length = in_.ReadU16();
    MoveTo(offset + sizeof(uint16_t), length * sizeof(char16_t));
    return ResourceId(in_.ReadWideText(length));
  }

  ZAMFileObject& file_;
  BinaryReader in_;
  uint64_t section_offset_;
  uint64_t section_size_;
  uint64_t budget_;
};

// Lays the directory out as all tables, then the names, then the data entries.
class DirectoryBuilder {
 public:
  std::optional<ResourceSectionLayout> Build(ResourceDirectory& resources,
                                             uint32_t section_address) {
    if (!AddTable(resources)) return std::nullopt;
    BinaryWriter out(bytes_);
    for (const auto& [field, text] : texts_) {
      PointAtEnd(field, kIdIsText);
      out.WriteU16(static_cast<uint16_t>(text->size()));
      out.WriteWideText(*text);
    }
    bytes_.resize(AlignData(bytes_.size()));

    uint64_t end = bytes_.size() + places_.size() * kDataEntrySize;
    for (const auto& [field, place] : places_) {
      place->address = static_cast<uint32_t>(section_address + end);
      end = AlignData(end + place->size);
      PointAtEnd(field, 0);
      out.WriteU32(place->address);
      out.WriteU32(place->size);
      out.WriteZeros(kDataEntrySize - sizeof(ResourcePlace));  // Code page and a reserved word.
    }
    if (section_address + end > kMaxImageSize) return std::nullopt;
    return ResourceSectionLayout{std::move(bytes_), static_cast<uint32_t>(end)};
  }

 private:
  template <typename Table>
  bool AddTable(Table& table) {
    if (table.size() > UINT16_MAX) return false;
    const size_t start = bytes_.size();
    bytes_.resize(start + kTableHeaderSize + table.size() * kTableEntrySize);

    uint16_t named_count = 0;
    size_t field = start + kTableHeaderSize;
    for (auto& [id, child] : table) {
      if (!ResourceId(id).IsNumber()) ++named_count;
      if (!AddId(field, id) || !AddTarget(field + sizeof(uint32_t), child)) return false;
      field += kTableEntrySize;
    }
    uint8_t* counts = &bytes_[start + kTableCountsOffset];
    StoreLittle(counts, named_count);
    StoreLittle(counts + sizeof named_count, static_cast<uint16_t>(table.size() - named_count));
    return true;
  }

  bool AddId(size_t field, const ResourceId& id) {
    StoreLittle<uint32_t>(&bytes_[field], id.GetNumber());
    if (!id.IsNumber()) texts_.emplace_back(field, &id.GetText());
    return id.GetText().size() <= UINT16_MAX;
  }

  template <typename Table>
  bool AddTarget(size_t field, Table& table) {
    PointAtEnd(field, kTargetIsTable);
    return AddTable(table);
  }

  bool AddTarget(size_t field, ResourcePlace& place) {
    places_.emplace_back(field, &place);
    return true;
  }

  void PointAtEnd(size_t field, uint32_t flag) {
    StoreLittle(&bytes_[field], static_cast<uint32_t>(bytes_.size()) | flag);
  }

  std::vector<uint8_t> bytes_;
  // What is still to be written, each with the field that must point at it.
  std::vector<std::pair<size_t, const std::u16string*>> texts_;
  std::vector<std::pair<size_t, ResourcePlace*>> places_;
};

}  // namespace

ResourceId::ResourceId(std::u16string_view text) {
  if (const std::optional<uint16_t> number = ParseNumberedId(text)) {
    number_ = *number;
  } else {
    text_ = text;
  }
}

bool ResourceId::operator<(const ResourceId& other) const {
  if (IsNumber() != other.IsNumber()) return other.IsNumber();
  if (IsNumber()) return number_ < other.number_;
  return zamCompareWideStringNoCase(text_, other.text_) < 0;
}

std::optional<ResourceDirectory> ReadResourceDirectory(ZAMFileObject& file, uint32_t section_offset,
                                                       uint32_t section_size) {
  return DirectoryReader(file, section_offset, section_size).ReadAll();
}

std::optional<ResourceSectionLayout> LayOutResourceSection(ResourceDirectory& resources,
                                                           uint32_t section_address) {
  return DirectoryBuilder().Build(resources, section_address);
}

}  // namespace pimora
