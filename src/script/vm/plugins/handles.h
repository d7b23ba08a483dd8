// How objects and contexts appear to plug-ins: as the addresses of the C tables of include/pimora/.
//
// The engine keeps its own pointer just before each table, which is how an entry finds what it was
// called on. An object's tables are made on first request and end with it. Every conversion here
// takes null to null.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "pimora/plugin.h"
#include "script/object/object.h"

namespace pimora {

class RTMContext;

// The layout behind the handle of an object or a context.
template <typename Owner, typename Table>
struct HandleBlock {
  Owner* owner = nullptr;
  void* reserved = nullptr;
  Table table{};

  static Owner* OwnerOf(Table* handle) {
    if (!handle) return nullptr;
    auto* start = reinterpret_cast<std::byte*>(handle) - offsetof(HandleBlock, table);
    return reinterpret_cast<HandleBlock*>(start)->owner;
  }
};

// All the tables of one object.
class RTMObjectInterfaceBlock final : public ObjectInterface {
 public:
  RTMObjectInterfaceBlock(RTMObject& owner, const RTM_OBJECT& entries)
      : block_{.owner = &owner, .table = entries} {}
  // Clears the owner and calls Release, which tells a plug-in that has replaced that entry.
  ~RTMObjectInterfaceBlock() override;

  RTM_OBJECT* Handle() { return &block_.table; }

  // This object's copy of a typed table, directly behind a pointer to the object.
  void* TypedHandle(const void* entries, size_t size);

 private:
  struct TypedTable {
    const void* entries;
    std::unique_ptr<void*[]> words;
  };

  HandleBlock<RTMObject, RTM_OBJECT> block_;
  std::vector<TypedTable> typed_tables_;
};

// The entries that forward to an engine object's virtual functions.
void FillObjectInterface(RTM_OBJECT& table);

RTMObjectInterfaceBlock& GetInterface(RTMObject& object);

// Borrowing.
RTM_OBJECT* HandleOf(RTMObject* object);
inline RTMObject* ObjectOf(RTM_OBJECT* handle) {
  return HandleBlock<RTMObject, RTM_OBJECT>::OwnerOf(handle);
}
inline RTMContext* ContextOf(RTMServiceTable* handle) {
  return HandleBlock<RTMContext, RTMServiceTable>::OwnerOf(handle);
}

// Passing ownership.
inline RTM_OBJECT* HandOver(ValuePtr value) { return HandleOf(value.release()); }
inline ValuePtr TakeOver(RTM_OBJECT* handle) { return ValuePtr(ObjectOf(handle)); }

// A C string, where null counts as empty.
template <typename Char>
std::basic_string_view<Char> TextOf(const Char* text) {
  return text ? text : std::basic_string_view<Char>();
}

}  // namespace pimora
