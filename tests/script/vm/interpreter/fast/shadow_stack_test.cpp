// The shadow stack's bookkeeping against the RTMStack that it stands for, and its rules, on states
// built by hand: what a step does to it, and what a faulty step would leave.
#include "script/vm/interpreter/fast/shadow_stack.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "script/vm/context.h"
#include "support/printers.h"

namespace pimora {
namespace {

// A call of `main` whose variable `count` the plain interpreter has made, taken up by the loop.
class MirroredCall {
 public:
  MirroredCall() {
    values.PushNamespace(main_name);
    EXPECT_OK(values.AddVariable(count_name, context.NewInteger(kCount)));
    EXPECT_TRUE(stack.Mirror());
  }
  ~MirroredCall() { context.Terminate(true); }

  // A call with one Integer argument, as a call step opens it: the argument becomes the parameter
  // one slot up, above the return address.
  void OpenCallWithInteger(int64_t argument) {
    stack.Push().SetInteger(argument);
    Slot& return_address = stack.Top();
    stack.Push().SetInteger(argument);
    return_address.kind = Slot::Kind::kReturnAddress;
    return_address.return_point = {.address = kReturnAddress, .step = nullptr};
    stack.OpenVirtualCall(callee_name, &stack.Top(), 1, &parameter_name);
  }

  // A temporary that leads to the first cell of a packed Array.
  RTMArray& PushPackedElement() {
    packed = std::make_unique<RTMArray>();
    packed->SetElementPrototype(context.NewInteger());
    EXPECT_TRUE(packed->TryAppendPacked({.value = kCount, .mask = kInt64Mask}));
    stack.Push().SetPlace(ElementPlace::Packed(*packed, *packed->PackedCell(0)));
    return *packed;
  }

  std::string BrokenRule(bool is_leaving = false) const {
    const char* broken = stack.FindBrokenRule(is_leaving);
    return broken ? broken : "";
  }

  static constexpr int64_t kCount = 5;
  static constexpr uint32_t kReturnAddress = 1234;

