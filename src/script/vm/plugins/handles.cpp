/*
 * Makes the tables through which plug-ins see an object, and tells a plug-in when they end.
 * HandleOf goes through GetInterface, which attaches a block on the first request; TypedHandle
 * then adds one copy for each set of entries asked for. Both search and create under
 * ReferenceLock.
 */
#include "script/vm/plugins/handles.h"

#include <cstring>

#include "script/object/runtime/locks.h"
#include "script/vm/plugins/guard.h"

namespace pimora {

static_assert(sizeof(HandleBlock<RTMObject, RTM_OBJECT>) == 35 * sizeof(void*));

RTMObjectInterfaceBlock::~RTMObjectInterfaceBlock() {
  // With the owner gone, ObjectOf gives null for this handle, so a Release entry that passes it on
  // cannot delete the dying object a second time.
  block_.owner = nullptr;
  RTM_OBJECT engine_entries;
  FillObjectInterface(engine_entries);
  if (block_.table.Release == engine_entries.Release) return;
  CallPlugin([this] { block_.table.Release(Handle()); });
}

void* RTMObjectInterfaceBlock::TypedHandle(const void* entries, size_t size) {
  const ReferenceLock lock;
  for (const TypedTable& table : typed_tables_) {
    if (table.entries == entries) return &table.words[1];
  }
  auto words = std::make_unique<void*[]>(1 + size / sizeof(void*));
  words[0] = block_.owner;
  std::memcpy(&words[1], entries, size);
  // The words have their own allocation, so handles given out earlier stay valid when the vector
  // grows.
  return &typed_tables_.emplace_back(TypedTable{entries, std::move(words)}).words[1];
}

RTMObjectInterfaceBlock& GetInterface(RTMObject& object) {
  const ReferenceLock lock;  // Two threads may be the first to ask about a global.
  if (!object.AttachedInterface()) {
    RTM_OBJECT entries;
    FillObjectInterface(entries);
    object.AttachInterface(std::make_unique<RTMObjectInterfaceBlock>(object, entries));
  }
  return static_cast<RTMObjectInterfaceBlock&>(*object.AttachedInterface());
}

RTM_OBJECT* HandleOf(RTMObject* object) {
  return object ? GetInterface(*object).Handle() : nullptr;
}

}  // namespace pimora
