/*
 * Interns names in one process-wide pool and looks them up in tables that hold the resulting
 * pointers. A table keeps two lists: names_ in the order added, and order_, whose entries are
 * indexes into names_ sorted by text. Add and Read have to keep both in step, because Find bisects
 * order_ and follows its entries without checking them.
 */
#include "script/object/name_table.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "base/text/wide_string.h"
#include "script/object/messages.h"

namespace pimora {
namespace {

struct NamePool {
  std::mutex mutex;
  std::unordered_set<std::u16string, StringHash, std::equal_to<>> names;
};

// Never destroyed, because other statics hold names.
NamePool& GetNamePool() {
  static auto* const pool = new NamePool;
  return *pool;
}

}  // namespace

InternedName::InternedName(std::u16string_view text) {
  NamePool& pool = GetNamePool();
  const std::lock_guard lock(pool.mutex);
  const auto known = pool.names.find(text);
  // The set's nodes stay put when it rehashes, so the address remains good as the pool grows.
  // emplace copies the text, so the caller's buffer may go away.
  text_ = known != pool.names.end() ? &*known : &*pool.names.emplace(text).first;
}

int32_t RTMStrTagArray::Add(InternedName name) {
  const auto position = static_cast<int32_t>(names_.size());
  names_.push_back(name);
  if (name) {
    const auto name_at = [this](int32_t other) {
      return names_[static_cast<size_t>(other)].View();
    };
    // Past its equals, so repeats stay in the order added: "b", "a", "b" gives order_ 1, 0, 2.
    // Find("b") then tries the middle entry first and returns 0.
    order_.insert(std::ranges::upper_bound(order_, name.View(), {}, name_at), position);
  }
  return position;
}

int32_t RTMStrTagArray::Find(std::u16string_view name) const {
  // Not lower_bound: of two equal names, callers get the one that a plain bisection meets first.
  ptrdiff_t low = 0;
  // Signed, so that an empty table gives -1 and skips the loop.
  ptrdiff_t high = std::ssize(order_) - 1;
  while (low <= high) {
    const ptrdiff_t middle = (low + high) / 2;
    const int32_t position = order_[static_cast<size_t>(middle)];
    const int order = names_[static_cast<size_t>(position)].View().compare(name);
    if (order == 0) return position;
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return kNotFound;
}

void RTMStrTagArray::RemoveAll() {
  names_.clear();
  order_.clear();
}

ZAMError RTMStrTagArray::Write(ZAMFileObject& file) const {
  BinaryWriter out(file);
  out.WriteU32(static_cast<uint32_t>(names_.size()));
  for (const InternedName name : names_) out.WriteCountedWideText(name.View());
  return out.Result(kObjectSaveFailed);
}

ZAMError RTMStrTagArray::Read(ZAMFileObject& file) {
  BinaryReader in(file);
  RTMStrTagArray table;
  // The count is not used to reserve memory, and a failed read ends the loop however many names it
  // promised.
  for (uint32_t remaining = in.ReadU32(); remaining > 0 && !in.Failed(); --remaining) {
    const std::u16string name = in.ReadCountedWideText();
    table.names_.push_back(name.empty() ? InternedName() : InternedName(name));
  }
  if (in.Failed()) return kObjectLoadFailed;

  // Sorted once, not name by name, since a file may hold any number of names. Being stable, this
  // orders equal names as Add would have.
  for (size_t position = 0; position < table.names_.size(); ++position) {
    // A nameless entry keeps its position in names_ but stays out of the index.
    if (table.names_[position]) table.order_.push_back(static_cast<int32_t>(position));
  }
  std::ranges::stable_sort(table.order_, {}, [&table](int32_t position) {
    return table.names_[static_cast<size_t>(position)].View();
  });
  *this = std::move(table);
  return zamErrSuccess;
}

}  // namespace pimora
