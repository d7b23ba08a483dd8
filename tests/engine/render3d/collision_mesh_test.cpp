/*
 * Builds collision meshes from a ball and from flat triangles, then asks them for inside tests,
 * segment crossings and nearest contacts. The expected points and reflections follow from simple
 * geometry, with tolerances where the ball is made of flat faces.
 */
#include "engine/render3d/collision_mesh.h"

#include "stage.h"

namespace pimora {
namespace {

TEST(CollisionMesh, FindsInsideAndFirstCrossingOfABall) {
  const Shape ball = Ball({}, 10);
  OXN_COLLISION_MESH mesh;
  mesh.Build(std::array<PrimitiveInput, 2>{ball.With({}), PlaneInput()});
  EXPECT_TRUE(mesh.IsInside({1, 2, 3}, 0));
  EXPECT_FALSE(mesh.IsInside({0, 0, 10.5F}, 0));
  // The last argument is a margin: a point 0.5 outside the radius of 10 counts as inside with a
  // margin of 1.
  EXPECT_TRUE(mesh.IsInside({0, 0, 10.5F}, 1));

  const auto hit = mesh.FindSegmentHit({0.3F, 0.2F, -20}, {0.3F, 0.2F, 20}, 0);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.z, -10, 0.1);
  // The segment's end is mirrored at the crossing: z = 20 lies 30 behind -10, which gives -10 - 30
  // = -40.
  EXPECT_NEAR(hit->reflected.z, -40, 1);
  EXPECT_FALSE(mesh.FindSegmentHit({0.3F, 0.2F, -20}, {0.3F, 0.2F, -11}, 0));
}

TEST(CollisionMesh, TheNearestTriangleAloneDecidesTheContact) {
  const std::vector<E3DVertex> positions = {{0, 0, 0}, {8, 0, 0}, {0, 8, 0},
                                            {0, 0, 1}, {8, 0, 1}, {0, 8, 1}};
  const PolygonCorner lower[] = {{0}, {1}, {2}};
  const PolygonCorner upper[] = {{3}, {4}, {5}};
  OXN_COLLISION_MESH mesh;
  mesh.Build(std::array<PrimitiveInput, 2>{PolygonInput{.positions = positions, .corners = lower},
                                           PolygonInput{.positions = positions, .corners = upper}});
  // Both triangles lie within the radius of 3, at distances 1.5 and 0.5. The upper one wins, and
  // the z part of the direction is reversed.
  const auto contact = mesh.FindNearestContact({2, 2, 1.5F}, 3, {1, 0, -1});
  ASSERT_TRUE(contact);
  EXPECT_EQ(contact->point, E3DVector(2, 2, 1));
  EXPECT_EQ(contact->reflected, E3DVector(1, 0, 1));
  EXPECT_FALSE(mesh.FindNearestContact({2, 2, 1.5F}, 0.25F));
  // This point is 0.1 above the upper plane but beyond the triangle's slanted edge, so the plane
  // alone makes no contact.
  EXPECT_FALSE(mesh.FindNearestContact({9, 9, 1.1F}, 0.25F));
  // A segment that ends exactly on a triangle still hits it.
  EXPECT_TRUE(mesh.FindSegmentHit({2, 2, 5}, {2, 2, 1}, 0));
}

}  // namespace
}  // namespace pimora
