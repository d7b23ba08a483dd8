// Everything that EString (CP932) and EWideString (UTF-16) have in common, which is nearly all of
// both. Include narrow_string.h or wide_string.h rather than this file.
//
// A string is counted and always NUL-terminated, so it may hold NULs and still be handed to C. Its
// text lies in one of three places: inside the object (short texts, which therefore cost no
// allocation), in a block of the global heap, or in constant text that it has borrowed and copies
// before the first change. It converts to and from the standard view, which is how text is passed.
//
// Positions and counts are in units. Narrow strings keep the two bytes of a double-byte character
// together wherever an operation looks at characters (case, reversal, paths, finding a character).
//
// When memory runs out (a text of 1 GB always fails) an operation leaves the string as it was. The
// named operations report that; the operators cannot.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/object.h"
#include "base/text/characters.h"

namespace pimora {

class EString;
class EWideString;

// memmove() for the few units that most texts have, done inline: every load comes before the first
// store, so the two ranges may overlap. Longer copies are left to the library.
inline void MoveTextBytes(void* to, const void* from, size_t size) {
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  const auto move_ends = [&]<typename Word>(Word) {
    Word first;
    Word last;
    std::memcpy(&first, in, sizeof(Word));
    std::memcpy(&last, in + size - sizeof(Word), sizeof(Word));
    std::memcpy(out, &first, sizeof(Word));
    std::memcpy(out + size - sizeof(Word), &last, sizeof(Word));
  };
  if (size > 32) {
    std::memmove(to, from, size);
  } else if (size > 16) {
    struct Pair {
      uint64_t low;
      uint64_t high;
    };
    move_ends(Pair{});
  } else if (size >= 8) {
    move_ends(uint64_t{});
  } else if (size >= 4) {
    move_ends(uint32_t{});
  } else if (size >= 2) {
    move_ends(uint16_t{});
  } else if (size == 1) {
    *out = *in;
  }
}

template <class Char>
class EStringBase : public ZAMObject {
 public:
  using View = std::basic_string_view<Char>;
  using String = std::conditional_t<std::is_same_v<Char, char>, EString, EWideString>;

  // Construction. A null text is empty, and a negative length measures up to the terminator.

  EStringBase() noexcept = default;
  EStringBase(View text) { Assign(text); }
  EStringBase(const std::basic_string<Char>& text) { Assign(text); }
  EStringBase(const Char* text, int length = -1) { Assign(ViewOf(text, length)); }
  explicit EStringBase(Char ch) { Append(ch); }

  // Numbers as text: see FormatInteger, FormatHex and FormatReal. Unsigned means hexadecimal.
  explicit EStringBase(int value, int width = 0) { FormatInteger(value, width); }
  explicit EStringBase(int64_t value, int width = 0) { FormatInteger(value, width); }
  explicit EStringBase(unsigned value, int width) { FormatHex(value, width); }
  explicit EStringBase(double value, int decimals = 0) { FormatReal(value, decimals); }

  // A string that refers to `text`, which must outlive it, instead of copying it.
  static String Borrow(const Char* text);

  ~EStringBase() override {
    if (OwnsBlock()) ReleaseBlock();
  }

  // Reading.

  int GetLength() const { return static_cast<int>(length_); }
  bool IsEmpty() const { return length_ == 0; }
  // 0 while the text is borrowed.
  int GetCapacity() const { return static_cast<int>(capacity_); }
  // 0 when `index` is out of range.
  Char GetAt(int index) const { return static_cast<uint32_t>(index) < length_ ? text_[index] : 0; }

  View view() const { return {text_, length_}; }
  operator View() const { return view(); }
  const Char* c_str() const { return text_; }
  const Char* data() const { return text_; }
  size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  const Char* begin() const { return text_; }
  const Char* end() const { return text_ + length_; }
  Char operator[](size_t index) const { return text_[index]; }

  // Changing. A source may be part of the string itself.

  bool Assign(View text) {
    if (text.size() >= capacity_) return AssignGrowing(text);
    MoveTextBytes(text_, text.data(), text.size() * sizeof(Char));
    Terminate(text.size());
    return true;
  }

  bool Append(View text) {
    if (length_ + text.size() >= capacity_) return AppendGrowing(text);
    MoveTextBytes(text_ + length_, text.data(), text.size() * sizeof(Char));
    Terminate(length_ + text.size());
    return true;
  }

  bool Append(Char ch) {
    if (length_ >= capacity_) return AppendGrowing(View(&ch, 1));
    text_[length_] = ch;
    Terminate(length_ + 1);
    return true;
  }

  String& operator+=(View text) {
    Append(text);
    return static_cast<String&>(*this);
  }

  String& operator+=(Char ch) {
    Append(ch);
    return static_cast<String&>(*this);
  }

  // Does nothing when `index` is out of range.
  void SetAt(int index, Char ch);

  // Filling the buffer directly: GetBuffer(n) keeps the text and makes room for n units and a
  // terminator (null when it cannot); SetLength then says how many are in use. A negative length
  // measures the buffer up to its first NUL. SetLength also serves to cut the text.
  Char* GetBuffer(size_t count);
  void SetLength(int length);

