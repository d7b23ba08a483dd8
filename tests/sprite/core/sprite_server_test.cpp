/*
 * Checks that a sprite server composes its children correctly and repaints no more than it has to.
 * Children are kept in order of priority, where a lower number is nearer the front, and Update
 * redraws the areas marked dirty since the last one. The fixture gives each test a root of 100 by
 * 100 pixels and a generator with a fixed seed, so the random scenes repeat from run to run.
 * Results are judged against a full repaint, against pixman, or by single pixels and draw counts.
 */
#include <pixman.h>

#include <random>

#include "sprite/sprite_fixture.h"

namespace pimora::test {
namespace {

using ::testing::ElementsAre;

class CountingSprite : public EImageSprite {
 public:
  void Draw(OXN_RENDER_CONTEXT& target) override {
    ++draws;
    EImageSprite::Draw(target);
  }
  int draws = 0;
};

class SpriteServer : public ::testing::Test {
 protected:
  SpriteServer() { root.CreateImage(kImageRgb, 100, 100, 32); }
  bool Invalidate(Rect rect) { return root.InvalidateRect(&rect); }
  int32_t Below(int32_t limit) { return static_cast<int32_t>(random() % limit); }

  // Keeps each colour channel at or below alpha, because the images hold premultiplied colour. The
  // comparison with pixman relies on this, as its OVER operator expects the same.
  void FillWithNoise(const PIXImageBuffer& image) {
    for (int32_t index = 0; index < image.width * image.height; ++index) {
      const int alpha = image.HasAlpha() ? Below(256) : 255;
      SetImagePixel(image, index % image.width, index / image.width,
                    PackBgra(Below(alpha + 1), Below(alpha + 1), Below(alpha + 1), alpha));
    }
  }

  EImageSprite* AddNoise(ESpriteServer& parent, int32_t priority, uint32_t format) {
    const Box box = {Below(100) - 10, Below(100) - 10, 2 + Below(40), 2 + Below(40)};
    EImageSprite* const sprite = AddBlock(parent, priority, box, 0, format);
    FillWithNoise(*sprite->GetImage());
    return sprite;
  }

  // Makes one random change. Values 5 and 6 both fall to the default case, so a plain move comes
  // up twice as often as the others.
  void Disturb(EImageSprite& sprite) {
    switch (Below(7)) {
      case 0:
        return sprite.SetVisible(Below(4) != 0);
      case 1:
        return sprite.SetPriority(Below(6));
      case 2:
        // The first factor is 0 half of the time, which keeps many sprites opaque. The second goes
        // up to 319, so values that hide a sprite entirely, such as the 300 used further down, can
        // occur too.
        return sprite.SetTransparency(Below(2) * Below(320));
      case 3:
        return Adjust(sprite, [&](SpriteParam& param) {
          const bool plain = Below(2) == 0;
          param.rRevAngle = plain ? 0 : Below(360);
          param.rHorzUnit = plain ? 1 : (1 + Below(30)) / 10.0F;
        });
      case 4:
        return Adjust(sprite, [&](SpriteParam& param) {
          param.nFlags |= kDrawFixedPoint | kDrawSmooth;
          param.ptDstPos = {Below(80 << 16), Below(80 << 16)};
        });
      default:
        return Adjust(sprite, [&](SpriteParam& param) {
          // The flag must go along with the position, or these whole pixels would be read as
          // 65536ths of one.
          param.nFlags &= ~kDrawFixedPoint;
          param.ptDstPos = {Below(90) - 20, Below(90) - 20};
        });
    }
  }

