/*
 * Checks the polygon scan converter and the shapes drawn from it or beside it: rectangles, lines,
 * ellipses and polygons. The first tests call ScanConvertPolygon directly and inspect its spans.
 * The others use a fixture in which Bind sets a target, a Prepare call stores a shape, and
 * FillShape or FrameShape draws it. Binding has to come first, since a failed SetTarget drops both
 * the target and the prepared shape.
 */
#include <cmath>

#include "image/raster/draw_context.h"
#include "test_images.h"

namespace pimora::test {
namespace {

using Lines = std::vector<std::string>;

std::vector<PointF> Square(float left, float top, float side) {
  // Corners run from the top left by way of the top right, so 0 and 3 form the left edge and 1 and
  // 2 the right; the attribute test depends on this order.
  return {{left, top}, {left + side, top}, {left + side, top + side}, {left, top + side}};
}

TEST(ScanConverter, CoveredLinesAndEnds) {
  const struct {
    const char* name;
    std::vector<PointF> polygon;
    int first, last, left, right;
    uint32_t right_fraction;
  } cases[] = {
      {"inside", Square(10, 10, 10), 11, 20, 10, 20, 0},
      {"on the clip's top", Square(10, 0, 10), 0, 10, 10, 20, 0},
      {"over the corner", Square(45.5F, 45.5F, 10), 46, 49, 45, 49, 0xFFFF},
      {"huge", Square(-1e38F, -1e38F, 3e38F), 0, 49, 0, 49, 0xFFFF},
      {"between two lines", {{5, 10.2F}, {9, 10.8F}, {1, 10.7F}}, 10, 10, 5, 5, 0},
  };
  OXN_SPAN_LIST list;
  const Rect clip = {0, 0, 49, 49};
  for (const auto& [name, polygon, first, last, left, right, right_fraction] : cases) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(ScanConvertPolygon(list, clip, polygon));
    EXPECT_EQ(std::pair(list.first, list.Last()), std::pair(first, last));
    for (const OXN_SPAN& span : list.spans) {
      EXPECT_EQ(std::tie(span.left, span.right, span.right_fraction),
                std::tie(left, right, right_fraction));
    }
  }
  // Refused here are squares just past the clip, coordinates that are not finite, fewer than three
  // points, and a polygon without height.
  for (const std::vector<PointF>& invisible : {Square(60, 0, 5),
                                               Square(50, 0, 5),
                                               Square(0, 50, 5),
                                               Square(0, NAN, 5),
                                               Square(0, 0, INFINITY),
                                               {{0, 0}, {9, 9}},
                                               {{0, 5}, {9, 5}, {4, 5}}}) {
    EXPECT_FALSE(ScanConvertPolygon(list, clip, invisible));
  }
}

TEST(ScanConverter, AttributesFollowTheirEdgeThroughClipping) {
  const SpanColors colors[] = {{0}, {0, 200}, {200, 200}, {200}};
  const VertexVector vectors[] = {{0, 0, 2}, {3, 0, 0}, {3, 0, 0}, {0, 0, 2}};
  OXN_SPAN_LIST list;
  ASSERT_TRUE(ScanConvertPolygon(list, {0, 25, 49, 200}, Square(0, 0, 100), colors, vectors));
  // The clip removes the lines above 25, so spans are indexed from list.first and not from the
  // polygon's top.
  const OXN_SPAN& middle = list.spans.at(50 - list.first);
  EXPECT_NEAR(middle.left_colors[0], 100, 1);
  EXPECT_EQ(middle.left_colors[1], 0);
  // The clip cuts the span at nearly x = 50, halfway across, so the 200 of the right edge has only
  // reached 100.
  EXPECT_EQ(middle.right_colors[1], 100);
  EXPECT_EQ(middle.left_vector, (SpanVector{0, 0, kSpanVectorOne, 0}));
  // Corner vectors are brought to unit length first, (0, 0, 2) and (3, 0, 0) counting equally.
  // Between them they are mixed linearly and not normalised again, hence one half in each part.
  EXPECT_EQ(middle.right_vector, (SpanVector{kSpanVectorOne / 2, 0, kSpanVectorOne / 2, 0}));
}

class Shapes : public testing::Test {
 protected:
  void Bind(ImageRef image, const Rect* clip = nullptr) {
    target = std::move(image);
    ASSERT_OK(context.SetTarget(target.get(), clip));
  }
  void Bind(Size size, const Rect* clip = nullptr) {
    Bind(CreateImageBuffer(kImageRgb, size.width, size.height, 32), clip);
  }
  Lines Filled() {
    EXPECT_TRUE(context.FillShape());
    return Picture(*target);
  }

