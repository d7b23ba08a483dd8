// The description of an image, animation or sound as a list of named tags.
//
// In the text, a line "#name" starts a tag and the lines after it are its value; a value line that
// starts with "#" has it doubled. Only CR LF ends a line. A text without a leading "#" is a
// comment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pimora {

// Scripts name tags by these numbers.
enum class YAVTag {
  kTitle,
  kVocalPlayer,
  kComposer,
  kArranger,
  kSource,
  kTrack,
  kReleaseDate,
  kGenre,
  kRewindPoint,
  kHotSpot,
  kResolution,
  kComment,
  kWords,
  kReferenceFile,
};

class YAVTagInfo {
 public:
  struct Entry {
    std::u16string name;
    std::u16string value;

    friend bool operator==(const Entry&, const Entry&) = default;
  };

  struct HotSpot {
    int32_t x = 0;
    int32_t y = 0;
  };

  // Replaces the tags. A leading byte-order mark is skipped, and an empty text holds no tags.
  void ParseDescription(std::u16string_view text);
  // Starts with a byte-order mark.
  std::u16string FormatDescription() const;

  void AddTag(YAVTag tag, std::u16string_view value);
  void Clear() { entries_.clear(); }

  // The first value of that name, or null.
  const std::u16string* GetTag(YAVTag tag) const;
  const std::u16string* FindTag(std::u16string_view name) const;
  const std::vector<Entry>& GetEntries() const { return entries_; }

  // Whatever is missing is 0.
  int32_t GetTrackNumber() const;
  int32_t GetRewindPoint() const;
  HotSpot GetHotSpot() const;
  int32_t GetResolution() const;  // In hundredths.
  // Fails unless all three are there; those before the gap are still set.
  ZAMError GetReleaseDate(int32_t& year, int32_t& month, int32_t& day) const;

 private:
  std::u16string_view ValueOf(YAVTag tag) const;

  std::vector<Entry> entries_;
};

}  // namespace pimora