  ESpriteServer root;
  std::mt19937 random{7};
};

TEST_F(SpriteServer, DirtyRectanglesSwallowAndMerge) {
  EXPECT_TRUE(Invalidate({5, 5, 10, 10}));
  // True means that the dirty area grew. A repeated rectangle adds nothing, and neither does one
  // that starts at x = 100, just past the last column.
  EXPECT_FALSE(Invalidate({5, 5, 10, 10}));
  EXPECT_FALSE(Invalidate({100, 0, 120, 10}));
  EXPECT_TRUE(Invalidate({-5, -5, 20, 20}));
  // The rectangle is cut to the image and swallows the smaller one inside it.
  EXPECT_THAT(root.GetDirtyRects(), ElementsAre(Rect{0, 0, 20, 20}));

  for (int32_t x = 30; x < 62; ++x) Invalidate({x, 50, x, 50});
  // 32 rectangles of one pixel each, from x = 30 to 61, end up merged with the earlier one into a
  // single box around them all.
  EXPECT_THAT(root.GetDirtyRects(), ElementsAre(Rect{0, 0, 61, 50}));
  Invalidate({-10, -10, 200, 200});
  EXPECT_TRUE(root.IsWhollyDirty());
}

TEST_F(SpriteServer, RepaintingOnlyWhatChangedEqualsRepaintingEverything) {
  auto* const composed = AddBlock<ESpriteServer>(root, 2, {10, 10, 60, 60}, 0, kImageRgba);
  auto* const dynamic = AddBlock<ESpriteServer>(root, 3, {20, 20, 50, 50}, 0, kImageRgba);
  dynamic->EnableDynamicMode(true);
  auto* const imageless = composed->AdoptSprite(1, std::make_unique<ESpriteServer>());
  imageless->SetVisible(true);
  const std::vector<ESpriteServer*> servers = {&root, composed, dynamic, imageless};

  std::vector<EImageSprite*> sprites = {composed, dynamic, imageless};
  for (int index = 0; index < 24; ++index) {
    sprites.push_back(AddNoise(*servers[index % 4], Below(6), Below(2) ? kImageRgba : kImageRgb));
  }
  for (int frame = 0; frame < 300; ++frame) {
    for (int change = Below(4); change >= 0; --change) Disturb(*sprites[Below(27)]);
    // Moves a noise sprite to another server. The index starts at 3 to pass over the servers
    // themselves, so none is ever added to itself or to its own child.
    if (Below(5) == 0) servers[Below(4)]->AddSprite(Below(6), sprites[3 + Below(24)]);
    root.Update();
    const std::vector<Pixel> partial = ColorsOf(root);

    // The same scene is painted again from scratch. A pixel that differs was missed by the partial
    // repaint before it.
    for (ESpriteServer* server : servers) server->InvalidateRect(nullptr);
    root.Update();
    ASSERT_TRUE(partial == ColorsOf(root)) << "frame " << frame;
  }
}

TEST_F(SpriteServer, ChildrenOutsideTheImageAppearWhenAFadeEnds) {
  auto* const group = AddBlock<ESpriteServer>(root, 0, {0, 0, 10, 10}, 0, kImageRgba);
  group->EnableDynamicMode(true);
  group->SetTransparency(128);
  AddBlock(*group, 0, {50, 50, 4, 4}, 0xFF);
  root.Update();
  // While it fades, the group shows just what fits its own 10 by 10 image, and the child at 50
  // lies outside. Once opaque, in dynamic mode, the child shows, so the area to repaint reaches
  // beyond the group's image.
  EXPECT_EQ(ColorAt(root, 51, 51), 0u);
  group->SetTransparency(0);
  root.Update();
  EXPECT_EQ(ColorAt(root, 51, 51), 0xFFu);
}

TEST_F(SpriteServer, AlphaSceneMatchesPixman) {
  std::vector<uint32_t> expected(100 * 100);
  pixman_image_t* const canvas =
      pixman_image_create_bits(PIXMAN_x8r8g8b8, 100, 100, expected.data(), 400);
  // Runs from the back to the front, because pixman paints at once and later layers must cover
  // earlier ones.
  for (int32_t priority = 12; priority > 0; --priority) {
    const EImageSprite* const sprite = AddNoise(root, priority, kImageRgba);
    const PIXImageBuffer& image = *sprite->GetImage();
    pixman_image_t* const source =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, image.width, image.height,
                                 reinterpret_cast<uint32_t*>(image.first_line), image.pitch);
    pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, canvas, 0, 0, 0, 0,
                             sprite->GetPosition().x, sprite->GetPosition().y, image.width,
                             image.height);
    pixman_image_unref(source);
  }
  // Frees pixman's wrapper but not the pixels, which belong to the vector and are read below.
  pixman_image_unref(canvas);

  root.Update();
  const std::vector<Pixel> actual = ColorsOf(root);
  for (size_t index = 0; index < actual.size(); ++index) {
    for (const auto channel : {RedOf, GreenOf, BlueOf}) {
      // Up to 12 layers each round their result, so a channel may differ by a few steps.
      ASSERT_NEAR(channel(actual[index]), channel(expected[index]), 3) << index;
    }
  }
}

TEST_F(SpriteServer, DrawsNothingThatIsUnchangedOrHidden) {
  auto* const low = AddBlock<CountingSprite>(root, 2, {10, 10, 20, 20}, 0xFF);
  auto* const cover = AddBlock<CountingSprite>(root, 1, {0, 0, 50, 50}, 0xFF00);
  root.Update();
  root.Update();
  EXPECT_EQ(cover->draws, 1);
  // The opaque cover hides this sprite completely, so it must not be drawn even once.
  EXPECT_EQ(low->draws, 0);

  cover->SetTransparency(300);
  root.Update();
  EXPECT_EQ(ColorAt(root, 15, 15), 0xFFu);
  EXPECT_EQ(ColorAt(root, 40, 40), 0u);
}

