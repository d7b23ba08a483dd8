// Puts a frame's primitives into painting order. Equal depths keep the order they came in, and the
// buffers are kept from one frame to the next.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/render3d/primitive.h"

namespace pimora {

class PrimitiveSorter {
 public:
  void Sort(std::span<OXN_PRIMITIVE*> primitives, uint32_t flags);

 private:
  struct Entry {
    uint32_t key;  // Smaller is farther.
    uint32_t place;
  };

  void SortGroup(std::span<OXN_PRIMITIVE*> group);
  void SortFaces(OXN_PRIMITIVE& mesh);
  void SortEntries();

  std::vector<Entry> entries_;
  std::vector<Entry> spare_entries_;
  std::vector<OXN_PRIMITIVE*> spare_primitives_;
  std::vector<uint32_t> spare_faces_;
};

}  // namespace pimora
