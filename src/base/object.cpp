#include "base/object.h"

#include <new>

namespace pimora {

int zamCompareString(const char* left, const char* right) {
  if (!left) return right && *right ? -1 : 0;
  if (!right) return *left ? 1 : 0;
  while (*left && *left == *right) {
    ++left;
    ++right;
  }
  return static_cast<unsigned char>(*left) - static_cast<unsigned char>(*right);
}

void* ZAMObject::operator new(size_t size) { return ::operator new(size); }

void ZAMObject::operator delete(void* block) { ::operator delete(block); }

}  // namespace pimora
