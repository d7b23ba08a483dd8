// Moving a member through one time step.

#include <algorithm>
#include <cmath>

#include "3d/cloth/cloth_air.h"
#include "3d/cloth/cloth_member.h"
#include "engine/render3d/collision_mesh.h"

namespace pimora {
namespace {

constexpr float kLeastTimeStep = 0.001F;
// Below 1, so that velocity carried from step to step dies away however large the material's gain
// is.
constexpr float kMostInertia = 0.99F;
constexpr float kLeastSine = 0.0001F;
constexpr float kOppositeCosine = -0.999F;

// Applies the rotation that carries one direction onto another.
E3DVector Turned(const E3DVector& vector, E3DVector from, E3DVector to) {
  from = NormalizeVector(from);
  to = NormalizeVector(to);
  const E3DVector cross = CrossVector(from, to);
  const float sine = GetVectorLength(cross);
  const float cosine = DotVector(from, to);
  // Without a usable cross product there is no axis to divide out. Parallel directions need no
  // turn, and opposite ones have no single axis, so the vector is simply reversed.
  if (sine < kLeastSine) return cosine < kOppositeCosine ? -vector : vector;
  const E3DVector axis = cross / sine;
  // Rodrigues' formula. `cross` is the axis already scaled by the sine, so the middle term needs
  // no factor. Turning x onto y gives cross = z and cosine 0, and x becomes z cross x = y.
  return vector * cosine + CrossVector(cross, vector) +
         axis * (DotVector(axis, vector) * (1 - cosine));
}

E3DVector Blend(const E3DVector& from, const E3DVector& to, float share) {
  return from + (to - from) * share;
}

float RatioOrZero(float dividend, float divisor) { return divisor > 0 ? dividend / divisor : 0; }

}  // namespace

// Lives for one step and holds the factors that are the same for each vertex. The output arrays
// are also its input: a vertex's slot holds the skinned shape until the cloth is written over it.
class E3DClothMember::Stepper {
 public:
  Stepper(const ClothMaterial& material, MeshArrays output, const E3DClothStepParameters& step,
          ClothAir& air, std::span<const E3DClothCollider> colliders)
      : output_(output),
        step_(step),
        air_(air),
        colliders_(colliders),
        bone_matrix_(step.bone_matrix ? *step.bone_matrix : E3DMatrix()),
        looseness_(std::clamp(material.looseness, 0.0F, 1.0F)),
        stretch_(std::clamp(material.stretch, 0.0F, 1.0F)),
        inertia_(Inertia(material) * step.time_step),
        wind_gain_(RatioOrZero(step.air, material.mass) * step.time_step),
        puff_gain_(RatioOrZero(step.puffs.mass, material.mass)),
        puff_reaction_(RatioOrZero(material.mass, step.puffs.mass)) {}

  // Shows the vertex as it last was, without changing it.
  void FollowBones(const E3DClothVertex& vertex) {
    // Works on copies, so the simulated state goes on from where it was once real steps resume.
    E3DVector position = vertex.position;
    E3DVector normal = vertex.normal;
    if (!IsFullWeight(vertex.freedom)) {
      position = Blend(BonePosition(vertex), position, vertex.freedom);
      normal = Blend(bone_matrix_ * vertex.rest_normal, normal, vertex.freedom);
    }
    output_.positions[vertex.index] = position;
    output_.normals[vertex.index] = normal;
  }

  void Advance(E3DClothVertex& vertex) {
    // A root takes its skinned place into its own state, because its children read their parent's
    // state and not the arrays.
    if (vertex.parent == nullptr) {
      vertex.position = output_.positions[vertex.index];
      vertex.normal = output_.normals[vertex.index];
    } else if (vertex.parent->member != vertex.member) {
      FollowSeam(vertex);
    } else {
      Move(vertex);
      Show(vertex);
    }
  }

  // This acts through the velocity, and so from the next step on.
  void PullTowardsNeighbors(E3DClothVertex& vertex) const {
    for (const auto [index, rest_distance] : vertex.neighbors) {
      const E3DVector way = output_.positions[index] - vertex.position;
      const float distance = GetVectorLength(way);
      if (distance > 0) {
        // Dividing by the distance makes `way` a unit vector. At distance 1.5, rest 1 and stretch
        // 0.5 the velocity gains 0.25 towards the neighbor; one that is too near pushes away
        // instead. Only velocities change here, so the order of vertices does not matter.
        vertex.velocity += way * ((distance - rest_distance) * (1 - stretch_) / distance);
      }
    }
  }