  RTMContext context;
  RTMStack& values = context.GetStack();
  const ValueList globals;  // A context without an image has no global table.
  ShadowStack stack{context, globals};
  std::unique_ptr<RTMArray> packed;
  const InternedName main_name{u"main"};
  const InternedName count_name{u"count"};
  const InternedName callee_name{u"Twice"};
  const InternedName parameter_name{u"value"};
  const InternedName block_name{u""};
};

class ShadowStackTest : public testing::Test, public MirroredCall {};

TEST_F(ShadowStackTest, MirroredVariablesBorrowTheObjectsOfTheRTMStack) {
  ASSERT_TRUE(stack.HasLocal(0));
  EXPECT_FALSE(stack.HasLocal(1));
  EXPECT_EQ(stack.LocalAt(0).kind, Slot::Kind::kObject);
  EXPECT_EQ(stack.LocalAt(0).object, values.Elements().At(0));
  EXPECT_TRUE(stack.FirstVariableIs(count_name));
  EXPECT_FALSE(stack.HoldsNoObjectFrom(0));
  EXPECT_TRUE(stack.HoldsNoObjectFrom(1));
  EXPECT_EQ(BrokenRule(), "");
}

TEST_F(ShadowStackTest, MaterializeMakesTheStackOfThePlainInterpreter) {
  stack.Push().SetReal(2.5);
  stack.NameTop(InternedName(u"ratio"));
  ASSERT_TRUE(stack.OpenVirtualFrame(InternedName(u"loop")));
  stack.Push().SetInteger(7);
  ASSERT_TRUE(stack.NameTopAsNext(InternedName(u"i")));
  ASSERT_TRUE(stack.OpenQuietBlock());
  stack.Push().SetLink(stack.LocalAt(2));  // A temporary that refers to `i`.
  EXPECT_EQ(BrokenRule(), "");

  stack.Materialize();
  EXPECT_EQ(stack.FindBrokenRule(true), nullptr);
  EXPECT_FALSE(stack.HasVirtualFrame());
  const ValueList& elements = values.Elements();
  ASSERT_EQ(elements.size(), 4U);
  EXPECT_EQ(As<RTMInteger>(elements.At(0))->Value(), kCount);
  EXPECT_EQ(As<RTMReal>(elements.At(1))->Value(), 2.5);
  EXPECT_EQ(As<RTMInteger>(elements.At(2))->Value(), 7);
  EXPECT_EQ(As<RTMReference>(elements.At(3))->Referent(), elements.At(2));

  // The loop's frame and its quiet block, above the real frame that now names `ratio` too.
  ASSERT_EQ(values.FrameCount(), 3U);
  EXPECT_EQ(values.FrameAt(0).named_count, 2U);
  EXPECT_EQ(values.NameAt(1), InternedName(u"ratio"));
  EXPECT_EQ(values.FrameAt(1).name, InternedName(u"loop"));
  EXPECT_EQ(values.FrameAt(1).base, 2U);
  EXPECT_EQ(values.FrameAt(1).named_count, 1U);
  EXPECT_EQ(values.NameAt(2), InternedName(u"i"));
  EXPECT_EQ(values.FrameAt(2).base, 3U);
  EXPECT_EQ(values.FrameAt(2).named_count, 0U);
}

TEST_F(ShadowStackTest, AVirtualCallKeepsItsCallersFloorAndLocals) {
  OpenCallWithInteger(21);
  EXPECT_EQ(BrokenRule(), "");
  EXPECT_TRUE(stack.FirstVariableIs(parameter_name));
  EXPECT_EQ(stack.VirtualReturnPosition(), 1U);
  ASSERT_TRUE(stack.HasLocal(0));
  EXPECT_EQ(stack.LocalAt(0).integer.value, 21);
  EXPECT_FALSE(stack.HasLocal(1));

  // Its return pops the frame's values and the return address, and leaves the caller as it was.
  stack.DropTo(stack.VirtualReturnPosition());
  EXPECT_TRUE(stack.CloseVirtualCall());
  EXPECT_FALSE(stack.HasVirtualFrame());
  EXPECT_TRUE(stack.FirstVariableIs(count_name));
  EXPECT_EQ(stack.Height(), 1U);
  EXPECT_EQ(BrokenRule(), "");
}

TEST_F(ShadowStackTest, AMaterializedCallIsMarkedAndNamed) {
  OpenCallWithInteger(21);
  stack.Materialize();
  EXPECT_EQ(BrokenRule(), "");
  ASSERT_EQ(values.FrameCount(), 2U);
  EXPECT_NE(values.FrameAt(0).flags & RTMNamespaceFrame::kCallBoundary, 0U);
  EXPECT_EQ(values.SearchBase(), 2U);
  EXPECT_EQ(values.NameAt(2), parameter_name);
  EXPECT_EQ(As<RTMInteger>(values.Elements().At(1))->Value(), kReturnAddress);
}

TEST_F(ShadowStackTest, APassThroughAQuietBlockCostsNoRecord) {
  ASSERT_TRUE(stack.OpenVirtualFrame(block_name));
  for (int pass = 0; pass < 3; ++pass) {
    ASSERT_TRUE(stack.OpenQuietBlock());
    EXPECT_TRUE(stack.IsInEmptyQuietBlock());
    stack.Push().SetInteger(pass);
    EXPECT_FALSE(stack.TryDropBlock());  // A temporary is left.
    stack.Drop(1);
    EXPECT_TRUE(stack.TryDropBlock());
    EXPECT_EQ(BrokenRule(), "");
  }
  // A declaration makes the quiet block a frame of its own.
  ASSERT_TRUE(stack.OpenQuietBlock());
  stack.Push().SetInteger(1);
  stack.NameTop(InternedName(u"declared"));
  EXPECT_FALSE(stack.IsInQuietBlock());
  EXPECT_TRUE(stack.IsInNestedBlockOfSlots());
  EXPECT_EQ(BrokenRule(), "");
}

// A declared Reference made real ahead of the others, as a `::=` from it makes it, takes with it
// each lower one that leads to the same value, so that the value's referrers come in the order that
// making them all at once gives, the newest first; one that leads elsewhere stays a slot.
TEST_F(ShadowStackTest, AVariableMadeRealKeepsTheOrderOfItsReferentsReferrers) {
  const ValuePtr shared = context.NewInteger(1);
  const ValuePtr other = context.NewInteger(2);
  const auto declare = [this](RTMObject* referent) {
    stack.Push().SetPlace(referent);
    stack.Top().is_variable = true;
    stack.NameTop(InternedName(u"item"));
    return &stack.Top();
  };
  Slot& first = *declare(shared.get());
  Slot& elsewhere = *declare(other.get());
  Slot& second = *declare(shared.get());

  stack.MakeVariableReal(second);
  EXPECT_EQ(first.kind, Slot::Kind::kObject);
  EXPECT_EQ(elsewhere.kind, Slot::Kind::kPlace);
  ASSERT_EQ(second.kind, Slot::Kind::kObject);
  EXPECT_EQ(shared->FirstReferrer(), second.object);
  ASSERT_NE(shared->FirstReferrer(), nullptr);
  EXPECT_EQ(shared->FirstReferrer()->NextReferrer(), first.object);
  EXPECT_EQ(BrokenRule(), "");

  stack.Materialize();
  EXPECT_EQ(As<RTMReference>(values.Elements().At(2))->Referent(), other.get());
  EXPECT_EQ(shared->FirstReferrer(), values.Elements().At(3));
}

// The look for a temporary that would refer to `count` once made: over every height of temporaries
// that the scan takes in steps of several, with the one that refers at each place, the last
// included, among temporaries of every other kind, and with the end just before it.
TEST_F(ShadowStackTest, FindsAnElidedReferenceAtEveryPlaceAmongOtherKinds) {
  constexpr int kMostTemporaries = 9;
  enum class Referring { kPlace, kLink };
  RTMObject* const count = values.Elements().At(0);
  const std::function<void(Slot&)> kFillers[] = {
      [](Slot& slot) { slot.SetInteger(1); },
      [](Slot& slot) { slot.SetReal(1.5); },
      [](Slot& slot) {
        slot.SetInteger(kReturnAddress);
        slot.kind = Slot::Kind::kReturnAddress;
        slot.return_point = {.address = kReturnAddress, .step = nullptr};
      },
      [](Slot& slot) { slot.SetPlace(nullptr); },
      // To the temporary below, which is no object: fillers come in this order from the first.
      [this](Slot& slot) { slot.SetLink(stack.Top(1)); },
  };
  for (int height = 0; height <= kMostTemporaries; ++height) {
    for (int referring_at = -1; referring_at < height; ++referring_at) {
      for (const Referring referring : {Referring::kPlace, Referring::kLink}) {
        SCOPED_TRACE(testing::Message() << height << " temporaries, referring at " << referring_at);
        Slot* referring_slot = nullptr;
        for (int index = 0; index < height; ++index) {
          Slot& slot = stack.Push();
          if (index != referring_at) {
            kFillers[index % std::size(kFillers)](slot);
          } else if (referring == Referring::kPlace) {
            slot.SetPlace(count);
          } else {
            slot.SetLink(stack.LocalAt(0));
          }
          if (index == referring_at) referring_slot = &slot;
        }
        const Slot* const end = &stack.Top() + 1;
        EXPECT_EQ(stack.ElidesReferenceTo(count, end), referring_slot != nullptr);
        if (referring_slot) {
          EXPECT_FALSE(stack.ElidesReferenceTo(count, referring_slot));
        }
        stack.DropTo(1);
      }
    }
  }
  EXPECT_EQ(BrokenRule(), "");
}

// What a faulty step could leave, and the rule that tells it.
TEST(ShadowStackRulesTest, BrokenStatesBreakTheRuleThatTheyShould) {
  struct Case {
    const char* fault;
    std::function<void(MirroredCall&)> breaking;
    std::string rule;
  };
  const Case cases[] = {
      {"an object pushed on the RTMStack behind the loop's back",
       [](MirroredCall& test) { test.values.PushObject(test.context.NewInteger()); },
       "the RTMStack holds no value that the slots have popped"},
      {"a mirrored variable overwritten in its slot",
       [](MirroredCall& test) { test.stack.LocalAt(0).SetInteger(1); },
       "a mirrored slot holds the RTMStack's object"},
      {"an object copied into a slot",
       [](MirroredCall& test) { test.stack.Push() = test.stack.LocalAt(0); },
       "no slot above the height of objects is an object"},
      {"a link that leads up",
       [](MirroredCall& test) {
         Slot& lower = test.stack.Push();
         test.stack.Push().SetInteger(0);
         lower.SetLink(test.stack.Top());
       },
       "a link leads down"},
      {"variables named in the real frame under a virtual one",
       [](MirroredCall& test) {
         ASSERT_TRUE(test.stack.OpenVirtualFrame(test.block_name));
         test.values.TopFrame().named_count += 1;
       },
       "virtual frames lie above the variables of the frames below"},
      {"a virtual call's return address overwritten",
       [](MirroredCall& test) {
         test.OpenCallWithInteger(0);
         test.stack.At(test.stack.VirtualReturnPosition()).SetInteger(0);
       },
       "a virtual call's return address lies just below its frame"},
      {"the real frame's variables changed by byte code",
       [](MirroredCall& test) {
         test.stack.Push().SetInteger(0);
         test.values.TopFrame().named_count += 1;
       },
       "the floor is where the innermost variables end"},
      {"a packed Array unpacked while a slot leads to its cell",
       [](MirroredCall& test) { static_cast<void>(test.PushPackedElement().Elements()); },
       "a packed slot leads to a cell of an Array that stays packed"},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.fault);
    MirroredCall test;
    test_case.breaking(test);
    EXPECT_NE(test.BrokenRule().find(test_case.rule), std::string::npos) << test.BrokenRule();
  }
}

TEST(ShadowStackRulesTest, TheCheckEndsTheProcessNamingTheRule) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto break_a_rule = [] {
    MirroredCall test;
    test.stack.LocalAt(0).SetInteger(1);
    test.stack.CheckRules(false);
  };
  EXPECT_DEATH(break_a_rule(), "a mirrored slot holds the RTMStack's object");
}

