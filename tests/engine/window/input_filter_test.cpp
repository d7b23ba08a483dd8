/*
 * Feeds a filter with injected window events and checks what it queues, which messages still reach
 * the window's hook and where it puts the pointer. The fixture opens the filter on a game window;
 * events go in through Inject or Tap, which also run the message queue, and Drain then takes out
 * what the filter collected. Later tests cover key assignments written to and read from XML, a
 * sprite that hosts the filter instead of a window, and a virtual SDL joystick. Expected pointer
 * positions are on the screen, so they include the window's corner at (100, 100).
 */
#include "engine/window/input/input_filter.h"

#include <SDL.h>

#include "base/xml/description.h"
#include "base/xml/xml_stream.h"
#include "engine/window/input/window_sprite_hook.h"
#include "engine/window/window_fixture.h"
#include "platform/desktop/desktop_module.h"

namespace pimora::test {
namespace {

using enum MessageType;
using testing::ElementsAre;
using testing::IsEmpty;

EInputKey Key(int32_t code) { return {kDeviceKeyboard, 0, code}; }
EInputKey Joy(int32_t code, int32_t number = 0) { return {kDeviceJoystick, number, code}; }

class InputFilter : public testing::Test {
 protected:
  // The queue gets room for 100 events before the filter opens, and the closing Pump handles the
  // window's first messages, so they don't mix with what a test injects.
  void SetUp() override {
    ASSERT_OK(window_.Create(u"input", kLevelWindow, {640, 480}, 0, 0, Point{100, 100}));
    filter_.SetJoystickCount(2);
    filter_.FlushInputQueue(100);
    filter_.OpenFilter(&window_);
    Pump();
  }

  ZAMError Load(std::u16string_view xml) {
    EXMLStreamWideString stream(xml);
    EDescription document;
    RETURN_IF_ERROR(document.ParseDescription(stream));
    return filter_.LoadFilter(document);
  }

  // The release keeps the key from staying held into the next tap; it adds nothing to the filter's
  // queue.
  void Tap(int32_t key) {
    Inject(window_, {EventKind::kKeyDown, key});
    Inject(window_, {EventKind::kKeyUp, key});
  }

  // A wait of 0 makes GetInputEvent fail at once on an empty queue, which ends the loop.
  std::vector<EInputKey> Drain() {
    std::vector<EInputKey> events;
    for (EInputKey key; filter_.GetInputEvent(key, 0).Succeeded();) events.push_back(key);
    return events;
  }

