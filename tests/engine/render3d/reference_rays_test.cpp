// The ray tracer and the collision mesh beside Embree, on balls that cut into each other. Only rays
// that stay clear of every edge are compared: a silhouette, where two balls meet, and the seams
// between the triangles of one ball, where either side may win.
#include <embree3/rtcore.h>

#include "engine/render3d/collision_mesh.h"
#include "stage.h"
#include "support/sanitizers.h"

namespace pimora {
namespace {

// Embree's thread pool is not instrumented, so ThreadSanitizer would only report its insides.
#ifndef THREAD_SANITIZER

constexpr Pixel kBallColors[] = {0x804020, 0x2060A0, 0x30C030};

// Filled by Cast(). After a miss, ball keeps the invalid ID and distance holds the reach that was
// asked for, so look at ball before using the rest.
struct ReferenceHit {
  uint32_t ball = RTC_INVALID_GEOMETRY_ID;
  float distance = 0;  // In lengths of the direction.
  E3DVector normal;
  // The three weights add up to 1, so this is at most 1/3, in the middle of a triangle, and falls
  // to 0 at its edges.
  float edge_weight = 0;  // The smallest barycentric weight of the hit.
};

// Owns an Embree device and a scene with one geometry per ball. Embree numbers attached geometries
// from 0, so the ID in a hit is also the index of the ball in the span and of its colour in
// kBallColors.
class ReferenceScene {
 public:
  explicit ReferenceScene(std::span<const Shape> balls)
      : device_(rtcNewDevice(nullptr)), scene_(rtcNewScene(device_)) {
    for (const Shape& ball : balls) Attach(ball);
    // Embree answers rays only for a committed scene, so this follows the last Attach().
    rtcCommitScene(scene_);
  }
  ~ReferenceScene() {
    rtcReleaseScene(scene_);
    rtcReleaseDevice(device_);
  }
  // A copy would hold the same two handles and release them a second time.
  ReferenceScene(const ReferenceScene&) = delete;
  ReferenceScene& operator=(const ReferenceScene&) = delete;

  ReferenceHit Cast(const E3DVector& origin, const E3DVector& direction, float reach) const {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit query = {};
    query.ray.org_x = origin.x;
    query.ray.org_y = origin.y;
    query.ray.org_z = origin.z;
    query.ray.dir_x = direction.x;
    query.ray.dir_y = direction.y;
    query.ray.dir_z = direction.z;
    query.ray.tfar = reach;
    query.ray.mask = ~0U;
    // Embree leaves geomID alone on a miss, and the zero from the initialiser would then read as a
    // hit on ball 0.
    query.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene_, &context, &query);
    // A hit shortens tfar to its own distance. Ng is not of unit length, hence the normalising.
    return {query.hit.geomID, query.ray.tfar,
            NormalizeVector(E3DVector(query.hit.Ng_x, query.hit.Ng_y, query.hit.Ng_z)),
            std::min({query.hit.u, query.hit.v, 1 - query.hit.u - query.hit.v})};
  }

 private:
  // The faces of Ball() are triangles.
  void Attach(const Shape& ball) {
    RTCGeometry geometry = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* points = static_cast<float*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, ball.positions.size()));
    for (const E3DVertex& position : ball.positions) {
      for (const float coordinate : {position.x, position.y, position.z}) *points++ = coordinate;
    }
    const size_t triangles = ball.faces.size() / 4;
    auto* const corners = static_cast<uint32_t*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, triangles));
    // A face is four numbers, the count 3 and then its corners, so triangle 1 copies entries 5 to
    // 7 to corners 3 to 5.
    for (size_t i = 0; i < triangles; ++i) std::copy_n(&ball.faces[4 * i + 1], 3, corners + 3 * i);
    rtcCommitGeometry(geometry);
    // The scene takes its own reference here, which keeps the geometry alive after the release
    // below.
    rtcAttachGeometry(scene_, geometry);
    rtcReleaseGeometry(geometry);
  }

  // Declared before scene_, whose initialiser uses it.
  RTCDevice device_;
  RTCScene scene_;
};

// The first ball cuts into both others: its centre is 18.0 from the second, where the radii add up
// to 25, and 17.3 from the third, where they add up to 23. The other two do not touch.
const std::vector<Shape> kBalls = {Ball({-7, -2, 60}, 14), Ball({8, 4, 52}, 11),
                                   Ball({3, -12, 70}, 9, 10)};

