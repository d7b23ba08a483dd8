// Building a member: the forest grows outwards from the roots, one ring of faces at a time.

#include "3d/cloth/cloth_member.h"

#include <algorithm>
#include <map>

#include "3d/model/polygon_model.h"

namespace pimora {

// Each face adds a unit normal, so large faces count no more than small ones. `place` stands in
// for the vertex's own position, while the other corners come from `positions`.
E3DVector E3DClothVertex::FaceNormal(const E3DVector& place,
                                     std::span<const E3DVertex> positions) const {
  E3DVector sum;
  for (const auto [first, second] : faces) {
    sum += NormalizeVector(CrossVector(positions[first] - place, positions[second] - place));
  }
  return NormalizeVector(sum);
}

// Serves one member, in the order Stitch(), AddRoots(), Grow(). `state_of_` leads from a mesh
// index to the vertex made for it and is null until then. Vertices are only ever appended, so a
// parent in the same member comes before its children.
class E3DClothMember::Builder {
 public:
  Builder(E3DClothMember& member, const ModelMesh& mesh, BoneWeights weights)
      : member_(member),
        arrays_(member.GetMeshArrays()),
        weights_(weights),
        count_(static_cast<uint32_t>(arrays_.positions.size())),
        corners_of_(count_),
        state_of_(count_) {
    // `state_of_`, the parents and the wave in Grow() all point into this vector, so it must never
    // reallocate. The room suffices because each mesh index is added at most once.
    member_.vertices_.reserve(count_);
    ForEachFace(mesh.faces, count_, [&](std::span<const uint32_t> face) {
      for (size_t i = 0; i < face.size(); ++i) {
        // Adding the size first keeps the index from going below zero: corner 0 of a triangle gets
        // (0 + 3 - 1) % 3 = 2.
        const uint32_t before = face[(i + face.size() - 1) % face.size()];
        corners_of_[face[i]].push_back({face, before, face[(i + 1) % face.size()]});
      }
    });
  }

  void Stitch(Members earlier, float stitch_distance) {
    for (uint32_t index = 0; index < count_; ++index) {
      // Vertices the bone holds fully are left to AddRoots(), so no index is added twice.
      if (IsFullWeight(weights_.At(index))) continue;
      Nearest nearest = {arrays_.positions[index], stitch_distance};
      for (const auto& other : earlier) {
        for (const E3DClothVertex& vertex : other->vertices_) nearest.Offer(vertex);
      }
      // The parent belongs to another member, which therefore has to outlive this one. A stitch
      // distance of 0 joins nothing, since only nearer vertices count.
      if (nearest.vertex != nullptr) AddVertex(index, nearest.vertex, 1);
    }
  }

  void AddRoots() {
    for (uint32_t index = 0; index < count_; ++index) {
      if (IsFullWeight(weights_.At(index))) AddVertex(index, nullptr, 0);
    }
  }

  // Each pass takes the vertices added by the one before. With 3 starting vertices that reach 5
  // others, the waves are 0 to 2 and then 3 to 7. Vertices that no chain of faces joins to a start
  // are left out of the member.
  void Grow() {
    size_t begin = 0;
    while (begin < member_.vertices_.size()) {
      const std::span<const E3DClothVertex> wave = member_.GetVertices().subspan(begin);
      begin += wave.size();
      for (const Candidate& candidate : CandidatesAround(wave)) {
        AddVertex(candidate.index, ChooseParent(candidate, wave.back()),
                  1 - weights_.At(candidate.index));
      }
    }
  }

 private:
  // A vertex's place in one face.
  struct Corner {
    std::span<const uint32_t> face;
    uint32_t before;
    uint32_t after;
  };

  struct Candidate {
    uint32_t index;
    const E3DClothVertex* source;  // The first to meet it.
    // Counts meetings by wave vertex and face. Where two quads stand side by side on three wave
    // vertices, the middle one of the far side gets 4 hits and the outer ones 2.
    size_t hits = 0;
    size_t last_hit = 0;
  };

