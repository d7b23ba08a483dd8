#include "engine/render3d/geometry/primitive_sorter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>

#include "engine/render3d/render_context.h"

namespace pimora {
namespace {

constexpr size_t kFewEntries = 128;  // Below this, counting digits costs more than comparing.

// Falls as the depth grows, and gives even a NaN a place.
uint32_t DepthKey(float depth) {
  constexpr uint32_t kSign = 0x80000000;
  const auto bits = std::bit_cast<uint32_t>(depth);
  return (bits & kSign) != 0 ? bits : ~bits & ~kSign;
}

uint32_t DepthKey(const OXN_PRIMITIVE& primitive) {
  return DepthKey(primitive.IsPlane() ? std::bit_cast<float>(kClearDepth) : primitive.center.z);
}

bool IsTranslucent(const OXN_PRIMITIVE& primitive) {
  const bool has_alpha = primitive.texture != nullptr && primitive.texture->HasAlpha();
  const bool fades = primitive.transparency != 0;
  if (primitive.IsImageQuad() || primitive.IsPlane()) return has_alpha || fades;

  const bool per_pixel = primitive.Has(kShadingPerPixel);
  if (per_pixel && primitive.Has(kShadingRefraction)) return false;  // Rays fetch what is behind.
  if (has_alpha) return !primitive.Has(kShadingAlphaTest) || fades;
  if (fades || (per_pixel && primitive.surface->LetsLightThrough())) return true;
  return std::ranges::any_of(primitive.colourPairs,
                             [](E3DColorPair pair) { return (pair.multiplier & kColorMask) != 0; });
}

}  // namespace

void PrimitiveSorter::Sort(std::span<OXN_PRIMITIVE*> primitives, uint32_t flags) {
  spare_primitives_.clear();
  size_t opaque = 0;
  for (OXN_PRIMITIVE* primitive : primitives) {
    if (primitive == nullptr) continue;
    if (IsTranslucent(*primitive)) {
      spare_primitives_.push_back(primitive);
    } else {
      primitives[opaque++] = primitive;
    }
  }
  const size_t translucent = spare_primitives_.size();
  std::ranges::copy(spare_primitives_, primitives.subspan(opaque).begin());
  std::ranges::fill(primitives.subspan(opaque + translucent), nullptr);

  if ((flags & kSortOpaque) != 0) SortGroup(primitives.first(opaque));
  if ((flags & kSortTranslucent) != 0) SortGroup(primitives.subspan(opaque, translucent));
}

void PrimitiveSorter::SortGroup(std::span<OXN_PRIMITIVE*> group) {
  for (OXN_PRIMITIVE* primitive : group) {
    // Trace data knows faces by their numbers, so once it exists they stay where they are.
    if (primitive->IsMesh() && primitive->trace == nullptr) SortFaces(*primitive);
  }
  entries_.clear();
  for (uint32_t i = 0; i < group.size(); ++i) entries_.push_back({DepthKey(*group[i]), i});
  SortEntries();
  spare_primitives_.assign(group.begin(), group.end());
  for (size_t i = 0; i < group.size(); ++i) group[i] = spare_primitives_[entries_[i].place];
}

void PrimitiveSorter::SortFaces(OXN_PRIMITIVE& mesh) {
  entries_.clear();
  for (uint32_t place = 0; place < mesh.faces.size(); place += 1 + mesh.faces[place]) {
    const auto corners = mesh.faces.subspan(place + 1, mesh.faces[place]);
    float sum = 0;
    for (const uint32_t index : corners) sum += mesh.positions[index].z;
    entries_.push_back({DepthKey(sum / static_cast<float>(corners.size())), place});
  }
  SortEntries();

  spare_faces_.assign(mesh.faces.begin(), mesh.faces.end());
  auto next = mesh.faces.begin();
  for (const Entry& entry : entries_) {
    const uint32_t* const face = &spare_faces_[entry.place];
    next = std::copy_n(face, 1 + face[0], next);
  }
}

// The entries come in order of place. Many of them get a radix sort, one byte at a time.
void PrimitiveSorter::SortEntries() {
  if (entries_.size() < kFewEntries) {
    std::ranges::sort(entries_, {}, [](Entry entry) { return std::pair(entry.key, entry.place); });
    return;
  }
  spare_entries_.resize(entries_.size());
  for (int shift = 0; shift < 32; shift += 8) {
    const auto digit = [shift](Entry entry) { return static_cast<uint8_t>(entry.key >> shift); };
    std::array<uint32_t, 256> starts = {};
    for (const Entry entry : entries_) ++starts[digit(entry)];
    std::exclusive_scan(starts.begin(), starts.end(), starts.begin(), 0U);
    for (const Entry entry : entries_) spare_entries_[starts[digit(entry)]++] = entry;
    entries_.swap(spare_entries_);
  }
}

}  // namespace pimora