// The preconditions that the stack's operations assert, in debug and sanitizer builds.
TEST(ShadowStackRulesTest, OperationsRefuseWhatTheirCallersMustNotAsk) {
#ifdef NDEBUG
  GTEST_SKIP() << "Assertions are compiled out.";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    std::function<void(MirroredCall&)> asking;
    const char* assertion;
  };
  const Case cases[] = {
      {[](MirroredCall& test) { test.stack.DropTo(0); }, "dropped values are no objects"},
      {[](MirroredCall& test) {
         ASSERT_TRUE(test.stack.OpenVirtualFrame(test.block_name));
         test.stack.CloseVirtualCall();
       },
       "a closed virtual call is virtual"},
      {[](MirroredCall& test) {
         ASSERT_TRUE(test.stack.OpenVirtualFrame(test.block_name));
         ASSERT_TRUE(test.stack.OpenQuietBlock());
         test.stack.Push().SetInteger(0);
         test.stack.CloseQuietBlock();
       },
       "a closed quiet block holds no values"},
      {[](MirroredCall& test) {
         ASSERT_TRUE(test.stack.OpenVirtualFrame(test.block_name));
         static_cast<void>(test.stack.Mirror());
       },
       "the stack is taken up with no virtual frame"},
      {[](MirroredCall& test) {
         test.values.PushObject(test.context.NewInteger());
         test.stack.Materialize();
       },
       "the RTMStack holds no value that the slots have popped"},
      {[](MirroredCall& test) {
         RTMArray& array = test.PushPackedElement();
         IntegerCell& cell = *array.PackedCell(0);
         static_cast<void>(array.Elements());
         test.stack.Push().SetPlace(ElementPlace::Packed(array, cell));
       },
       "a slot leads only to a cell of a packed Array"},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.assertion);
    EXPECT_DEATH(
        {
          MirroredCall test;
          test_case.asking(test);
        },
        test_case.assertion);
  }
}

}  // namespace
}  // namespace pimora
