#include "engine/render3d/geometry/primitive_sorter.h"

#include <algorithm>
#include <array>
#include <atomic>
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

void PrimitiveSorter::Sort(std::span<OXN_PRIMITIVE*> primitives, uint32_t flags,
                           const SortThreads& threads) {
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

  if ((flags & kSortOpaque) != 0) SortGroup(primitives.first(opaque), threads);
  if ((flags & kSortTranslucent) != 0) SortGroup(primitives.subspan(opaque, translucent), threads);
}

void PrimitiveSorter::SortGroup(std::span<OXN_PRIMITIVE*> group, const SortThreads& threads) {
  meshes_.clear();
  for (OXN_PRIMITIVE* primitive : group) {
    // Trace data knows faces by their numbers, so once it exists they stay where they are.
    if (primitive->IsMesh() && primitive->trace == nullptr) meshes_.push_back(primitive);
  }
  SortMeshes(threads);

  Scratch& scratch = scratches_.front();
  scratch.entries.clear();
  for (uint32_t i = 0; i < group.size(); ++i) scratch.entries.push_back({DepthKey(*group[i]), i});
  SortEntries(scratch);
  spare_primitives_.assign(group.begin(), group.end());
  for (size_t i = 0; i < group.size(); ++i) {
    group[i] = spare_primitives_[scratch.entries[i].place];
  }
}

// A list may hold one mesh twice, and a mesh must never be sorted by two threads at once.
void PrimitiveSorter::SortMeshes(const SortThreads& threads) {
  if (threads.count < 2 || meshes_.size() < 2) {
    for (OXN_PRIMITIVE* mesh : meshes_) SortFaces(*mesh, scratches_.front());
    return;
  }
  std::ranges::sort(meshes_);
  meshes_.erase(std::unique(meshes_.begin(), meshes_.end()), meshes_.end());

  if (scratches_.size() < threads.count) scratches_.resize(threads.count);
  std::atomic<size_t> next_mesh = 0;
  threads.run([&](size_t thread) {
    for (size_t mesh = next_mesh++; mesh < meshes_.size(); mesh = next_mesh++) {
      SortFaces(*meshes_[mesh], scratches_[thread]);
    }
  });
}

void PrimitiveSorter::SortFaces(OXN_PRIMITIVE& mesh, Scratch& scratch) {
  scratch.entries.clear();
  for (uint32_t place = 0; place < mesh.faces.size(); place += 1 + mesh.faces[place]) {
    const auto corners = mesh.faces.subspan(place + 1, mesh.faces[place]);
    float sum = 0;
    for (const uint32_t index : corners) sum += mesh.positions[index].z;
    scratch.entries.push_back({DepthKey(sum / static_cast<float>(corners.size())), place});
  }
  SortEntries(scratch);

  scratch.spare_faces.assign(mesh.faces.begin(), mesh.faces.end());
  auto next = mesh.faces.begin();
  for (const Entry& entry : scratch.entries) {
    const uint32_t* const face = &scratch.spare_faces[entry.place];
    next = std::copy_n(face, 1 + face[0], next);
  }
}

// The entries come in order of place. Many of them get a radix sort, one byte at a time. The
// counts of all four bytes are taken in one pass, and a byte that every key shares moves nothing,
// which is common among the depths of one mesh.
void PrimitiveSorter::SortEntries(Scratch& scratch) {
  std::vector<Entry>& entries = scratch.entries;
  if (entries.size() < kFewEntries) {
    std::ranges::sort(entries, {}, [](Entry entry) { return std::pair(entry.key, entry.place); });
    return;
  }
  constexpr int kDigits = 4;
  const auto digit = [](Entry entry, int index) {
    return static_cast<uint8_t>(entry.key >> (8 * index));
  };
  std::array<std::array<uint32_t, 256>, kDigits> starts = {};
  for (const Entry entry : entries) {
    for (int index = 0; index < kDigits; ++index) ++starts[index][digit(entry, index)];
  }
  scratch.spare_entries.resize(entries.size());
  for (int index = 0; index < kDigits; ++index) {
    std::array<uint32_t, 256>& next = starts[index];
    if (next[digit(entries.front(), index)] == entries.size()) continue;
    std::exclusive_scan(next.begin(), next.end(), next.begin(), 0U);
    for (const Entry entry : entries) scratch.spare_entries[next[digit(entry, index)]++] = entry;
    entries.swap(scratch.spare_entries);
  }
}

}  // namespace pimora
