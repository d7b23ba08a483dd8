/*
 * Turns description text into an ordered list of name and value entries and back, and reads
 * numbers out of single values. ParseDescription() replaces the list and FormatDescription()
 * writes it out in the same order, so the two must agree on line ends and on doubled "#" signs.
 * The typed getters go through ValueOf(), which gives an empty text for an absent tag, and parse
 * the value anew at each call. Nothing is cached, and a name may occur more than once, in which
 * case lookups find the first.
 */
#include "codec/container/tag_info.h"

#include <algorithm>
#include <array>

#include "base/text/characters.h"
#include "base/text/text_stream.h"

namespace pimora {
namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr std::u16string_view kLineEnd = u"\r\n";

// Indexed by YAVTag, so the order must follow the enumeration.
constexpr std::array<std::u16string_view, 14> kTagNames = {
    u"title", u"vocal-player", u"composer", u"arranger",   u"source",  u"track", u"release-date",
    u"genre", u"rewind-point", u"hot-spot", u"resolution", u"comment", u"words", u"reference-file"};

// Empty for a number that names no tag.
std::u16string_view NameOf(YAVTag tag) {
  // A negative number becomes a huge index here and fails the range check too.
  const auto index = static_cast<size_t>(tag);
  return index < kTagNames.size() ? kTagNames[index] : std::u16string_view();
}

// With its line end, if it has one.
std::u16string_view TakeLine(std::u16string_view& text) {
  const size_t end = text.find(kLineEnd);
  const std::u16string_view line = end == text.npos ? text : text.substr(0, end + kLineEnd.size());
  text.remove_prefix(line.size());
  return line;
}

std::u16string FirstWord(std::u16string_view text) {
  text = TrimWhiteSpace(text);
  return {text.begin(), std::ranges::find_if(text, IsWhiteSpace<char16_t>)};
}

int32_t ReadInteger(EStreamWideString& stream, int radix = EStreamWideString::kAnyRadix) {
  return static_cast<int32_t>(stream.GetInteger(radix));
}

int32_t ParseInteger(std::u16string_view text) {
  EStreamWideString stream(text);
  return ReadInteger(stream);
}

}  // namespace

void YAVTagInfo::ParseDescription(std::u16string_view text) {
  Clear();
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(1);
  if (text.empty()) return;
  if (!text.starts_with(u'#')) return AddTag(YAVTag::kComment, text);

  while (!text.empty()) {
    Entry entry{FirstWord(TakeLine(text).substr(1)), {}};
    // A single "#" ends the value and is left in the text for the outer loop, which relies on
    // finding it at the front. A line "##1 hit" belongs to the value and gives "#1 hit".
    while (!text.empty() && (text.starts_with(u"##") || !text.starts_with(u'#'))) {
      const std::u16string_view line = TakeLine(text);
      entry.value += line.substr(line.starts_with(u'#') ? 1 : 0);
    }
    while (!entry.value.empty() && IsWhiteSpace(entry.value.back())) entry.value.pop_back();
    entries_.push_back(std::move(entry));
  }
}

std::u16string YAVTagInfo::FormatDescription() const {
  std::u16string text(1, kByteOrderMark);
  for (const Entry& entry : entries_) {
    text.append(u"#").append(entry.name).append(kLineEnd);
    for (std::u16string_view rest = entry.value; !rest.empty();) {
      if (rest.starts_with(u'#')) text += u'#';
      text += TakeLine(rest);
    }
    // A value without a final line end gets one, or the next tag's "#" would not begin a line. An
    // empty value adds nothing, because the name's line end is already there.
    if (!text.ends_with(kLineEnd)) text += kLineEnd;
  }
  return text;
}

void YAVTagInfo::AddTag(YAVTag tag, std::u16string_view value) {
  const std::u16string_view name = NameOf(tag);
  if (!name.empty()) entries_.push_back({std::u16string(name), std::u16string(value)});
}

const std::u16string* YAVTagInfo::GetTag(YAVTag tag) const {
  const std::u16string_view name = NameOf(tag);
  return name.empty() ? nullptr : FindTag(name);
}

const std::u16string* YAVTagInfo::FindTag(std::u16string_view name) const {
  const auto found = std::ranges::find(entries_, name, &Entry::name);
  return found != entries_.end() ? &found->value : nullptr;
}

std::u16string_view YAVTagInfo::ValueOf(YAVTag tag) const {
  const std::u16string* value = GetTag(tag);
  return value != nullptr ? *value : std::u16string_view();
}

int32_t YAVTagInfo::GetTrackNumber() const { return ParseInteger(ValueOf(YAVTag::kTrack)); }

int32_t YAVTagInfo::GetRewindPoint() const { return ParseInteger(ValueOf(YAVTag::kRewindPoint)); }

YAVTagInfo::HotSpot YAVTagInfo::GetHotSpot() const {
  EStreamWideString stream(ValueOf(YAVTag::kHotSpot));
  HotSpot spot{.x = ReadInteger(stream)};
  if (stream.AcceptChar(u",") != 0) spot.y = ReadInteger(stream);
  return spot;
}

int32_t YAVTagInfo::GetResolution() const {
  EStreamWideString stream(ValueOf(YAVTag::kResolution));
  // "1.5" gives 150. Clamping comes before the cast because converting a double outside the range
  // of int32_t is undefined.
  return static_cast<int32_t>(std::clamp<double>(stream.GetReal() * 100, INT32_MIN, INT32_MAX));
}

ZAMError YAVTagInfo::GetReleaseDate(int32_t& year, int32_t& month, int32_t& day) const {
  year = 0;
  month = 0;
  day = 0;
  EStreamWideString stream(ValueOf(YAVTag::kReleaseDate));
  for (int32_t* field : {&year, &month, &day}) {
    if (field != &year && stream.AcceptChar(u"/") == 0) return zamErrGeneral;
    // The digit check refuses a sign, a blank or a missing number before anything is read.
    // "1999/12" sets year and month, then fails at the missing second slash with day still 0.
    if (stream.IsEndOfStream() || !IsDecimalDigit(stream.PeekChar())) return zamErrGeneral;
    *field = ReadInteger(stream, 10);
  }
  return zamErrSuccess;
}

}  // namespace pimora