TEST(ReferenceRays, PrimaryHitsAgreeWithEmbreeAwayFromEdges) {
  Stage stage;
  ASSERT_OK(stage.context.SetTraceParameters({kTraceReflection, 1000, 1000, 1}));
  std::vector<E3DSurfaceAttribute> surfaces;
  for (const Pixel color : kBallColors) {
    // No lights are set, and an ambient of 256 leaves rgbColorAdd as it is, so the colour of a
    // pixel names the ball exactly.
    surfaces.push_back(
        {.nShadingFlags = kShadingLit | kShadingPerPixel, .rgbColorAdd = color, .nAmbient = 256});
  }
  std::vector<OXN_PRIMITIVE*> meshes;
  for (size_t i = 0; i < kBalls.size(); ++i) {
    OXN_PRIMITIVE* const mesh =
        stage.context.CreateTracePrimitive(stage.heap.get(), kBalls[i].With(surfaces[i])).primitive;
    meshes.push_back(stage.context.ProcessPrimitive(stage.heap.get(), mesh));
  }
  ASSERT_OK(stage.context.BuildTraceScene(stage.heap.get(), meshes, meshes, {}));
  ASSERT_OK(stage.context.BeginLineBands());
  ASSERT_OK(stage.context.TraceLines());

  const ReferenceScene reference(kBalls);
  // Casts from the eye at the origin. Pixel (48, 32) gives the direction (16, 0, 64), a slope of
  // 0.25.
  const auto ball_through = [&](float x, float y) {
    const float center = kStageSize / 2.0F;
    const E3DVector direction = {x - center, y - center, kStageSize};
    return reference.Cast({}, direction, INFINITY).ball;
  };
  int compared = 0;
  std::array<int, std::size(kBallColors) + 1> seen = {};
  for (int32_t y = 0; y < kStageSize; ++y) {
    for (int32_t x = 0; x < kStageSize; ++x) {
      const auto at = [&](float dx, float dy) {
        return ball_through(static_cast<float>(x) + dx, static_cast<float>(y) + dy);
      };
      const uint32_t ball = at(0, 0);
      // Half a pixel to any side must still meet the same ball, or the same void, or the pixel
      // counts as a silhouette.
      if (at(-0.5F, 0) != ball || at(0.5F, 0) != ball || at(0, -0.5F) != ball ||
          at(0, 0.5F) != ball) {
        continue;
      }
      const Pixel expected = ball == RTC_INVALID_GEOMETRY_ID ? 0 : kBallColors[ball];
      EXPECT_EQ(stage.ColorAt(x, y), expected) << x << ", " << y;
      ++compared;
      // The invalid ID is the largest uint32_t, so the minimum puts the void in the last counter,
      // 3.
      ++seen[std::min<size_t>(ball, std::size(kBallColors))];
    }
  }
  EXPECT_GT(compared, kStageSize * kStageSize * 3 / 4);
  for (const int count : seen) EXPECT_GT(count, 20);  // Each ball shows, and so does the void.
}

TEST(ReferenceRays, SegmentHitsAgreeWithEmbreeAwayFromEdges) {
  OXN_COLLISION_MESH mesh;
  std::vector<PrimitiveInput> parts;
  for (const Shape& ball : kBalls) parts.push_back(ball.With({}));
  mesh.Build(parts);
  const ReferenceScene reference(kBalls);

  uint32_t random = 7;
  // A generator modulo 2^32 with a fixed seed, so a failing index can be run again. The upper 24
  // bits fit a float exactly; the first draw is a fraction of about 0.239, which the range -25 to
  // 25 turns into about -13.1.
  const auto coordinate = [&random](float low, float high) {
    random = random * 1664525 + 1013904223;
    return low + (high - low) * static_cast<float>(random >> 8) / 0x1p24F;
  };
  const auto point = [&] {
    return E3DVector(coordinate(-25, 25), coordinate(-25, 25), coordinate(35, 85));
  };
  int hits = 0;
  int misses = 0;
  for (int i = 0; i < 4000; ++i) {
    const E3DVector start = point();
    const E3DVector end = point();
    const E3DVector direction = end - start;
    // The end of the segment is at distance 1. Looking on to 2 reveals a surface just past the
    // end, which the test for clearness must know about.
    const ReferenceHit expected = reference.Cast(start, direction, 2);
    const bool reaches = expected.ball != RTC_INVALID_GEOMETRY_ID && expected.distance <= 1;
    // A hit is left out near an edge of its triangle, near the end of the segment, or when the ray
    // grazes the surface at less than about 3 degrees, since rounding may decide those cases.
    const bool clear = expected.ball == RTC_INVALID_GEOMETRY_ID ||
                       (expected.edge_weight > 1e-3F && std::fabs(expected.distance - 1) > 1e-3F &&
                        std::fabs(DotVector(NormalizeVector(direction), expected.normal)) > 0.05F);
    if (!clear) continue;

    const auto hit = mesh.FindSegmentHit(start, end, 0);
    ASSERT_EQ(hit.has_value(), reaches) << i;
    if (!reaches) {
      ++misses;
      continue;
    }
    ++hits;
    const E3DVector place = start + direction * expected.distance;
    EXPECT_LT(GetVectorLength(hit->point - place), 1e-3F) << i;
    // The sign is dropped, so the two normals may point to opposite sides; 0.9999 allows about 0.8
    // degrees between them.
    EXPECT_GT(std::fabs(DotVector(hit->normal, expected.normal)), 0.9999F) << i;
  }
  EXPECT_GT(hits, 500);
  EXPECT_GT(misses, 500);
}

#endif  // THREAD_SANITIZER

}  // namespace
}  // namespace pimora
