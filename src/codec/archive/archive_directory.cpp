/*
 * Keeps a directory's entries in a sorted vector and converts them to and from their stored
 * record. Lookup and insertion share one binary search, so the order set by NameLess has to hold
 * after every change, and parsing restores it when a record arrives unsorted. ReadEntry() and
 * WriteEntry() mirror each other field by field and must be changed together.
 */
#include "codec/archive/archive_directory.h"

#include <algorithm>
#include <utility>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "base/text/characters.h"

namespace pimora {
namespace {

// An entry with no extra data and an empty name: 32 bytes of fixed fields and two 4-byte counts.
constexpr size_t kSmallestEntrySize = 40;

bool NameLess(std::string_view left, std::string_view right) {
  return zamCompareStringNoCase(left, right) < 0;
}

template <typename Entries>
auto PlaceOf(Entries& entries, std::string_view name) {
  return std::ranges::lower_bound(entries, name, NameLess, &TOVAKFileEntry::name);
}

TOVAKFileEntry ReadEntry(BinaryReader& in) {
  TOVAKFileEntry entry;
  entry.size = in.ReadU64();
  entry.attributes = in.ReadU32();
  // Unknown values are kept as they are; IsCompressed() and IsEnciphered() are both false for
  // them.
  entry.encoding = TOVAKEncoding{in.ReadU32()};
  entry.offset = in.ReadU64();
  entry.time = in.ReadU64();
  entry.extra = in.ReadBlock(in.ReadU32());
  entry.name = in.ReadCountedText();
  entry.name.resize(std::min(entry.name.find('\0'), entry.name.size()));
  return entry;
}

void WriteEntry(BinaryWriter& out, const TOVAKFileEntry& entry) {
  out.WriteU64(entry.size);
  out.WriteU32(entry.attributes);
  out.WriteU32(static_cast<uint32_t>(entry.encoding));
  out.WriteU64(entry.offset);
  out.WriteU64(entry.time);
  out.WriteU32(static_cast<uint32_t>(entry.extra.size()));
  out.WriteBytes(entry.extra);
  out.WriteCountedText(entry.name + '\0');
}

}  // namespace

const TOVAKFileEntry* TOVAKDirectory::FindFileEntry(std::string_view name) const {
  // The search gives the first name not less than the wanted one, which may be a different name,
  // so equality is tested too.
  const auto place = PlaceOf(entries_, name);
  return place != entries_.end() && EqualsNoCase(place->name, name) ? &*place : nullptr;
}

TOVAKFileEntry* TOVAKDirectory::FindFileEntry(std::string_view name) {
  return const_cast<TOVAKFileEntry*>(std::as_const(*this).FindFileEntry(name));
}

TOVAKFileEntry& TOVAKDirectory::AddFileEntry(std::string_view name, uint32_t attributes,
                                             TOVAKEncoding encoding, uint64_t time) {
  TOVAKFileEntry entry{
      .attributes = attributes, .encoding = encoding, .time = time, .name = std::string(name)};
  return *entries_.insert(PlaceOf(entries_, name), std::move(entry));
}

void TOVAKDirectory::MergeFileEntries(const TOVAKDirectory& other) {
  for (const TOVAKFileEntry& entry : other.entries_) {
    TOVAKFileEntry* existing = FindFileEntry(entry.name);
    (existing != nullptr ? *existing : AddFileEntry(entry.name)) = entry;
  }
}

ZAMError TOVAKDirectory::Parse(std::span<const uint8_t> record) {
  BinaryReader in(record);
  const uint32_t count = in.ReadU32();
  // Checked before the vector is allocated, so that a damaged count cannot ask for more entries
  // than the record could hold.
  if (!in.CanHold(count, kSmallestEntrySize)) return zamErrGeneral;

  std::vector<TOVAKFileEntry> entries(count);
  for (TOVAKFileEntry& entry : entries) entry = ReadEntry(in);
  RETURN_IF_ERROR(in.Result());
  if (!std::ranges::is_sorted(entries, NameLess, &TOVAKFileEntry::name)) {
    std::ranges::sort(entries, NameLess, &TOVAKFileEntry::name);
  }
  // Reached only when everything could be read, so a failed parse leaves the old entries.
  entries_ = std::move(entries);
  return zamErrSuccess;
}

// Sizes and offsets have a fixed width, so filling them in later does not change the record's
// length.
std::vector<uint8_t> TOVAKDirectory::Serialize() const {
  std::vector<uint8_t> record;
  BinaryWriter out(record);
  out.WriteU32(static_cast<uint32_t>(entries_.size()));
  for (const TOVAKFileEntry& entry : entries_) WriteEntry(out, entry);
  return record;
}

}  // namespace pimora
