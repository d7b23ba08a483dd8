#include "base/object.h"

#include "base/memory/heap.h"

#include "base/text/characters.h"

namespace pimora {

bool ZAMObject::IsSameClass(const ZAMObject& other) const {
  return zamCompareString(GetClassName(), other.GetClassName()) == 0;
}

void* ZAMObject::operator new(size_t size) { return HeapAllocated::operator new(size); }

void ZAMObject::operator delete(void* block) { HeapAllocated::operator delete(block); }

}  // namespace pimora
