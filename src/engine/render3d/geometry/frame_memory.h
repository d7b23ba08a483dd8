// Typed allocation from the stack heap that holds a frame.
#pragma once

#include <memory>
#include <new>
#include <span>
#include <type_traits>

#include "base/memory/stack_heap.h"

namespace pimora {

// Runs out of memory the way the standard containers do.
template <class T>
std::span<T> AllocateArray(ZAMStackHeap* heap, size_t count) {
  static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= 16);
  if (count == 0) return {};
  T* const items = static_cast<T*>(zamStackHeapAllocate(heap, count * sizeof(T)));
  if (items == nullptr) throw std::bad_alloc();
  std::uninitialized_default_construct_n(items, count);
  return {items, count};
}

template <class T>
T& AllocateCopy(ZAMStackHeap* heap, const T& value) {
  return AllocateArray<T>(heap, 1)[0] = value;
}

template <class T>
std::span<std::remove_const_t<T>> CopyArray(ZAMStackHeap* heap, std::span<T> source) {
  const auto copy = AllocateArray<std::remove_const_t<T>>(heap, source.size());
  std::copy(source.begin(), source.end(), copy.begin());
  return copy;
}

}  // namespace pimora
