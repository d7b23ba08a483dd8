// The directory at the start of a PE image's resource section: types, their names, and for each
// language of a name the place of its data.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pimora {

class ZAMFileObject;

// A type or a name: a number, which may also be written "#10", or a text.
class ResourceId {
 public:
  ResourceId(uint16_t number) : number_(number) {}
  explicit ResourceId(std::u16string_view text);

  bool IsNumber() const { return text_.empty(); }
  uint16_t GetNumber() const { return number_; }
  const std::u16string& GetText() const { return text_; }

  // In the order of a directory: texts ignoring ASCII case, then numbers.
  bool operator<(const ResourceId& other) const;
  bool operator==(const ResourceId& other) const { return !(*this < other) && !(other < *this); }

 private:
  uint16_t number_ = 0;
  std::u16string text_;
};

struct ResourcePlace {
  uint32_t address = 0;  // Relative to the image's base, as is the section's.
  uint32_t size = 0;
};

using ResourceLanguages = std::map<uint16_t, ResourcePlace>;
using ResourceNames = std::map<ResourceId, ResourceLanguages>;
using ResourceDirectory = std::map<ResourceId, ResourceNames>;

// The places are not checked. Empty when the directory itself is damaged.
std::optional<ResourceDirectory> ReadResourceDirectory(ZAMFileObject& file, uint32_t section_offset,
                                                       uint32_t section_size);

struct ResourceSectionLayout {
  std::vector<uint8_t> directory;
  uint32_t section_size = 0;  // With the data, which follows the directory.
};

// Gives every resource an address for its size. Empty when they do not fit in an image.
std::optional<ResourceSectionLayout> LayOutResourceSection(ResourceDirectory& resources,
                                                           uint32_t section_address);

}  // namespace pimora
