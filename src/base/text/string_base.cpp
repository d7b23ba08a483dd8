#include "base/text/string_base.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include "base/memory/heap.h"
#include "base/text/narrow_string.h"
#include "base/text/wide_string.h"
#include "platform/text/cp932.h"

namespace pimora {
namespace {

constexpr size_t kBlockByteLimit = size_t{1} << 30;
constexpr size_t kNone = std::string_view::npos;

template <class Char>
constexpr size_t kMaxCapacity = kBlockByteLimit / sizeof(Char) - 2;

// Half as much again, so that a run of appends takes linear time.
template <class Char>
size_t RoomyCapacity(size_t length) {
  return std::max(length, std::min(length + length / 2 + 1, kMaxCapacity<Char>));
}

// The number of units in the character that starts at `index`.
size_t CharacterSize(std::string_view text, size_t index) {
  return platform::IsCp932LeadByte(text[index]) && index + 1 < text.size() ? 2 : 1;
}

size_t CharacterSize(std::u16string_view /*text*/, size_t /*index*/) { return 1; }

// The position after the last character that satisfies `matches`, or 0.
template <class View, class Predicate>
size_t PositionAfterLast(View text, Predicate matches) {
  size_t position = 0;
  for (size_t i = 0; i < text.size(); i += CharacterSize(text, i)) {
    if (matches(text[i])) position = i + 1;
  }
  return position;
}

template <class Char>
size_t DirectoryLength(std::basic_string_view<Char> path) {
  return PositionAfterLast(path, IsPathSeparator<Char>);
}

template <class View>
size_t PositionAfterLastDot(View name) {
  return PositionAfterLast(name, [](auto ch) { return ch == '.'; });
}

template <class View>
size_t DriveLength(View path) {
  for (size_t i = 0; i < path.size() && !IsPathSeparator(path[i]); i += CharacterSize(path, i)) {
    if (path[i] == ':') return i + 1;
  }
  return 0;
}

// Appends exactly `width` digits, or as many as are needed when `width` is negative.
template <class Char>
void AppendDigits(EStringBase<Char>& out, uint64_t value, unsigned radix, int width) {
  Char digits[std::numeric_limits<uint64_t>::digits10 + 1];
  Char* const end = std::end(digits);
  Char* first = end;
  if (radix == 10) {  // Dividing by a constant is several times faster.
    do {
      *--first = static_cast<Char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
  } else {
    do {
      *--first = static_cast<Char>("0123456789ABCDEF"[value % radix]);
      value /= radix;
    } while (value != 0);
  }

  const auto count = static_cast<int>(end - first);
  const int shown = width < 0 ? count : width;
  for (int zeros = shown - count; zeros > 0; --zeros) {
    if (!out.Append(Char{'0'})) return;
  }
  const int kept = std::min(shown, count);
  out.Append(typename EStringBase<Char>::View(end - kept, static_cast<size_t>(kept)));
}

// Appends the integer part of `magnitude` once it is rounded to 1 / `scale`, and returns that part.
template <class Char>
double AppendIntegerPart(EStringBase<Char>& out, double magnitude, int64_t scale) {
  const double scaled = magnitude * static_cast<double>(scale) + 0.5;
  if (scaled < 0x1p63) {
    const int64_t whole = static_cast<int64_t>(scaled) / scale;
    AppendDigits(out, static_cast<uint64_t>(whole), 10, -1);
    return static_cast<double>(whole);
  }
  // Doubles this large lie further apart than 1 / scale, so rounding cannot carry.
  const double whole = std::floor(magnitude);
  char digits[std::numeric_limits<double>::max_exponent10 + 1];
  const char* end = std::to_chars(digits, std::end(digits), whole, std::chars_format::fixed, 0).ptr;
  for (const char digit : std::string_view(digits, end)) out.Append(static_cast<Char>(digit));
  return whole;
}

}  // namespace

// Storage

template <class Char>
auto EStringBase<Char>::Borrow(const Char* text) -> String {
  String string;
  if (text == nullptr) return string;
  EStringBase& base = string;
  base.text_ = const_cast<Char*>(text);  // A capacity of 0 keeps every writer away from it.
  base.length_ = static_cast<uint32_t>(View(text).size());
  base.capacity_ = 0;
  return string;
}

template <class Char>
bool EStringBase<Char>::AllocateBuffer(size_t capacity) {
  capacity = std::max<size_t>({capacity, length_, 1});
  if (capacity <= capacity_) return true;
  if (capacity > kMaxCapacity<Char>) return false;

  Char* buffer = inline_text_;
  if (capacity > kInlineCapacity) {
    const size_t bytes = (capacity + 1) * sizeof(Char);
    buffer = static_cast<Char*>(zamHeapReallocate(nullptr, OwnsBlock() ? text_ : nullptr, bytes));
    if (buffer == nullptr) return false;
  }
  if (!OwnsBlock()) std::copy_n(text_, length_ + 1, buffer);
  text_ = buffer;
  capacity_ = std::max(static_cast<uint32_t>(capacity), kInlineCapacity);
  return true;
}

template <class Char>
void EStringBase<Char>::ReleaseBlock() {
  zamHeapFree(nullptr, text_);
}

template <class Char>
bool EStringBase<Char>::AssignGrowing(View text) {
  // Text from this string's own buffer fits already, and borrowed text stays where it is.
  if (!AllocateBuffer(text.size())) return false;
  std::char_traits<Char>::move(text_, text.data(), text.size());
  Terminate(text.size());
  return true;
}

template <class Char>
bool EStringBase<Char>::AppendGrowing(View text) {
  const size_t length = length_ + text.size();
  if (length > capacity_ || IsBorrowed()) {
    const bool is_own_text = !std::less()(text.data(), begin()) && std::less()(text.data(), end());
    const size_t offset = is_own_text ? static_cast<size_t>(text.data() - text_) : 0;
    if (!AllocateBuffer(RoomyCapacity<Char>(length))) return false;
    if (is_own_text) text = View(text_ + offset, text.size());
  }
  std::char_traits<Char>::copy(text_ + length_, text.data(), text.size());
  Terminate(length);
  return true;
}

template <class Char>
Char* EStringBase<Char>::GetBuffer(size_t count) {
  return AllocateBuffer(count) ? text_ : nullptr;
}

template <class Char>
void EStringBase<Char>::SetLength(int length) {
  if (length >= 0) {
    if (AllocateBuffer(static_cast<size_t>(length))) Terminate(static_cast<size_t>(length));
  } else if (!IsBorrowed()) {
    Terminate(static_cast<size_t>(std::find(text_, text_ + capacity_, Char{}) - text_));
  }
}

// Changes in place

template <class Char>
void EStringBase<Char>::SetAt(int index, Char ch) {
  if (static_cast<uint32_t>(index) < length_ && MakeWritable()) text_[index] = ch;
}

template <class Char>
void EStringBase<Char>::MapSingleUnitCharacters(Char (*map)(Char)) {
  if (!MakeWritable()) return;
  for (size_t i = 0; i < length_; i += CharacterSize(view(), i)) text_[i] = map(text_[i]);
}

template <class Char>
void EStringBase<Char>::MakeUpper() {
  MapSingleUnitCharacters(ToAsciiUpper<Char>);
}

template <class Char>
void EStringBase<Char>::MakeLower() {
  MapSingleUnitCharacters(ToAsciiLower<Char>);
}

template <class Char>
void EStringBase<Char>::MakeReverse() {
  if (!MakeWritable()) return;
  // Each character is turned round first, so that turning the whole text restores it.
  for (size_t i = 0; i < length_;) {
    const size_t next = i + CharacterSize(view(), i);
    std::reverse(text_ + i, text_ + next);
    i = next;
  }
  std::reverse(text_, text_ + length_);
}

template <class Char>
void EStringBase<Char>::TrimLeft() {
  Assign(View(std::find_if_not(begin(), end(), IsWhiteSpace<Char>), end()));
}

template <class Char>
void EStringBase<Char>::TrimRight() {
  int length = GetLength();
  while (length > 0 && IsWhiteSpace(text_[length - 1])) --length;
  SetLength(length);
}

// New strings

template <class Char>
auto EStringBase<Char>::Left(int count) const -> String {
  return Middle(0, count);
}

template <class Char>
auto EStringBase<Char>::Right(int count) const -> String {
  return view().substr(length_ - std::min(static_cast<uint32_t>(count), length_));
}

template <class Char>
auto EStringBase<Char>::Middle(int start, int count) const -> String {
  if (static_cast<uint32_t>(start) >= length_) return String();
  return view().substr(static_cast<size_t>(start), static_cast<uint32_t>(count));
}

template <class Char>
auto EStringBase<Char>::Repeat(int count) const -> String {
  String piece(view());
  if (count < 0) piece.MakeReverse();
  const size_t length = length_ * static_cast<size_t>(std::abs(int64_t{count}));
  String result;
  if (!result.AllocateBuffer(length)) return result;
  while (result.size() < length) result += piece;
  return result;
}

template <class Char>
auto EStringBase<Char>::Replace(View find, View replacement) const -> String {
  if (find.empty()) return view();
  String result;
  View rest = view();
  for (size_t match = rest.find(find); match != kNone; match = rest.find(find)) {
    result += rest.substr(0, match);
    result += replacement;
    rest.remove_prefix(match + find.size());
  }
  result += rest;
  return result;
}

template <class Char>
auto EStringBase<Char>::Concatenate(View first, View second) -> String {
  String result;
  if (result.AllocateBuffer(first.size() + second.size())) {
    result += first;
    result += second;
  }
  return result;
}

template <class Char>
auto EStringBase<Char>::operator+(View text) const& -> String {
  return Concatenate(view(), text);
}

template <class Char>
auto EStringBase<Char>::operator+(View text) && -> String {
  return std::move(*this += text);
}

template <class Char>
auto EStringBase<Char>::operator+(Char ch) const& -> String {
  return Concatenate(view(), View(&ch, 1));
}

// Searching and comparing

template <class Char>
int EStringBase<Char>::Find(Char ch, int start) const {
  for (size_t i = static_cast<uint32_t>(start); i < length_; i += CharacterSize(view(), i)) {
    if (text_[i] == ch) return static_cast<int>(i);
  }
  return -1;
}

template <class Char>
int EStringBase<Char>::Find(View text, int start) const {
  if (static_cast<uint32_t>(start) >= length_) return -1;
  const size_t position = view().find(text, static_cast<size_t>(start));
  return position == kNone ? -1 : static_cast<int>(position);
}

template <class Char>
int EStringBase<Char>::Compare(View text) const {
  using Unit = std::conditional_t<std::is_same_v<Char, char>, signed char, Char>;
  const auto [own, other] = std::mismatch(begin(), end(), text.begin(), text.end());
  return static_cast<Unit>(*own) - static_cast<Unit>(other != text.end() ? *other : 0);
}

template <class Char>
int EStringBase<Char>::CompareNoCase(View text) const {
  if constexpr (std::is_same_v<Char, char>) {
    return zamCompareStringNoCase(view(), text);
  } else {
    return zamCompareWideStringNoCase(view(), text);
  }
}

// Paths

template <class Char>
auto EStringBase<Char>::GetFileNamePart() const -> View {
  return view().substr(DirectoryLength(view()));
}

template <class Char>
auto EStringBase<Char>::GetFileExtensionPart() const -> View {
  const View name = GetFileNamePart();
  const size_t extension = PositionAfterLastDot(name);
  return name.substr(extension != 0 ? extension : name.size());
}

template <class Char>
auto EStringBase<Char>::GetFileTitle() const -> String {
  const View name = GetFileNamePart();
  const size_t extension = PositionAfterLastDot(name);
  return extension != 0 ? name.substr(0, extension - 1) : name;
}

template <class Char>
auto EStringBase<Char>::GetFileDirectory() const -> String {
  return view().substr(0, DirectoryLength(view()));
}

template <class Char>
auto EStringBase<Char>::GetDrivePart() const -> String {
  return GetPathDrive(view());
}

template <class Char>
auto EStringBase<Char>::GetPathDrive(View path) -> String {
  return path.substr(0, DriveLength(path));
}

template <class Char>
auto EStringBase<Char>::CombinePath(View name) const -> String {
  return CombinePath(view(), name);
}

template <class Char>
auto EStringBase<Char>::CombinePath(View directory, View name) -> String {
  if (name.empty()) return directory;
  if (IsPathSeparator(name.front())) return GetPathDrive(directory) + name;
  if (DriveLength(name) != 0) return name;

  String path(directory);
  if (DirectoryLength(directory) != directory.size()) path += Char{'\\'};
  path += name;
  return path;
}

// Numbers

namespace {

// Room for the decimal digits of any 64-bit value and a sign.
template <class Char>
using DecimalRoom = std::array<Char, std::numeric_limits<uint64_t>::digits10 + 2>;

// The decimal text of `value`, written from the end of `room`.
template <class Char>
[[gnu::always_inline]] inline std::basic_string_view<Char> DecimalOf(int64_t value,
                                                                     DecimalRoom<Char>& room) {
  // Two digits at a time, which halves the divisions.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  Char* const end = room.data() + room.size();
  Char* first = end;
  auto magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  for (; magnitude >= 100; magnitude /= 100) {
    const char* pair = kPairs + 2 * (magnitude % 100);
    *--first = static_cast<Char>(pair[1]);
    *--first = static_cast<Char>(pair[0]);
  }
  if (magnitude >= 10) {
    const char* pair = kPairs + 2 * magnitude;
    *--first = static_cast<Char>(pair[1]);
    *--first = static_cast<Char>(pair[0]);
  } else {
    *--first = static_cast<Char>('0' + magnitude);
  }
  if (value < 0) *--first = Char{'-'};
  return {first, static_cast<size_t>(end - first)};
}

}  // namespace

template <class Char>
void EStringBase<Char>::FormatInteger(int64_t value, int width) {
  if (width <= 0) {  // The common case, with one copy into place.
    DecimalRoom<Char> room;
    const View digits = DecimalOf(value, room);
    if (digits.size() >= capacity_) {  // Too long, or borrowed.
      Assign(digits);
      return;
    }
    MoveTextBytes(text_, digits.data(), digits.size() * sizeof(Char));
    Terminate(digits.size());
    return;
  }
  SetLength(0);
  if (value < 0) Append(Char{'-'});
  const auto bits = static_cast<uint64_t>(value);
  AppendDigits(*this, value < 0 ? 0 - bits : bits, 10, width > 0 ? width - GetLength() : -1);
}

template <class Char>
bool EStringBase<Char>::AppendInteger(int64_t value) {
  DecimalRoom<Char> room;
  return Append(DecimalOf(value, room));
}

template <class Char>
void EStringBase<Char>::FormatHex(uint64_t value, int width) {
  SetLength(0);
  AppendDigits(*this, value, 16, width > 0 ? width : -1);
}

template <class Char>
void EStringBase<Char>::FormatReal(double value, int decimals) {
  constexpr int kAutomaticDecimals = 9;
  constexpr int kMaxComputedDecimals = std::numeric_limits<int64_t>::digits10;
  static constexpr Char kNotFinite[] = {'0', '.', '0', 0};

  SetLength(0);
  if (value < 0) Append(Char{'-'});
  if (!std::isfinite(value)) {
    Append(kNotFinite);
    return;
  }

  const int computed = decimals > 0 ? std::min(decimals, kMaxComputedDecimals) : kAutomaticDecimals;
  int64_t scale = 1;
  for (int i = 0; i < computed; ++i) scale *= 10;

  const double magnitude = std::abs(value);
  const double fraction = magnitude - AppendIntegerPart(*this, magnitude, scale);
  const auto digits = static_cast<int64_t>(std::trunc(fraction * static_cast<double>(scale) + 0.5));
  Append(Char{'.'});
  AppendDigits(*this, static_cast<uint64_t>(std::clamp<int64_t>(digits, 0, scale - 1)), 10,
               computed);

  if (decimals > 0) {
    AppendDigits(*this, 0, 10, decimals - computed);
  } else {
    SetLength(static_cast<int>(view().find_last_not_of(Char{'0'})) + 1);
  }
}

template class EStringBase<char>;
template class EStringBase<char16_t>;

}  // namespace pimora
