/*
 * Checks how a tree of controls finds its members by id and passes pointer, focus and key messages
 * down to them. Messages are handed to the root, and each level turns the point into its own
 * coordinates before the next sees it. Probe records the pointer calls that arrive, then lets the
 * base class carry on, so the order of its log is the order of delivery. Capture and focus are
 * changed on inner sprites and must show their effect at the root.
 */
#include "sprite/core/sprite_interface.h"

#include "base/xml/description.h"
#include "sprite/sprite_fixture.h"

namespace pimora::test {
namespace {

class Probe : public ESpriteInterface {
 public:
  bool OnMouseMove(uint32_t keys, Point point) override {
    // The point arrives in the parent's coordinates, so it is converted before it is kept.
    local = ParentToLocal(point);
    log += "move ";
    return ESpriteInterface::OnMouseMove(keys, point);
  }
  void OnMouseLeave(uint32_t keys, Point point) override {
    log += "leave ";
    ESpriteInterface::OnMouseLeave(keys, point);
  }
  void OnCaptureCancelled() override {
    log += "cancel ";
    ESpriteInterface::OnCaptureCancelled();
  }
  // Claims each key message, so a false result at the root means that the message never got here.
  bool OnKeyMessage(EWindow*, const WindowMessage&) override { return true; }

  std::string log;
  Point local;
};

class SpriteInterface : public ::testing::Test {
 protected:
  template <class Sprite = Probe>
  Sprite* Add(ESpriteInterface& parent, std::u16string_view id, Box box = {0, 0, 10, 10}) {
    auto sprite = std::make_unique<Sprite>();
    Paint(*sprite, box, 0);
    sprite->SetFlags(kSpriteTabStop);
    return static_cast<Sprite*>(parent.AddControl(id, std::move(sprite)));
  }

