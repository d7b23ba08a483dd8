#include "base/object.h"

#include <new>

#include "base/text/characters.h"

namespace pimora {

bool ZAMObject::IsSameClass(const ZAMObject& other) const {
  return zamCompareString(GetClassName(), other.GetClassName()) == 0;
}

void* ZAMObject::operator new(size_t size) { return ::operator new(size); }

void ZAMObject::operator delete(void* block) { ::operator delete(block); }

}  // namespace pimora
