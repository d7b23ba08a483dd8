/*
 * Maps private anonymous memory with mmap and turns its MAP_FAILED into null, so that callers test
 * one value.
 */
#include "platform/memory/pages.h"

#include <sys/mman.h>

namespace pimora::platform {

void* AllocatePages(size_t size) {
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void FreePages(void* pages, size_t size) { munmap(pages, size); }

}  // namespace pimora::platform
