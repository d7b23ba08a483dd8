// A row of a method table (see method_table.h) whose handler runs under the tree lock, as nearly
// every method of a sprite must:
//
//   ZAMError MovePosition(RTMSprite& sprite, MethodCall& call, int32_t x, int32_t y) {
//     sprite.SetPosition({x, y});
//     return call.Return();
//   }
//
//   LockedMethod<MovePosition>(u"MovePosition", 3),
//
// A handler that waits for a window's thread puts a ScopedTreeUnlock around the wait.
#pragma once

#include "script/object/method_table.h"
#include "sprite/core/tree_lock.h"

namespace pimora {

template <auto kHandler>
constexpr MethodEntry LockedMethod(std::u16string_view name, size_t minimum_count,
                                   size_t maximum_count = 0) {
  return {name, minimum_count, maximum_count, [](RTMObject& self, MethodCall& call) {
            const ScopedTreeLock lock;
            return method_binding::Invoke(kHandler, self, call);
          }};
}

}  // namespace pimora