TEST_F(SpriteServer, OrdersEqualPrioritiesByBisectionAndRunsIn3DByDepth) {
  EImageSprite a, b, c, d;
  const auto order = [&] {
    std::vector<ESprite*> sprites;
    for (int32_t index = 0; index < root.GetSpriteCount(); ++index) {
      sprites.push_back(root.GetSpriteAt(index));
    }
    return sprites;
  };
  for (EImageSprite* sprite : {&a, &b, &c, &d}) root.AddSprite(5, sprite);
  // Equal priorities do not keep the order of insertion: b went in before a, c before b, and d
  // between c and b.
  EXPECT_THAT(order(), ElementsAre(&c, &d, &b, &a));
  a.SetPriority(1);
  b.SetPriority(1);
  EXPECT_THAT(order(), ElementsAre(&a, &b, &c, &d));
  a.SetPriority(5);
  EXPECT_THAT(order(), ElementsAre(&b, &a, &c, &d));

  for (const auto& [sprite, z] : {std::pair{&b, 3.0F}, {&a, 1.0F}, {&c, 2.0F}}) {
    Paint(*sprite, {0, 0, 4, 4}, static_cast<Pixel>(z));
    // Equal depth and scale keep each sprite at its own size. All three overlap at (51, 51), where
    // a wins with depth 1 although b comes first by priority.
    sprite->SetParameter(
        {.nFlags = kSpritePlaced3D, .ptDstPos = {50, 50}, .rZOrder = z, .rZScale = z});
  }
  root.Update();
  EXPECT_EQ(ColorAt(root, 51, 51), 1u);
}

TEST_F(SpriteServer, SurvivesCyclesAndEitherOrderOfDestruction) {
  EImageSprite survivor;
  {
    ESpriteServer inner;
    root.AddSprite(0, &inner);
    // Refused, because root already holds inner. Accepting it would make a loop in the tree.
    inner.AddSprite(0, &root);
    inner.AddSprite(0, &survivor);
    EXPECT_EQ(root.GetParent(), nullptr);
  }
  EXPECT_EQ(root.GetSpriteCount(), 0);
  EXPECT_EQ(survivor.GetParent(), nullptr);
  EXPECT_TRUE(root.DeleteSprite(&survivor).Failed());

  root.AddSprite(0, &survivor);
  AddBlock(root, 1, {0, 0, 1, 1}, 0);
  // Deletes the block that root owns and leaves survivor, which was added by plain pointer.
  // Survivor is then destroyed before the fixture's root, the other way round from inner.
  root.DeleteAdoptedSprites();
  EXPECT_EQ(root.GetSpriteCount(), 1);
}

TEST_F(SpriteServer, StereoShiftsEachEyeItsOwnWay) {
  ASSERT_OK(root.CreateStereoBuffer({.zFocus = 100, .xParallax = 10}));
  EXPECT_EQ(root.GetStereoViewInfo().xParallax, 10);
  EImageSprite* const sprite = AddBlock(root, 0, {50, 50, 2, 2}, 0xFF);
  sprite->SetZOrder(200);
  root.Update();
  // The shift of 5 matches 10 * (200 - 100) / 200, to the right in the main image and to the left
  // in the stereo buffer.
  EXPECT_EQ(ColorAt(root, 55, 50), 0xFFu);
  EXPECT_EQ(ColorAt(root.GetStereoBuffer(), 45, 50), 0xFFu);

  sprite->SetVisible(false);
  root.Update();
  EXPECT_THAT(ColorsOf(root), ::testing::Each(0));
  EXPECT_THAT(ColorsOf(root.GetStereoBuffer()), ::testing::Each(0));
}

TEST_F(SpriteServer, DepthBufferIsResetForEachRepaint) {
  root.CreateZBuffer();
  EImageSprite* const near = AddBlock(root, 1, {0, 0, 8, 8}, 0xFF);
  near->SetParameter({.nFlags = kDrawDepthTest, .rZOrder = 1});
  AddBlock(root, 0, {0, 0, 8, 8}, 0xFF00)->SetParameter({.nFlags = kDrawDepthTest, .rZOrder = 2});
  root.Update();
  near->SetVisible(false);
  root.Update();
  // The far sprite has depth 2. If the depth 1 left by the hidden sprite were still in the buffer,
  // the test would reject it and the pixel would stay empty.
  EXPECT_EQ(ColorAt(root, 4, 4), 0xFF00u);
}

}  // namespace
}  // namespace pimora::test
