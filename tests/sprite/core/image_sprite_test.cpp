/*
 * Checks where image and shape sprites lie and what they paint, by comparing their rectangles and
 * single pixels after an Update. The rectangles include their right and bottom edges: a 10 pixel
 * image at 5 covers 5 to 14. Sprites tested for bounds or flags stand alone, while those tested
 * for pixels are added to an ESpriteServer, which composes them into its own image.
 */
#include "sprite/core/leaf_sprites.h"
#include "sprite/sprite_fixture.h"

namespace pimora::test {
namespace {

TEST(ImageSprite, BoundsReachOnePixelPastTheOpaqueRectangle) {
  EImageSprite sprite;
  Paint(sprite, {5, 5, 10, 10}, 0);
  EXPECT_EQ(sprite.GetRectangle(), (Rect{5, 5, 15, 15}));
  EXPECT_EQ(sprite.GetOpaqueRectangle(), (Rect{5, 5, 14, 14}));

  // 0x8000 is half a pixel in 16.16 fixed point. Smoothed, the image spans 0.5 to 10.5, so columns
  // 0 and 10 are partly covered and columns 1 to 9 are opaque. Without smoothing it falls on whole
  // pixels again.
  sprite.SetParameter({.nFlags = kDrawFixedPoint | kDrawSmooth, .ptDstPos = {0x8000, 0}});
  EXPECT_EQ(sprite.GetRectangle(), (Rect{0, 0, 11, 10}));
  EXPECT_EQ(sprite.GetOpaqueRectangle(), (Rect{1, 0, 9, 9}));
  sprite.SetParameter({.nFlags = kDrawFixedPoint, .ptDstPos = {0x8000, 0}});
  EXPECT_EQ(sprite.GetRectangle(), (Rect{0, 0, 10, 10}));

  sprite.SetParameter({.ptDstPos = {50, 50}, .ptRevCenter = {5, 5}, .rRevAngle = 90});
  EXPECT_EQ(sprite.GetRectangle(), (Rect{43, 43, 58, 58}));
  EXPECT_FALSE(sprite.GetOpaqueRectangle());
  // The point lies 3 below the centre of rotation. Turning back by 90 degrees puts it 3 to the
  // right of the image's own centre (5, 5).
  EXPECT_TRUE(sprite.ParentToLocal({50, 53}) == (Point{8, 5}));
}

TEST(ImageSprite, ShowsEachEyeItsHalfOfAStereoPair) {
  ESpriteServer scene;
  Paint(scene, {0, 0, 16, 4}, 0);
  ASSERT_OK(scene.CreateStereoBuffer({.zFocus = 4, .xParallax = 4, .zOffset = 100}));
  EImageSprite* pair = AddBlock(scene, 0, {6, 0, 4, 4}, 0xFF0000, kImageRgb | kImageDoubleWidth);
  const PIXImageBuffer second_half = *GetSecondHalfImageView(*pair->GetImage());
  for (int32_t x = 0; x < 4; ++x) SetImagePixel(second_half, x, 1, 0x0000FF);
  scene.Update();
  for (const int32_t x : {5, 6, 9, 10}) {
    const bool inside = x == 6 || x == 9;
    EXPECT_EQ(ColorAt(scene, x, 1), inside ? 0xFF0000u : 0u) << x;
    EXPECT_EQ(ColorAt(scene.GetStereoBuffer(), x, 1), inside ? 0x0000FFu : 0u) << x;
  }
}

TEST(ImageSprite, KeepsAnAttachedImageAliveAndFollowsItsFormat) {
  EImageSprite sprite;
  sprite.SetParameter({.nFlags = kDrawSmooth | kDrawCoverage});
  ImageRef image = CreateImageBuffer(kImageRgba, 4, 4, 32);
  ASSERT_OK(FillImageBuffer(*image, 0xFF123456));
  sprite.AttachImage(image.get());
  // From here the sprite's reference alone keeps the image alive. Attaching an RGBA image has also
  // replaced the coverage flag by the blend flag.
  image = nullptr;
  EXPECT_EQ(sprite.GetParameter().nFlags, kDrawSmooth | kDrawBlend);

  // The source is the sprite's own image, so it must not be released before its pixels are copied.
  sprite.CopyImage(*sprite.GetImage());
  EXPECT_EQ(ColorAt(sprite, 3, 3), 0x123456u);
  EXPECT_EQ(sprite.GetParameter().nFlags, kDrawBlend);
  sprite.CreateImage(kImageGrey, 4, 4, 8);
  EXPECT_EQ(sprite.GetParameter().nFlags, kDrawBlend | kDrawCoverage);
}

TEST(ImageSprite, ProjectsAroundTheScreenPositionThroughAnInheritedCamera) {
  ESpriteServer root;
  root.CreateImage(kImageRgb, 100, 100, 32);
  auto* const group = AddBlock<ESpriteServer>(root, 0, {0, 0, 100, 100}, 0);
  EImageSprite* const sprite = AddBlock(*group, 0, {0, 0, 8, 8}, 0xFF);
  sprite->SetParameter(
      {.nFlags = kSpritePlaced3D, .ptDstPos = {70, 30}, .rZOrder = 200, .rZScale = 100});
  root.Update();
  // Depth 200 at scale 100 halves everything about the screen centre (50, 50). The offset (20,
  // -20) becomes (10, -10) and the 8 pixels become 4, so the sprite covers 60 to 63 across and 40
  // to 43 down.
  EXPECT_EQ(ColorAt(root, 62, 42), 0xFFu);
  EXPECT_EQ(ColorAt(root, 66, 42), 0u);

  root.Set3DViewCamera({.position = {0, 0, 100}});
  root.Update();
  // The camera, set on the root but used by a sprite inside the group, leaves a distance of 200 -
  // 100 = 100, which is full size.
  EXPECT_EQ(sprite->GetRectangle(), (Rect{70, 30, 78, 38}));
  EXPECT_EQ(ColorAt(root, 77, 37), 0xFFu);
  EXPECT_EQ(ColorAt(root, 62, 42), 0u);

  sprite->SetZOrder(100.5F);
  EXPECT_FALSE(sprite->IsVisible());
}

TEST(LeafSprites, ShapesAndFiltersPaintWithinTheirBounds) {
  ESpriteServer root;
  root.CreateImage(kImageRgb, 40, 40, 32);
  EEllipseSprite ellipse;
  ellipse.SetCenter({10, 10});
  ellipse.SetRadius({-5, 3});
  EPolygonSprite triangle;
  triangle.SetPoints(std::vector<Point>{{20, 2}, {30, 2}, {20, 12}});
  ELineSprite line;
  line.SetPoints(std::vector<Point>{{2, 20}, {12, 20}, {12, 30}});
  ERectangleSprite block;
  block.SetRect({20, 20, 29, 29});
  for (EShapeSprite* shape : std::vector<EShapeSprite*>{&ellipse, &triangle, &line, &block}) {
    shape->SetColor(0xFF102030);
    shape->SetVisible(true);
    root.AddSprite(1, shape);
  }
  EFilterSprite filter;
  filter.SetFilterRect({29, 0, 60, 25});
  filter.SetToneLevels2(1, 2, 3, 0);
  filter.SetVisible(true);
  // Priority 0 is in front of the shapes at 1, so the filter works on their finished pixels. From
  // x = 29 on it adds 1, 2 and 3 to red, green and blue, which turns 0x102030 into 0x112233.
  root.AddSprite(0, &filter);
  root.Update();

  EXPECT_EQ(ellipse.GetRectangle(), (Rect{5, 7, 15, 13}));
  EXPECT_EQ(triangle.GetRectangle(), (Rect{19, 1, 31, 13}));
  for (const Point at : {Point{13, 10}, Point{22, 4}, Point{12, 25}, Point{28, 22}}) {
    EXPECT_EQ(ColorAt(root, at.x, at.y), 0x102030u) << at.x << ", " << at.y;
  }
  EXPECT_EQ(ColorAt(root, 29, 22), 0x112233u);

  triangle.SetPoints({});
  block.SetShapeTransparency(kInvisible);
  root.Update();
  EXPECT_EQ(ColorAt(root, 22, 4), 0u);
  EXPECT_EQ(ColorAt(root, 28, 22), 0u);
}

}  // namespace
}  // namespace pimora::test