  // Keeps the first of the nearest vertices that are nearer than the starting distance.
  struct Nearest {
    E3DVector place;
    float distance;
    const E3DClothVertex* vertex = nullptr;

    void Offer(const E3DClothVertex& other) {
      const float other_distance = GetVectorLength(other.position - place);
      if (!(other_distance < distance)) return;
      distance = other_distance;
      vertex = &other;
    }
  };

  // Those that touch the wave most come first, so that they find the most faces already placed.
  std::vector<Candidate> CandidatesAround(std::span<const E3DClothVertex> wave) const {
    std::vector<Candidate> candidates;
    std::map<uint32_t, size_t> slots;
    size_t meetings = 0;
    for (const E3DClothVertex& source : wave) {
      for (const Corner& corner : corners_of_[source.index]) {
        for (const uint32_t index : corner.face) {
          // Skips the source itself along with everything else already placed.
          if (state_of_[index] != nullptr) continue;
          const auto [slot, is_new] = slots.try_emplace(index, candidates.size());
          if (is_new) candidates.push_back({index, &source});
          ++candidates[slot->second].hits;
          candidates[slot->second].last_hit = ++meetings;
        }
      }
    }
    // No two candidates share a `last_hit`, so the order is fully determined although the sort is
    // not stable.
    std::ranges::sort(candidates, [](const Candidate& left, const Candidate& right) {
      return left.hits != right.hits ? left.hits > right.hits : left.last_hit < right.last_hit;
    });
    return candidates;
  }

  // The source may lie across a face; a placed vertex at the other end of an edge replaces it if
  // nearer. In a unit square the diagonal source at 1.41 loses to an edge neighbor at 1. There is
  // always a result, as the source is the fallback.
  const E3DClothVertex* ChooseParent(const Candidate& candidate,
                                     const E3DClothVertex& last_of_wave) const {
    const E3DVector place = arrays_.positions[candidate.index];
    Nearest nearest = {place, GetVectorLength(candidate.source->position - place),
                       candidate.source};
    for (const Corner& corner : corners_of_[candidate.index]) {
      for (const uint32_t index : {corner.before, corner.after}) {
        const E3DClothVertex* neighbor = state_of_[index];
        // Vertices lie in the order they were added, so comparing addresses shuts out those of the
        // ring now being placed.
        if (neighbor != nullptr && neighbor <= &last_of_wave) nearest.Offer(*neighbor);
      }
    }
    return nearest.vertex;
  }

  void AddVertex(uint32_t index, const E3DClothVertex* parent, float freedom) {
    E3DClothVertex vertex;
    vertex.position = arrays_.positions[index];
    vertex.normal = vertex.rest_normal = arrays_.normals[index];
    vertex.member = &member_;
    vertex.index = index;
    vertex.freedom = freedom;
    // Comes before FindNeighbors(), which reads the parent. Only roots have no parent, and their
    // freedom of 0 keeps them out of that branch.
    if (parent != nullptr) HangFrom(*parent, vertex);
    if (freedom != 0) {
      FindFaces(vertex);
      FindNeighbors(vertex);
    }
    state_of_[index] = &member_.vertices_.emplace_back(std::move(vertex));
  }

  void HangFrom(const E3DClothVertex& parent, E3DClothVertex& vertex) const {
    const bool coincides = GetVectorLength(vertex.position - parent.position) < kLeastClothOffset;
    // A vertex on top of its parent would have almost no offset, so it hangs from the parent's
    // parent instead. It stays with a parent that is a root or belongs to another member.
    const bool pass_on = coincides && parent.member == &member_ && parent.parent != nullptr;
    vertex.parent = pass_on ? parent.parent : &parent;
    vertex.rest_offset = vertex.position - vertex.parent->position;
  }