  // Holds the image for as long as it is bound; being declared before the context, it is also
  // destroyed after it.
  ImageRef target;
  OXN_DRAW_CONTEXT context;
};

TEST_F(Shapes, ClipIsOrderedAndClampedOntoTheTarget) {
  // Swapped edges are put in order and each one is then clamped, so a clip wholly to the right
  // shrinks to the last column instead of becoming empty.
  for (const auto& [given, expected] : {std::pair<Rect, Rect>{{10, 20, 5, 2}, {5, 2, 10, 20}},
                                        {{-5, -5, 500, 500}, {0, 0, 99, 49}},
                                        {{200, 0, 300, 9}, {99, 0, 99, 9}}}) {
    Bind({100, 50}, &given);
    EXPECT_EQ(context.GetTarget().clip, expected);
  }
}

TEST_F(Shapes, NothingIsDrawnAfterAFailedSetTarget) {
  EXPECT_FALSE(context.FillShape());
  EXPECT_EQ(context.Draw(), zamErrNotImplemented);
  Bind({2, 1});
  context.PrepareRectangle({0, 0, 9, 9}, 1);
  // A depth image of 16 bits does not fit the 32-bit depths, which makes SetTarget fail.
  const ImageRef shallow = Row(kImageZBuffer, 16, {1, 1});
  EXPECT_EQ(context.SetTarget(target.get(), nullptr, shallow.get()), zamErrGeneral);

  EXPECT_FALSE(context.FillShape());
  EXPECT_FALSE(context.DrawImage({.image = shallow.get()}));
  context.PrepareRectangle({0, 0, 9, 9}, 1);
  // A shape can still be prepared and filled without a target, but the old image must stay
  // untouched.
  EXPECT_EQ(Filled(), Lines{".."});
}

TEST_F(Shapes, Line) {
  Bind({8, 3});
  // The origin shifts the ends to (7, 2) and (1, 0). Both are drawn, and the seven columns are
  // shared out over three lines.
  context.SetOrigin({1, 0});
  context.PrepareLine({6, 2}, {0, 0}, 1);
  EXPECT_EQ(Filled(), (Lines{".###....", "....##..", "......##"}));

  Bind({4, 2});
  // The distance between these ends does not fit an int32_t, so the line has to be clipped without
  // computing it in that type.
  context.PrepareLine({INT32_MIN, 1}, {INT32_MAX, 1}, 1);
  EXPECT_EQ(Filled(), (Lines{"....", "####"}));
}

TEST_F(Shapes, EllipseOutline) {
  Bind({9, 7});
  // A negative radius counts by its size, so this equals a vertical radius of 3.
  context.PrepareEllipse({4, 3}, {4, -3}, 1);
  ASSERT_TRUE(context.FrameShape());
  EXPECT_EQ(Picture(*target), (Lines{"..#####..",  //
                                     ".#.....#.",  //
                                     "#.......#",  //
                                     "#.......#",  //
                                     "#.......#",  //
                                     ".#.....#.",  //
                                     "..#####.."}));
  Bind({5, 2});
  // A radius of zero flattens the ellipse to a single line instead of making it vanish.
  context.PrepareEllipse({2, 1}, {1, 0}, 1);
  EXPECT_EQ(Filled(), (Lines{".....", ".###."}));
}

TEST_F(Shapes, PolygonStopsAtTheClip) {
  const Rect clip = {0, 0, 3, 3};
  Bind({6, 4}, &clip);
  const Point triangle[] = {{1, 0}, {9, 4}, {1, 4}};
  context.PreparePolygon(triangle, 1);
  EXPECT_EQ(Filled(), (Lines{".#....", ".###..", ".###..", ".###.."}));
}

TEST_F(Shapes, InvertedOutlineTouchesEachPixelOnce) {
  Bind({1, 3});
  // In a rectangle one pixel wide the left and right sides coincide. Inversion shows any overlap,
  // because a second pass would invert the pixel again.
  context.PrepareRectangle({0, 2, 0, 0}, 0xFFFFFF, 0, kShapeInvert);
  ASSERT_TRUE(context.FrameShape());
  EXPECT_EQ(ValuesOf(*target), Values(3, 0xFFFFFF));

  Bind(Row(kImageGrey, 8, {0}));
  context.PrepareRectangle({0, 0, 0, 0}, 0xFFFFFF, 0, kShapeInvert);
  // Inversion is refused on an 8-bit image.
  EXPECT_FALSE(context.FillShape());
}

// Without kShapeBlend the colour is stored as it is and transparency is ignored. Blending at 128
// halves both sides: 0x10 over 0x40 gives 0x08 + 0x20 = 0x28, and alpha gives 0x7F + 0x20 = 0x9F,
// though an image without alpha keeps its spare byte. Below 24 bits nothing is blended, and the
// low bits of the colour are written: 0x2030 at 16 bits.
TEST_F(Shapes, Paints) {
  const struct {
    uint32_t format;
    int32_t bits;
    Pixel color;
    uint32_t transparency, flags, expected;
  } cases[] = {
      {kImageRgba, 32, 0x12345678, 128, 0, 0x12345678},
      {kImageRgba, 32, 0xFF102030, 0, kShapeBlend, 0xFF102030},
      {kImageRgba, 32, 0x00F02030, 0, kShapeBlend, 0x40FF6070},  // Without alpha it adds.
      {kImageRgba, 32, 0xFF102030, 256, kShapeBlend, 0x40404040},
      {kImageRgba, 32, 0xFF102030, 128, kShapeBlend, 0x9F283038},
      {kImageRgb, 32, 0xFF102030, 128, kShapeBlend, 0x40283038},
      {kImageRgb, 24, 0xFF102030, 128, kShapeBlend, 0x283038},
      {kImageRgb, 24, 0x00FF00FF, 0, kShapeInvert, 0xBF7FBF},
      {kImageRgb, 16, 0xFF102030, 128, kShapeBlend, 0x2030},
      {kImageGrey, 1, 0xFF102031, 0, 0, 1},
  };
  ForEachInstructionSet([&] {
    for (const auto& [format, bits, color, transparency, flags, expected] : cases) {
      Bind(Row(format, bits, Values(16, 0x40404040)));
      // Read back from the target, because shallow formats keep only part of 0x40404040.
      Values wanted = ValuesOf(*target);
      // The rectangle's right side is inclusive, so columns 3 to 12 change and the pixels on
      // either side must survive.
      std::fill(&wanted[3], &wanted[13], expected);
      context.PrepareRectangle({3, 0, 12, 0}, color, transparency, flags);
      ASSERT_TRUE(context.FillShape());
      EXPECT_EQ(ValuesOf(*target), wanted) << bits << " bits, color " << std::hex << color;
    }
  });
}

}  // namespace
}  // namespace pimora::test
