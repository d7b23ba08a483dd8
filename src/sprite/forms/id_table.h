// Objects owned under an ID, in ordinal order.
//
// An ID may occur twice. Which of the two is found follows from this very bisection, and skins that
// override one another depend on it, so a library search is no substitute.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pimora {

template <class Object>
class IdTable {
 public:
  // Goes in front of the namesake that the search meets.
  void Insert(std::u16string_view id, std::shared_ptr<Object> object) {
    const auto place = entries_.begin() + static_cast<ptrdiff_t>(Search(id));
    entries_.insert(place, Entry{std::u16string(id), std::move(object)});
  }

  void InsertOrReplace(std::u16string_view id, std::shared_ptr<Object> object) {
    if (Find(id) == nullptr) return Insert(id, std::move(object));
    entries_[Search(id)].object = std::move(object);
  }

  Object* Find(std::u16string_view id) const {
    const size_t index = Search(id);
    const bool found = index < entries_.size() && entries_[index].id == id;
    return found ? entries_[index].object.get() : nullptr;
  }

  void Clear() {
    while (!entries_.empty()) entries_.pop_back();
  }

 private:
  struct Entry {
    std::u16string id;
    std::shared_ptr<Object> object;
  };

  size_t Search(std::u16string_view id) const {
    size_t low = 0;
    size_t end = entries_.size();
    while (low < end) {
      const size_t middle = (low + end - 1) / 2;
      const int order = id.compare(entries_[middle].id);
      if (order == 0) return middle;
      if (order < 0) {
        end = middle;
      } else {
        low = middle + 1;
      }
    }
    return low;
  }

  std::vector<Entry> entries_;
};

}  // namespace pimora