  void FindFaces(E3DClothVertex& vertex) const {
    for (const Corner& corner : corners_of_[vertex.index]) {
      // Only faces whose two adjacent corners are already placed count, so the order in which
      // vertices are added decides which faces each one gets.
      if (!state_of_[corner.before] || !state_of_[corner.after]) continue;
      E3DClothVertex::CornerPair pair = {corner.after, corner.before};
      const E3DVector facing = CrossVector(arrays_.positions[pair.first] - vertex.position,
                                           arrays_.positions[pair.second] - vertex.position);
      // Orders the pair so that its cross product points to the side of the mesh normal, whichever
      // way the face winds. With normal (0,0,1), corners towards (0,1,0) and (1,0,0) give (0,0,-1)
      // and are swapped.
      if (DotVector(facing, vertex.normal) < 0) std::swap(pair.first, pair.second);
      vertex.faces.push_back(pair);
    }
    // Without faces the mesh normal stays as the rest normal.
    if (vertex.faces.empty()) return;
    vertex.rest_normal = vertex.FaceNormal(vertex.position, arrays_.positions);
  }

  void FindNeighbors(E3DClothVertex& vertex) const {
    const auto is_wanted = [&](uint32_t index) {
      // The member is compared first, because a stitched parent's index counts in another mesh and
      // may equal one here by chance.
      const bool is_parent = vertex.parent->member == &member_ && vertex.parent->index == index;
      // Two faces that share an edge offer the same index twice; the count lets it in once.
      // Neighbors need not have been placed yet.
      return index != vertex.index && !is_parent &&
             std::ranges::count(vertex.neighbors, index, &E3DClothVertex::Neighbor::index) == 0;
    };
    for (const Corner& corner : corners_of_[vertex.index]) {
      for (const uint32_t index : {corner.before, corner.after}) {
        if (!is_wanted(index)) continue;
        const float distance = GetVectorLength(arrays_.positions[index] - vertex.position);
        vertex.neighbors.push_back({index, distance});
      }
    }
  }

  E3DClothMember& member_;
  const MeshArrays arrays_;
  const BoneWeights weights_;
  const uint32_t count_;
  // Both by the index in the mesh.
  std::vector<std::vector<Corner>> corners_of_;
  std::vector<const E3DClothVertex*> state_of_;
};

E3DClothMember::E3DClothMember(const ClothMaterial& material, E3DPolygonModel& model,
                               const ModelMesh& mesh)
    : material_(material),
      model_(model),
      first_vertex_(mesh.first_vertex),
      first_normal_(mesh.first_normal),
      vertex_count_(mesh.VertexCount()),
      own_normals_(mesh.HasNormals() ? 0 : vertex_count_) {}

std::unique_ptr<E3DClothMember> E3DClothMember::Create(const ClothMaterial& material,
                                                       E3DPolygonModel& model,
                                                       const ModelMesh& mesh, BoneWeights weights,
                                                       Members earlier, float stitch_distance) {
  std::unique_ptr<E3DClothMember> member(new E3DClothMember(material, model, mesh));
  Builder builder(*member, mesh, weights);
  builder.Stitch(earlier, stitch_distance);
  builder.AddRoots();
  // Nothing is held or stitched, so there is nothing to grow from. A mesh that does not fit the
  // model's arrays ends here too, as its arrays come back empty.
  if (member->vertices_.empty()) return nullptr;
  builder.Grow();
  return member;
}

E3DClothMember::MeshArrays E3DClothMember::GetMeshArrays() {
  MeshArrays arrays = {ClippedRange(model_.SourceVertices(), first_vertex_, vertex_count_),
                       own_normals_};
  if (own_normals_.empty()) {
    arrays.normals = ClippedRange(model_.SourceNormals(), first_normal_, vertex_count_);
  }
  // A clipped range shows that the mesh reaches past the model's arrays. With 10 vertices in the
  // model, a mesh of 4 starting at 8 gets only 2, and both arrays are then returned empty rather
  // than short.
  const bool whole =
      arrays.positions.size() == vertex_count_ && arrays.normals.size() == vertex_count_;
  return whole ? arrays : MeshArrays();
}

void E3DClothMember::ResetMotion() {
  // Positions stay where they are; only the speed is lost.
  for (E3DClothVertex& vertex : vertices_) vertex.velocity = {};
}

}  // namespace pimora
