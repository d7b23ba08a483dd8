// Names of variables, members and methods.
//
// Names are interned for the life of the process. A name is therefore one pointer, equal names are
// the same pointer, and no table has to outlive those that borrowed from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pimora {

class ZAMFileObject;

class InternedName {
 public:
  // No name, which reads as the empty text but is never found by a search.
  constexpr InternedName() = default;
  // Safe on any thread, but takes a lock: intern once and keep the result.
  explicit InternedName(std::u16string_view text);

  explicit operator bool() const { return text_ != nullptr; }
  // NUL-terminated.
  std::u16string_view View() const { return text_ ? std::u16string_view(*text_) : u""; }

  friend bool operator==(InternedName, InternedName) = default;

 private:
  const std::u16string* text_ = nullptr;
};

// Names in declaration order, with a sorted index beside them: a name's position never changes and
// is found by binary search.
class RTMStrTagArray {
 public:
  static constexpr int32_t kNotFound = -1;

  // Both return the new position. Names may repeat.
  int32_t Add(InternedName name);
  int32_t Add(std::u16string_view name) { return Add(InternedName(name)); }

  // The position of a name equal to this one, or kNotFound.
  int32_t Find(std::u16string_view name) const;

  size_t size() const { return names_.size(); }
  bool empty() const { return names_.empty(); }
  auto begin() const { return names_.begin(); }
  auto end() const { return names_.end(); }
  // No name beyond the end.
  InternedName At(size_t position) const {
    return position < names_.size() ? names_[position] : InternedName();
  }

  void RemoveAll();

  // A u32 count, then each name as a u32 length and its code units. Length 0 reads as no name.
  ZAMError Write(ZAMFileObject& file) const;
  // Replaces the contents, unless it fails.
  ZAMError Read(ZAMFileObject& file);

 private:
  std::vector<InternedName> names_;
  std::vector<int32_t> order_;  // Positions of the real names, by ascending name.
};

// Interning makes every table as good as the owner of its names.
using RTMOwningStrTagArray = RTMStrTagArray;

}  // namespace pimora