 private:
  // The share of its velocity that a vertex keeps. Cloth lighter than the air keeps little.
  float Inertia(const ClothMaterial& material) const {
    // A stretch of 0 leaves no inertia at all. Mass 2 in air 1 scales the share by 0.5 + 0.5 = 1,
    // and mass 1 in air 4 by 0.25 * 0.5 = 0.125. Both branches approach 0.5 where mass equals air.
    float share = material.velocity_gain * looseness_ * std::sqrt(stretch_);
    if (material.mass > step_.air) {
      share *= RatioOrZero(material.mass - step_.air, material.mass) + 0.5F;
    } else if (step_.air > 0) {
      share *= material.mass / step_.air * 0.5F;
    }
    return std::min(share, kMostInertia);
  }

  E3DVector BonePosition(const E3DClothVertex& vertex) const {
    if (vertex.parent == nullptr) return output_.positions[vertex.index];
    // Measured from where the parent is now, not from the skinned vertex, so bound and free parts
    // of a strand stay joined.
    return vertex.parent->position + bone_matrix_ * vertex.rest_offset;
  }

  bool HasTarget(const E3DClothVertex& vertex) const {
    // At looseness 1 the target would have no weight, and an offset of zero length has no
    // direction to turn.
    return looseness_ < 1 && GetVectorLength(vertex.rest_offset) > 0;
  }

  // Where the vertex would be if the cloth were stiff from its parent on.
  E3DVector Target(const E3DClothVertex& vertex) const {
    const E3DClothVertex& parent = *vertex.parent;
    const auto posed = [&](const E3DVector& offset) {
      // Without a bone matrix, the turn of the parent's normal since rest stands in for the bone's
      // rotation.
      if (step_.bone_matrix != nullptr) return bone_matrix_ * offset;
      return Turned(offset, parent.rest_normal, parent.normal);
    };
    if (parent.parent == nullptr) return parent.position + posed(vertex.rest_offset);

    const auto direction = [](const E3DClothVertex& of) {
      return of.position - of.parent->position;
    };
    // A parent lying on its own parent shows no direction, so the segment above it is used,
    // provided that one has a parent too. The offset then swings as far as the guiding segment has
    // swung from its posed direction.
    const bool collapsed = GetVectorLength(direction(parent)) < kLeastClothOffset;
    const E3DClothVertex& guide = collapsed && parent.parent->parent ? *parent.parent : parent;
    return parent.position +
           Turned(posed(vertex.rest_offset), posed(guide.rest_offset), direction(guide));
  }

  void FollowSeam(E3DClothVertex& vertex) {
    const E3DClothVertex& parent = *vertex.parent;
    // Sheets that faced opposite ways at rest keep doing so, which takes the parent's normal
    // reversed.
    const bool opposed = DotVector(vertex.rest_normal, parent.rest_normal) < 0;
    vertex.position = HasTarget(vertex) ? Target(vertex) : parent.position;
    vertex.normal = opposed ? -parent.normal : parent.normal;
    output_.positions[vertex.index] = vertex.position;
    output_.normals[vertex.index] = vertex.normal;
  }

  void Move(E3DClothVertex& vertex) {
    E3DVector place = vertex.position;
    // Looseness 0.25 takes the vertex three quarters of the way to its target.
    if (HasTarget(vertex)) place = Blend(Target(vertex), place, looseness_);
    place = Tethered(vertex, place) + WindPush(vertex.normal) + PuffPush(vertex.position);
    place += vertex.velocity * inertia_ + step_.displacement;
    // Comes last, so that no later push can move the vertex back into a collider.
    place = OutsideColliders(place);

    // Taken from the distance really covered, so motion stopped by a collider is not carried on.
    // The acceleration first shows in the next step. Step() keeps shorter time steps away from
    // this division.
    vertex.velocity =
        (place - vertex.position) / step_.time_step + step_.acceleration * step_.time_step;
    vertex.position = place;
  }

