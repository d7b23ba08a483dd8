// Values in the order of their names, as models keep their textures, surfaces and poses. A name may
// occur twice, and then the newer entry comes first and is the one found. Values never move.
#pragma once

#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

namespace pimora {

template <class Value>
class NamedTable {
 public:
  template <class... Arguments>
  Value& Insert(std::u16string_view name, Arguments&&... arguments) {
    return entries_
        .emplace_hint(entries_.lower_bound(name), std::piecewise_construct, std::tuple(name),
                      std::forward_as_tuple(std::forward<Arguments>(arguments)...))
        ->second;
  }

  const Value* Find(std::u16string_view name, size_t* index = nullptr) const {
    const auto entry = entries_.lower_bound(name);
    if (entry == entries_.end() || entry->first != name) return nullptr;
    if (index != nullptr) *index = static_cast<size_t>(std::distance(entries_.begin(), entry));
    return &entry->second;
  }
  Value* Find(std::u16string_view name, size_t* index = nullptr) {
    return const_cast<Value*>(static_cast<const NamedTable*>(this)->Find(name, index));
  }

  void Clear() { entries_.clear(); }
  size_t size() const { return entries_.size(); }

  // Over pairs of name and value.
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::multimap<std::u16string, Value, std::less<>> entries_;
};

}  // namespace pimora