  ESpriteInterface root;
};

TEST_F(SpriteInterface, IdsSurviveRenamingAndNamesakes) {
  auto* const page = Add<ESpriteInterface>(root, u"page");
  Probe* const first = Add(*page, u"ok");
  Probe* const second = Add(*page, u"ok");
  EXPECT_EQ(root.FindSpriteByID(u"ok", false), nullptr);
  EXPECT_EQ(root.FindSpriteByID(u"ok", true), first);

  ASSERT_OK(page->DeleteSprite(second));
  EXPECT_EQ(root.FindSpriteByID(u"ok", true), first);
  // The rename must also drop the old id. If "ok" still led to this sprite after its deletion, the
  // last lookup would reach a destroyed object.
  first->SetSpriteID(u"renamed");
  ASSERT_OK(page->DeleteSprite(first));
  EXPECT_TRUE(root.SetSpriteTextByID(u"ok", u"text").Failed());
}

TEST_F(SpriteInterface, HitsSolidPixelsAndChildrenUnderClearOnes) {
  ESpriteInterface sprite;
  Paint(sprite, {10, 10, 20, 20}, 0x7F000000, kImageRgba);
  SetImagePixel(*sprite.GetImage(), 1, 1, 0x80000000);
  Add(sprite, u"", {15, 15, 30, 30});
  // Alpha 0x7F is too clear to be hit, while 0x80 at (11, 11) is enough. (29, 29) is clear too,
  // but a child lies there. (30, 30) is over the same child, yet outside the parent's 20 pixels,
  // and misses.
  EXPECT_FALSE(sprite.IsHitSprite({10, 10}));
  EXPECT_TRUE(sprite.IsHitSprite({11, 11}));
  EXPECT_TRUE(sprite.IsHitSprite({29, 29}));
  EXPECT_FALSE(sprite.IsHitSprite({30, 30}));

  EDescription commands;
  commands.AddElement(u"basic_flag")->SetAttrString(u"hit_transparency", u"true");
  ASSERT_OK(sprite.SendCommand(commands));
  EXPECT_FALSE(sprite.IsHitSprite({11, 11}));
}

TEST_F(SpriteInterface, PointerFollowsHoverUnlessCaptured) {
  auto* const page = Add<ESpriteInterface>(root, u"", {100, 100, 50, 50});
  Probe* const left = Add(*page, u"", {0, 0, 10, 10});
  Probe* const right = Add(*page, u"", {20, 0, 10, 10});
  root.OnMouseMove(0, {105, 105});
  root.OnMouseMove(0, {123, 104});
  EXPECT_EQ(left->log, "move leave ");
  EXPECT_TRUE(right->local == (Point{3, 4}));

  left->SetCapture(left);
  right->SetCapture(right);
  root.OnMouseMove(0, {0, 0});
  EXPECT_EQ(left->log, "move leave cancel ");
  // A captured sprite also hears moves far outside it, relative to its own corner: 0 - 100 - 20
  // across and 0 - 100 down.
  EXPECT_TRUE(right->local == (Point{-120, -100}));

  ASSERT_OK(page->RemoveSprite(right));
  // Removal ends both hover and capture. The log is read afterwards, so RemoveSprite must leave
  // the sprite alive.
  EXPECT_EQ(right->log, "move move leave cancel ");
  EXPECT_EQ(root.GetCapture(), nullptr);
}

TEST_F(SpriteInterface, FocusWalksTabStopsAndGatesKeys) {
  Probe* const first = Add(root, u"");
  Add(root, u"")->Enable(false);
  auto* const page = Add<ESpriteInterface>(root, u"");
  Probe* const inner = Add(*page, u"");
  Probe* const last = Add(*page, u"");

  EXPECT_TRUE(root.MoveFocus(true));
  EXPECT_EQ(root.GetFocus(), first);
  EXPECT_TRUE(root.MoveFocus(true));
  EXPECT_EQ(page->GetFocus(), inner);
  EXPECT_TRUE(root.MoveFocus(true));
  EXPECT_EQ(page->GetFocus(), last);
  // Past the last stop the walk returns false but still wraps round to the first one.
  EXPECT_FALSE(root.MoveFocus(true));
  EXPECT_EQ(root.GetFocus(), first);

  page->SetFocus(last);
  // With both modal flags on the page, the walk turns back inside it and reports success, instead
  // of leaving for the root's first control.
  page->SetFlags(kSpriteTabStop | kSpriteModalFirst | kSpriteModalEnd);
  EXPECT_TRUE(root.MoveFocus(true));
  EXPECT_EQ(page->GetFocus(), inner);

  page->SetKeyInput(false);
  // Switching key input off stops characters but lets composition through. A hidden page, as the
  // next test shows, stops both.
  EXPECT_FALSE(root.OnKeyMessage(nullptr, {MessageType::kChar}));
  EXPECT_TRUE(root.OnKeyMessage(nullptr, {MessageType::kImeComposition}));
  root.OnLButtonDown(0, {500, 500});
  EXPECT_EQ(root.GetFocus(), nullptr);
}

// A page that is hidden keeps its focus for when it shows again, but its controls hear no keys
// meanwhile: Space must not push a button that cannot be seen.
TEST_F(SpriteInterface, HiddenFocusHearsNoKeys) {
  auto* const page = Add<ESpriteInterface>(root, u"");
  Probe* const button = Add(*page, u"");
  page->SetFocus(button);
  ASSERT_TRUE(root.OnKeyMessage(nullptr, {MessageType::kKeyDown}));

  page->SetVisible(false);
  EXPECT_FALSE(root.OnKeyMessage(nullptr, {MessageType::kKeyDown}));
  EXPECT_FALSE(root.OnKeyMessage(nullptr, {MessageType::kImeComposition}));
  EXPECT_EQ(page->GetFocus(), button);

  page->SetVisible(true);
  EXPECT_TRUE(root.OnKeyMessage(nullptr, {MessageType::kKeyDown}));
}

TEST_F(SpriteInterface, GroupsEndWhereTheNextBegins) {
  Probe* const head = Add(root, u"");
  Probe* const member = Add(root, u"");
  Probe* const next_head = Add(root, u"");
  next_head->SetFlags(kSpriteGroupStart);
  // Neighbours stop at the ends of a group and do not wrap. The first control begins a group
  // without carrying the flag.
  EXPECT_EQ(root.GetGroupNeighbour(head, true), member);
  EXPECT_EQ(root.GetGroupNeighbour(member, false), head);
  EXPECT_EQ(root.GetGroupNeighbour(member, true), nullptr);
  EXPECT_EQ(root.GetGroupNeighbour(next_head, false), nullptr);
}

}  // namespace
}  // namespace pimora::test
