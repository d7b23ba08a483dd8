// Puts a frame's primitives into painting order. Equal depths keep the order they came in, and the
// buffers are kept from one frame to the next.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/render3d/primitive.h"

namespace pimora {

// Threads that a sort may borrow: run(task) calls task(thread) once for each thread from 0 to
// count - 1, all at once, and returns when every call has.
struct SortThreads {
  size_t count = 0;
  std::function<void(const std::function<void(size_t thread)>&)> run;
};

class PrimitiveSorter {
 public:
  void Sort(std::span<OXN_PRIMITIVE*> primitives, uint32_t flags, const SortThreads& threads);

 private:
  struct Entry {
    uint32_t key;  // Smaller is farther.
    uint32_t place;
  };

  // What one thread sorts with.
  struct Scratch {
    std::vector<Entry> entries;
    std::vector<Entry> spare_entries;
    std::vector<uint32_t> spare_faces;
  };

  void SortGroup(std::span<OXN_PRIMITIVE*> group, const SortThreads& threads);
  void SortMeshes(const SortThreads& threads);
  static void SortFaces(OXN_PRIMITIVE& mesh, Scratch& scratch);
  static void SortEntries(Scratch& scratch);

  std::vector<Scratch> scratches_ = std::vector<Scratch>(1);
  std::vector<OXN_PRIMITIVE*> meshes_;
  std::vector<OXN_PRIMITIVE*> spare_primitives_;
};

}  // namespace pimora
