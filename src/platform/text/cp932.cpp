#include "platform/text/cp932.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <initializer_list>
#include <mutex>

namespace pimora::platform {
namespace {

constexpr char16_t kUndecodable = u'\u30FB';
constexpr uint16_t kUnencodable = '?';
constexpr unsigned kAsciiLimit = 0x80;
constexpr unsigned kLowestTrailByte = 0x40;

// Asks iconv about one character at a time. Only used to fill tables.
class CharacterConverter {
 public:
  CharacterConverter(const char* from, const char* to) : handle_(iconv_open(to, from)) {}
  CharacterConverter(const CharacterConverter&) = delete;
  CharacterConverter& operator=(const CharacterConverter&) = delete;
  ~CharacterConverter() {
    if (IsOpen()) iconv_close(handle_);
  }

  // The one or two bytes that `bytes` converts to, the first one highest; 0 for anything else.
  uint16_t Convert(std::initializer_list<unsigned> bytes) {
    if (!IsOpen()) return 0;
    char source[3] = {};
    std::ranges::transform(bytes, source, [](unsigned byte) { return static_cast<char>(byte); });
    unsigned char result[2] = {};
    char* in = source;
    char* out = reinterpret_cast<char*>(result);
    size_t in_left = bytes.size();
    size_t out_left = sizeof result;
    if (iconv(handle_, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1)) return 0;
    return out_left == 0 ? static_cast<uint16_t>(result[0] << 8 | result[1]) : result[0];
  }

 private:
  bool IsOpen() const { return reinterpret_cast<intptr_t>(handle_) != -1; }

  iconv_t handle_;
};

// Tables of 256 entries to a page, each page filled the first time a character of it is met: a
// program meets few of them, and asking iconv about all 65,536 codes would take milliseconds of
// every start.
template <typename Entry>
class PagedTable {
 public:
  template <typename Fill>
  Entry At(unsigned index, Fill fill) {
    const unsigned page = index >> 8;
    if (!filled_[page].load(std::memory_order_acquire)) {
      const std::lock_guard lock(mutex_);
      if (!filled_[page].load(std::memory_order_relaxed)) {
        fill(page, entries_.data());
        filled_[page].store(true, std::memory_order_release);
      }
    }
    return entries_[index];
  }

 private:
  std::mutex mutex_;
  std::array<std::atomic<bool>, 0x100> filled_{};
  std::array<Entry, 0x10000> entries_{};
};

// Indexed by a single byte, or by lead byte * 256 + trail byte. 0 marks an unassigned code.
// Page 0 holds the single bytes.
void FillDecodePage(unsigned page, char16_t* units) {
  CharacterConverter converter("CP932", "UTF-16BE");
  if (page == 0) {
    for (unsigned first = kAsciiLimit; first <= 0xFF; ++first) {
      if (!IsCp932LeadByte(static_cast<char>(first))) units[first] = converter.Convert({first});
    }
    return;
  }
  if (!IsCp932LeadByte(static_cast<char>(page))) return;
  for (unsigned trail = kLowestTrailByte; trail <= 0xFF; ++trail) {
    units[page << 8 | trail] = converter.Convert({page, trail});
  }
}

// Not simply the inverse of the decoding: some characters have several codes, of which one is the
// customary one, and a few have a code that decodes to a look-alike. The page goes to iconv as one
// text of wide characters, which iconv converts in one step: the codes come out in the order of
// the characters, and a lead byte tells a code of two bytes from one of one. A character without a
// code stops the call there, and the next call starts after it.
void FillEncodePage(unsigned page, uint16_t* codes) {
  constexpr unsigned kPageSize = 0x100;
  std::array<wchar_t, kPageSize> characters;
  for (unsigned low = 0; low < kPageSize; ++low)
    characters[low] = static_cast<wchar_t>(page << 8 | low);
  const iconv_t converter = iconv_open("CP932", "WCHAR_T");
  const bool opened = reinterpret_cast<intptr_t>(converter) != -1;
  unsigned next = page == 0 ? kAsciiLimit : 0;
  while (next < kPageSize) {
    char* in = reinterpret_cast<char*>(characters.data() + next);
    size_t in_left = sizeof(wchar_t) * (kPageSize - next);
    std::array<char, 2 * kPageSize> bytes;
    char* out = bytes.data();
    size_t out_left = bytes.size();
    const bool stopped =
        !opened || iconv(converter, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1);
    const auto converted =
        static_cast<unsigned>((in - reinterpret_cast<char*>(characters.data())) / sizeof(wchar_t));
    const char* code = bytes.data();
    for (; next < converted; ++next) {
      const auto first = static_cast<unsigned char>(*code++);
      const bool pair = IsCp932LeadByte(static_cast<char>(first));
      codes[page << 8 | next] =
          pair ? static_cast<uint16_t>(first << 8 | static_cast<unsigned char>(*code++)) : first;
    }
    if (!stopped) break;
    codes[page << 8 | next++] = kUnencodable;
    if (opened) iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  if (opened) iconv_close(converter);
}

char16_t DecodeCharacter(unsigned code) {
  static PagedTable<char16_t> table;
  const char16_t unit = table.At(code, FillDecodePage);
  return unit != 0 ? unit : kUndecodable;
}

uint16_t EncodeCharacter(char16_t unit) {
  static PagedTable<uint16_t> table;
  return table.At(unit, FillEncodePage);
}

}  // namespace

size_t DecodeCp932(std::string_view text, char16_t* out) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned code = static_cast<unsigned char>(text[i]);
    if (code < kAsciiLimit) {
      out[count++] = static_cast<char16_t>(code);
      continue;
    }
    // A stray lead byte must not swallow a following quote, separator or line end.
    if (IsCp932LeadByte(text[i]) && i + 1 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) >= kLowestTrailByte) {
      code = code << 8 | static_cast<unsigned char>(text[++i]);
    }
    out[count++] = DecodeCharacter(code);
  }
  return count;
}

std::u16string DecodeCp932(std::string_view text) {
  std::u16string result(text.size(), u'\0');
  result.resize(DecodeCp932(text, result.data()));
  return result;
}

size_t EncodeCp932(std::u16string_view text, char* out) {
  size_t count = 0;
  for (const char16_t unit : text) {
    const uint16_t code = unit < kAsciiLimit ? static_cast<uint16_t>(unit) : EncodeCharacter(unit);
    if (code > 0xFF) out[count++] = static_cast<char>(code >> 8);
    out[count++] = static_cast<char>(code);
  }
  return count;
}

std::string EncodeCp932(std::u16string_view text) {
  std::string result(2 * text.size(), '\0');
  result.resize(EncodeCp932(text, result.data()));
  return result;
}

void ListJisCharacters(JisCharacterSet set, char16_t* characters) {
  // EUC-JP carries both sets: a code with its top bits set, and a prefix for the second set.
  constexpr unsigned kTopBit = 0x80;
  constexpr unsigned kX0212Prefix = 0x8F;
  CharacterConverter converter("EUC-JP", "UTF-16BE");
  std::fill_n(characters, kJisCodeLimit, u'\0');
  for (unsigned row = 0x21; row <= 0x7E; ++row) {
    for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
      characters[row << 8 | cell] =
          set == JisCharacterSet::kX0208
              ? converter.Convert({row | kTopBit, cell | kTopBit})
              : converter.Convert({kX0212Prefix, row | kTopBit, cell | kTopBit});
    }
  }
}

}  // namespace pimora::platform