  // Makes room for `capacity` units, keeping the text.
  bool AllocateBuffer(size_t capacity);
  // Empties the string and gives its block back.
  void FreeBuffer() {
    if (OwnsBlock()) ReleaseBlock();
    BecomeEmpty();
  }

  void MakeUpper();
  void MakeLower();
  void MakeReverse();
  void TrimLeft();
  void TrimRight();

  // New strings. Counts are clipped to the text; a negative count means "all that there is", and a
  // start outside the text gives the empty string.

  String Left(int count) const;
  String Right(int count) const;
  String Middle(int start, int count = -1) const;
  // A negative count repeats the reversed text.
  String Repeat(int count) const;
  // Replaces every occurrence, from the left. An empty `find` occurs nowhere.
  String Replace(View find, View replacement) const;

  String operator+(View text) const&;
  String operator+(View text) &&;
  String operator+(Char ch) const&;

  template <class Text>
  requires(std::is_convertible_v<const Text&, View> &&
           !std::is_base_of_v<EStringBase, Text>) friend String
  operator+(const Text& text, const EStringBase& string) {
    return Concatenate(text, string);
  }

  // Searching and comparing.

  // The first position at or after `start`, or -1.
  int Find(Char ch, int start = 0) const;
  int Find(View text, int start = 0) const;

  // The difference of the first units that differ. Narrow units are taken as signed, so double-byte
  // text sorts before ASCII here, unlike with CompareNoCase, zamCompareString and the operators.
  int Compare(View text) const;
  int CompareNoCase(View text) const;

  friend bool operator==(View a, View b) { return a.size() == b.size() && a.compare(b) == 0; }
  friend std::strong_ordering operator<=>(View a, View b) { return a.compare(b) <=> 0; }

  // Paths. Both '\' and '/' separate. The views are tails of this string, so they are terminated.

  // "b.tar.gz" of "c:\a\b.tar.gz".
  View GetFileNamePart() const;
  // "gz".
  View GetFileExtensionPart() const;
  // "b.tar".
  String GetFileTitle() const;
  // "c:\a\".
  String GetFileDirectory() const;
  // "c:".
  String GetDrivePart() const;
  // `name` as seen from this directory. A name that starts with a separator keeps only the drive,
  // and one with a drive (or a URL scheme) stands alone.
  String CombinePath(View name) const;
  static String CombinePath(View directory, View name);
  static String GetPathDrive(View path);

  // Numbers. Each replaces the text.

  // A positive `width` is exact and includes the sign: digits are padded with zeros, or the highest
  // ones are dropped.
  void FormatInteger(int64_t value, int width = 0);
  // Appends what FormatInteger(value) would write.
  bool AppendInteger(int64_t value);
  // Upper case, no prefix.
  void FormatHex(uint64_t value, int width = 0);
  // Rounds half away from zero and always writes the point. Without `decimals` it writes up to nine
  // and no trailing zeros, so 5.0 is "5.". NaN and the infinities are "0.0" after their sign.
  void FormatReal(double value, int decimals = 0);

 protected:
  EStringBase(const EStringBase& other) : ZAMObject() { Assign(other.view()); }
  EStringBase(EStringBase&& other) noexcept : ZAMObject() { TakeText(other); }

  EStringBase& operator=(const EStringBase& other) {
    Assign(other.view());
    return *this;
  }

  EStringBase& operator=(EStringBase&& other) noexcept {
    if (this == &other) return *this;
    if (OwnsBlock()) ReleaseBlock();
    TakeText(other);
    return *this;
  }

  template <class Unit>
  static std::basic_string_view<Unit> ViewOf(const Unit* text, int length = -1) {
    if (text == nullptr) return {};
    if (length < 0) return text;
    return {text, static_cast<size_t>(length)};
  }

 private:
  static constexpr size_t kInlineBytes = 24;
  static constexpr uint32_t kInlineCapacity = kInlineBytes / sizeof(Char) - 1;

  static String Concatenate(View first, View second);

  bool IsBorrowed() const { return capacity_ == 0; }
  bool OwnsBlock() const { return capacity_ > kInlineCapacity; }
  bool MakeWritable() { return !IsBorrowed() || AllocateBuffer(length_); }
  void ReleaseBlock();
  bool AssignGrowing(View text);
  bool AppendGrowing(View text);
  void MapSingleUnitCharacters(Char (*map)(Char));

  void Terminate(size_t length) {
    length_ = static_cast<uint32_t>(length);
    text_[length] = 0;
  }

  // Forgets the text without releasing it.
  void BecomeEmpty() {
    text_ = inline_text_;
    capacity_ = kInlineCapacity;
    Terminate(0);
  }

  void TakeText(EStringBase& other) {
    std::memcpy(inline_text_, other.inline_text_, kInlineBytes);
    text_ = other.text_ == other.inline_text_ ? inline_text_ : other.text_;
    length_ = other.length_;
    capacity_ = other.capacity_;
    other.BecomeEmpty();
  }

  Char* text_ = inline_text_;
  uint32_t length_ = 0;
  uint32_t capacity_ = kInlineCapacity;  // Not counting the terminator.
  Char inline_text_[kInlineCapacity + 1] = {};
};

// For unordered containers keyed by a string; with std::equal_to<> they can be searched by a view.
struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  size_t operator()(std::u16string_view text) const {
    return std::hash<std::u16string_view>()(text);
  }
};

}  // namespace pimora