  // Members are destroyed in reverse order, so the filter goes while its window exists, and the
  // window goes before the hook it points to.
  RecordingHook hook_;
  EGameWindow window_{&hook_};
  EInputFilter filter_;
};

TEST_F(InputFilter, FollowsChainsAndStopsInCycles) {
  filter_.AddFilter(Key('A'), Key('B'));
  filter_.AddFilter(Key('B'), Joy(6, 1));
  filter_.AddFilter(Key('X'), Key('Y'));
  filter_.AddFilter(Key('Y'), Key('X'));
  // A becomes B and then button 6 of joystick 1. X leads to Y and back to X, so the walk stops at
  // Y, the last key before the repeat. Q has no assignment and stays as it is.
  for (const int32_t key : {'A', 'X', 'Q'}) Tap(key);

  EXPECT_THAT(Drain(), ElementsAre(Joy(6, 1), Key('Y'), Key('Q')));
  // The reverse lookup goes back a single step: it finds B, but not A, which gets there through B.
  EXPECT_THAT(filter_.FindInputKeys(Joy(6, 1)), ElementsAre(Key('B')));
  EXPECT_EQ(hook_.Count(kKeyDown), 1U);  // Only the key without an assignment gets through.

  // With this flag an assigned key is queued and still passed on, so the count rises from 1 to 2.
  filter_.SetFilterFlags(kFilterTransparent);
  Tap('A');
  EXPECT_EQ(hook_.Count(kKeyDown), 2U);
}

TEST_F(InputFilter, QueueKeepsTheNewestPresses) {
  // Room for three: four taps and a wheel turn make five presses, so the oldest two, 1 and 2, drop
  // out.
  filter_.FlushInputQueue(3);
  for (const int32_t key : {'1', '2', '3', '4'}) Tap(key);
  Inject(window_, {EventKind::kWheel, -120});
  EXPECT_THAT(Drain(), ElementsAre(Key('3'), Key('4'), EInputKey{kDeviceMouse, 0, 38}));

  EInputKey key;
  window_.PostMessage({kCommand});
  // The queue is empty and the wait has no limit. With the last argument true, the message posted
  // above ends the wait, and the result is the same as for a timeout.
  EXPECT_EQ(filter_.GetInputEvent(key, platform::kInfinite, true), zamErrTimeout);
}

TEST_F(InputFilter, CountsPressesAndLetsGoWithTheFocus) {
  filter_.AddFilter(Key('A'), Joy(kJoyLeft, 1));
  Inject(window_, {EventKind::kKeyDown, 'A'});
  // A second press without a release still counts, which gives the 2 below, while the axis stays
  // at -1.
  Inject(window_, {EventKind::kKeyDown, 'A'});
  EXPECT_EQ(filter_.GetStickAxes(1).x, -1);

  // Losing the focus releases the held button but keeps the number of presses.
  Inject(window_, {EventKind::kFocusLost});
  EXPECT_FALSE(filter_.IsJoyButtonPushing(kJoyLeft, 1));
  EXPECT_EQ(filter_.GetJoyButtonPushed(kJoyLeft, 1), 2);
  // A negative button or joystick number counts as zero presses instead of indexing outside the
  // tables.
  EXPECT_EQ(filter_.GetJoyButtonPushed(-1, 1) + filter_.GetJoyButtonPushed(kJoyLeft, -1), 0);
  // SetUp allows two joysticks, numbered 0 and 1, so 2 is refused. A button of -1 clears the whole
  // joystick.
  EXPECT_EQ(filter_.FlushJoyButtonPushed(2, 0), zamErrGeneral);
  EXPECT_OK(filter_.FlushJoyButtonPushed(1, -1));
  EXPECT_EQ(filter_.GetJoyButtonPushed(kJoyLeft, 1), 0);
}

TEST_F(InputFilter, ContextKeysCarryModifiers) {
  filter_.SetFilterFlags(kFilterContextKey);
  // The modifier bits are merged into the code: 65 is 0x41, and with 0x1000 it becomes 0x1041. Key
  // 16 is queued without them.
  for (const int32_t key : {16, 65}) {
    Inject(window_, {.kind = EventKind::kKeyDown, .code = key, .modifiers = 0x1000});
  }
  EXPECT_THAT(Drain(), ElementsAre(Key(16), Key(0x1041)));
}

TEST_F(InputFilter, StickKeyPostsOnlyKeysThatEndAChain) {
  filter_.SetFilterFlags(kFilterStickKey);
  filter_.AddFilter(Key('A'), Key('B'));
  // C leads to itself, so its chain has no end and nothing is posted for it. A ends at B, and the
  // window gets B in place of A, both for the press and the release.
  filter_.AddFilter(Key('C'), Key('C'));
  Tap('A');
  Tap('C');
  EXPECT_THAT(hook_.OfType(kKeyDown), ElementsAre(testing::Field(&WindowMessage::code, 'B')));
  EXPECT_EQ(hook_.Count(kKeyUp), 1U);
}

TEST_F(InputFilter, MouseAndStickStandInForEachOther) {
  // One joystick press stands for 16 pixels of movement. 35 pixels right give two presses and
  // leave 3; 17 up give one and leave 1. The pointer returns to the base plus that remainder,
  // (323, 159) in the window, so (423, 259) on the screen.
  filter_.SetJoyMouse({320, 160}, 16);
  Inject(window_, {EventKind::kPointerMoved, 0, {320 + 35, 160 - 17}});
  EXPECT_THAT(Drain(), ElementsAre(Joy(kJoyRight), Joy(kJoyRight), Joy(kJoyUp)));
  EXPECT_EQ(EWindow::GetCursorPos(), (Point{423, 259}));

  // A step of 0 must not divide by zero: a move of one pixel gives a single press.
  filter_.SetJoyMouse({320, 160}, 0);
  Inject(window_, {EventKind::kPointerMoved, 0, {319, 160}});
  EXPECT_THAT(Drain(), ElementsAre(Joy(kJoyLeft)));

  filter_.SetFilterFlags(kFilterStickMouse);
  // The roles are now reversed: a held stick moves the pointer on the frame timer. One tick takes
  // it two pixels below the base, which is (420, 260) on the screen.
  filter_.ProcessInputKey(Joy(kJoyDown, 1), true);
  window_.SendMessage({kTimer, kFrameTimerId});
  EXPECT_EQ(EWindow::GetCursorPos(), (Point{420, 262}));
}

TEST_F(InputFilter, OnASpriteItQueuesCommandsAndMapsTheWarp) {
  struct DoubledSprite : WindowSpriteHook {
    void SetInputFilter(EInputFilter* value) override { filter = value; }
    void QueueCommand(std::u16string_view id, int32_t, int32_t) override { commands += id; }
    // Doubling makes the mapping visible: the base (50, 60) becomes (100, 120), and the window's
    // corner adds 100 to each, so opening the filter puts the pointer at (200, 220).
    Point ImageToClient(Point point) const override { return point + point; }
    EInputFilter* filter = nullptr;
    std::u16string commands;
  } sprite;
  window_.SetWindowInterface(&sprite);
  // SetUp opened the filter on the window, so it is closed there before it moves to the sprite.
  filter_.CloseFilter();
  filter_.SetJoyMouse({50, 60}, 16);
  filter_.AddFilter(Key('A'), {kDeviceCommand, 0, 0, u"ID_SAVE"});
  filter_.OpenSpriteFilter(&sprite);
  EXPECT_EQ(EWindow::GetCursorPos(), (Point{200, 220}));

  Tap('A');
  EXPECT_THAT(Drain(), IsEmpty());  // Feeding it is up to the sprite.
  WindowMessage press{kKeyDown, 'A'};
  // True means the filter has consumed the message; its command went to the sprite, not into the
  // input queue.
  EXPECT_TRUE(sprite.filter->FilterMessage(press));
  EXPECT_EQ(sprite.commands, u"ID_SAVE");
  // Closing hands the sprite a null filter, so it keeps no pointer to one that is no longer open.
  filter_.CloseFilter();
  EXPECT_EQ(sprite.filter, nullptr);
}

TEST_F(InputFilter, SettingsSurviveSavingAndLoading) {
  // The input is partly broken on purpose: an unknown flag, no mouse_base_y, an unreadable mouse
  // key and an assignment without an output. Loading still succeeds. The flag and the incomplete
  // assignment are dropped, which leaves four of five, and mouse_base_y becomes 160.
  ASSERT_OK(
      Load(uR"(<filter flags="context_key bogus joy_mouse" mouse_base_x="7" joystick_count="3">
    <key_assign><input key="ascii:Z"/><output device="joystick" key="button:2"/></key_assign>
    <key_assign><input device="joystick" device_number="1" key="left"/><output key="left"/></key_assign>
    <key_assign><input device="mouse" key="code:2"/><output device="command" command="ID"/></key_assign>
    <key_assign><input key="code:9"/><output device="mouse" key="junk" command="lost"/></key_assign>
    <key_assign><input key="code:10"/></key_assign></filter>)"));
  // Loading closes the filter, so it has to be opened again before it sees events.
  EXPECT_EQ(filter_.GetWindow(), nullptr);

  EDescription saved;
  filter_.SaveFilter(saved);
  const EDescription& element = *saved.GetElement(u"filter");
  EXPECT_EQ(element.GetAttrString(u"flags"), u"joy_mouse context_key");
  EXPECT_EQ(element.GetAttrInteger(u"mouse_base_x"), 7);
  EXPECT_EQ(element.GetAttrInteger(u"mouse_base_y"), 160);
  EXPECT_EQ(element.GetAttrInteger(u"joystick_count"), 3);
  EXPECT_EQ(element.GetElementCount(), 4);

  EInputFilter copy;
  ASSERT_OK(copy.LoadFilter(saved));
  // A key without a device belongs to the keyboard, so "left" means 37 there but kJoyLeft on a
  // joystick. "button:2" becomes code 6, and "junk" becomes code 0 with its command left out.
  EXPECT_EQ(copy.GetFilter(Key('Z')), Joy(6));
  EXPECT_EQ(copy.GetFilter(Joy(kJoyLeft, 1)), Key(37));
  EXPECT_EQ(copy.GetFilter({kDeviceMouse, 0, 2}), (EInputKey{kDeviceCommand, 0, 0, u"ID"}));
  EXPECT_EQ(copy.GetFilter(Key(9)), EInputKey{kDeviceMouse});

  // A document with another root element fails, and the assignments made earlier are gone
  // afterwards.
  EXPECT_EQ(Load(u"<other/>"), zamErrGeneral);
  EXPECT_EQ(filter_.GetFilter(Key('Z')), std::nullopt);
}

TEST_F(InputFilter, ReadsAJoystickUntilItIsUnplugged) {
  const platform::DesktopModule& desktop = platform::DesktopModule::Get();
  SDL_Joystick* stick = nullptr;
  int index = 0;
  // The SDL joystick calls run on the video thread. The virtual stick has two axes, four buttons
  // and no hat, and its index also serves as the joystick number in the filter.
  desktop.RunOnVideoThread([&] {
    index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    stick = SDL_JoystickOpen(index);
  });
  ASSERT_NE(stick, nullptr);
  // The fixture reads joysticks 0 and 1, so a stick at a higher index would go unseen.
  if (index > 1) GTEST_SKIP() << "both places are taken by real joysticks";
  const std::u16string number(1, static_cast<char16_t>(u'0' + index));
  ASSERT_OK(Load(u"<filter><key_assign><input device=\"joystick\" device_number=\"" + number +
                 u"\" key=\"button:2\"/><output key=\"ascii:J\"/></key_assign></filter>"));
  filter_.OpenFilter(&window_);

  desktop.RunOnVideoThread([&] {
    // -16384 of 32768 is -0.5, far enough to press left. 3000 is about 0.09, too little to press
    // anything on the other axis.
    SDL_JoystickSetVirtualAxis(stick, 0, -16384);
    SDL_JoystickSetVirtualAxis(stick, 1, 3000);
    SDL_JoystickSetVirtualButton(stick, 2, SDL_PRESSED);
  });
  std::vector<EInputKey> events;
  // Drain empties the queue on each pass, so the events are gathered outside the loop; the two may
  // arrive in different passes.
  ASSERT_TRUE(PumpUntil([&] {
    std::ranges::copy(Drain(), std::back_inserter(events));
    return events.size() >= 2;
  }));
  EXPECT_THAT(events, ElementsAre(Joy(kJoyLeft, index), Key('J')));
  EXPECT_NEAR(filter_.GetStickPosition(index)[0], -0.5, 0.001);

  desktop.RunOnVideoThread([&] {
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
  });
  // No release was sent for the left direction: it has to end because the stick is gone.
  EXPECT_TRUE(PumpUntil([&] { return !filter_.IsJoyButtonPushing(kJoyLeft, index); }));
}

}  // namespace
}  // namespace pimora::test