  E3DVector Tethered(const E3DClothVertex& vertex, const E3DVector& place) const {
    const E3DVector way = place - vertex.parent->position;
    const float length = GetVectorLength(way);
    if (!(length > 0)) return place;
    const float rest_length = GetVectorLength(vertex.rest_offset);
    // Rest length 2, length 3 and stretch 0.25 give 2 + 1 * 0.25 = 2.25. Cloth that is too short
    // is lengthened in the same way.
    const float new_length = rest_length - (rest_length - length) * stretch_;
    return vertex.parent->position + way * (new_length / length);
  }

  E3DVector WindPush(const E3DVector& normal) const {
    const E3DVector& wind = air_.GetWind();
    const float speed = GetVectorLength(wind);
    if ((step_.flags & kClothNoWindPressure) != 0 || speed == 0) return {};
    // For a unit normal this is the cosine between wind and normal. Its sign cancels in the first
    // term, so the push goes with the wind whichever side it strikes, and cloth edge-on to the
    // wind gets none.
    const float facing = DotVector(wind, normal) / speed;
    return normal * (facing * wind_gain_) + wind * (std::fabs(facing) * wind_gain_);
  }

  // The puffs are pushed back in turn.
  E3DVector PuffPush(const E3DVector& position) {
    const float reach = step_.puffs.reach;
    E3DVector push;
    for (E3DClothPuff& puff : air_.GetPuffs()) {
      const E3DVector away = position - puff.position;
      const float distance = GetVectorLength(away);
      if (!(distance > 0 && distance < reach)) continue;
      // The distance in the divisor cancels the length of `away`, leaving force * (1 - distance /
      // reach). With reach 2, distance 0.5 and force 1, the strength is 1.5 and the push 0.75 long
      // before the mass ratio.
      const float strength = (reach - distance) * step_.puffs.force / (distance * reach);
      push += away * (strength * puff_gain_);
      puff.velocity -= away * (strength * puff_reaction_);
    }
    return push;
  }

  E3DVector OutsideColliders(const E3DVector& place) const {
    for (const E3DClothCollider& collider : colliders_) {
      if (collider.mesh == nullptr) continue;
      // The first collider in contact decides the place and the rest are not tried, so their order
      // counts.
      if (const auto contact = collider.mesh->FindNearestContact(place, collider.margin)) {
        return contact->point + contact->normal * collider.margin;
      }
    }
    return place;
  }

  void Show(E3DClothVertex& vertex) {
    // Only the shown position is blended with the bones. The vertex keeps its simulated one for
    // the next step.
    output_.positions[vertex.index] =
        IsFullWeight(vertex.freedom) ? vertex.position
                                     : Blend(BonePosition(vertex), vertex.position, vertex.freedom);
    if (vertex.faces.empty()) {
      const E3DVector offset = vertex.position - vertex.parent->position;
      // With no face to measure, the rest normal is turned as the offset from the parent has
      // turned.
      vertex.normal = NormalizeVector(Turned(vertex.rest_normal, vertex.rest_offset, offset));
    } else {
      vertex.normal = vertex.FaceNormal(vertex.position, output_.positions);
    }
    output_.normals[vertex.index] = vertex.normal;
  }

  // inertia_ is computed from step_, looseness_ and stretch_, so these must stay declared above
  // it.
  const MeshArrays output_;
  const E3DClothStepParameters& step_;
  ClothAir& air_;
  const std::span<const E3DClothCollider> colliders_;
  const E3DMatrix bone_matrix_;
  const float looseness_;
  const float stretch_;
  const float inertia_;
  const float wind_gain_;
  const float puff_gain_;
  const float puff_reaction_;
};

void E3DClothMember::Step(const E3DClothStepParameters& parameters, ClothAir& air,
                          std::span<const E3DClothCollider> colliders) {
  const MeshArrays output = GetMeshArrays();
  if (output.positions.empty()) return;

  Stepper stepper(material_, output, parameters, air, colliders);
  if (parameters.time_step < kLeastTimeStep) {
    for (const E3DClothVertex& vertex : vertices_) stepper.FollowBones(vertex);
    return;
  }
  for (E3DClothVertex& vertex : vertices_) stepper.Advance(vertex);
  // A second pass, because neighbors may come later in the list and their new positions must be
  // written first.
  for (E3DClothVertex& vertex : vertices_) stepper.PullTowardsNeighbors(vertex);
}

}  // namespace pimora
