/*
 * Checks how references find, own and lose their targets. Assigning or binding a reference enters
 * it in its target's list of referrers, and the tests follow that link as chains shorten, owners
 * go, pending hash slots are filled and members leave their instance. Values end in two ways that
 * must be told apart: releasing through the context lets a Witness write to log_, while plain
 * deletion leaves the log alone. Method lookup through references is compared with and without a
 * call-site cache. The last test rebinds references at random, first on one thread and then on
 * three that share one value.
 */
#include <functional>
#include <random>
#include <thread>

#include "script/object/types/structure.h"
#include "script/object/value_fixture.h"

namespace pimora::test {
namespace {

using ReferenceTest = ValueTest;

TEST_F(ReferenceTest, ChainsCollapseUpToAVariableAndSurviveTheirLinks) {
  auto value = Int(5);
  auto first = Ref(value.get());
  const auto second = Ref(first.get());
  // A new reference to `second` skips it and goes to what it refers to, as `second` is only a link
  // to another reference. Once marked as a variable it is a place of its own, and new references
  // stop there.
  EXPECT_EQ(Ref(second.get())->Referent(), first.get());
  second->SetVariable(true);
  EXPECT_EQ(Ref(second.get())->Referent(), second.get());

  EXPECT_EQ(Show(first->Duplicate().get()), "5");
  EXPECT_EQ(Show(second->Duplicate().get()), "&&5");

  // When a link in the middle ends, its referrers move on to its target. When the value itself
  // ends there is nothing further along, and they become empty.
  first.reset();
  EXPECT_EQ(second->Referent(), value.get());
  value.reset();
  EXPECT_EQ(second->Referent(), nullptr);
}

TEST_F(ReferenceTest, AnOwnedValueIsReleasedWithItsLastReferrer) {
  auto owner = Ref();
  ASSERT_OK(Assign(*owner, std::make_unique<Witness>("a", log_)));
  auto heir = Ref();
  ASSERT_OK(Assign(*heir, Ref(owner.get())));

  // The value passes to the remaining referrer instead of ending with its owner. Setting `heir` to
  // the target it already has must not release that value on the way.
  context_.ReleaseValue(std::move(owner));
  heir->SetTarget(heir->Referent(), &context_);
  EXPECT_EQ(log_, "");
  context_.ReleaseValue(std::move(heir));
  EXPECT_EQ(log_, "~a");

  // Plain deletion, unlike ReleaseValue, runs no script-visible ending, so the log stays as it
  // was.
  RTMReference::Owning(std::make_unique<Witness>("deleted", log_)).reset();
  EXPECT_EQ(log_, "~a");
}

TEST_F(ReferenceTest, ABindingThatWouldCloseACycleLeavesItEmpty) {
  RTMReference first;
  RTMReference second(&first);
  // As variables the two are not skipped when referred to, so a reference to `second` really leads
  // to `second` and through it back to `first`.
  first.SetVariable(true);
  second.SetVariable(true);

  ASSERT_OK(Assign(first, Ref(&first)));
  // This would make first refer to second, which refers to first. The assignment reports success
  // but leaves `first` empty, so following a chain always comes to an end.
  ASSERT_OK(Assign(first, Ref(&second)));
  EXPECT_EQ(Call(first, u"SetReference", Ref(&second)), "0");
  EXPECT_EQ(first.Referent(), nullptr);
}

TEST_F(ReferenceTest, APendingSlotFollowsItsHashEntry) {
  auto hash = std::make_unique<RTMHash>();
  const auto middle = Element(*hash, u"m");
  const auto removed = Element(*hash, u"r");
  const auto last = Element(*hash, u"z");
  // Adding a moves m from position 0 to 1, and removing r moves z. A slot that remembered only its
  // position would now write to the wrong entry.
  hash->SetInteger(u"a", 1);
  hash->RemoveAt(hash->OrderIndex(u"r"));

  ASSERT_OK(Assign(*middle, Int(2)));
  // The first assignment filled the slot, so this one must reach the value now in the hash.
  ASSERT_OK(Assign(*middle, Real(3)));
  // The entry is gone, so the value has nowhere to go in the hash. The assignment still succeeds
  // and must not bring r back.
  ASSERT_OK(Assign(*removed, Int(4)));
  EXPECT_EQ(Show(hash.get()), "{a=1 m=3 z=_}");

  // `last` was never assigned and still waits on its slot, so it must forget the hash when the
  // hash ends.
  hash.reset();
  EXPECT_EQ(last->PendingContainer(), nullptr);
}

TEST_F(ReferenceTest, APendingSlotTakesAValueFromItsOwningReferenceAndCopiesAnyOther) {
  RTMHash hash;
  const auto owner = RTMReference::Owning(Text(u"moved"));
  RTMString variable(u"copied");
  // The value belongs to a reference, so it moves into the hash without a copy. The old owner
  // still refers to it but no longer owns it. A variable that no reference owns is copied instead.
  ASSERT_OK(Assign(*Element(hash, u"a"), Ref(owner->Referent())));
  ASSERT_OK(Assign(*Element(hash, u"b"), Ref(&variable)));

  EXPECT_EQ(Show(&hash), "{a='moved' b='copied'}");
  EXPECT_EQ(owner->Referent(), hash.FindTag(u"a"));
  EXPECT_EQ(owner->OwnedValue(), nullptr);
  EXPECT_NE(hash.FindTag(u"b"), &variable);
}

// A member knows its instance only while it lies where it was put: each way out of the list of
// members, or of the list itself, makes it forget.
TEST_F(ReferenceTest, AMemberForgetsItsInstanceWhenItLeavesTheListOfMembers) {
  // The first three ways let go of the pointer without deleting the member, because its holder is
  // read afterwards. The others leave it in one of the two lists.
  const std::function<void(ValueList&, ValueList&)> ways_out[] = {
      [](ValueList& members, ValueList&) { members.Pop().release(); },
      [](ValueList& members, ValueList&) { members.Take(1).release(); },
      [](ValueList& members, ValueList&) { members.Remove(1).release(); },
      [](ValueList& members, ValueList& elsewhere) {
        members.Extract(1, 1).SwapContents(elsewhere);
      },
      [](ValueList& members, ValueList& elsewhere) { members.SwapContents(elsewhere); },
      [](ValueList& members, ValueList&) { members.Swap(0, 1); },
      [](ValueList& members, ValueList&) { members.Insert(0, nullptr); },
      [](ValueList& members, ValueList& elsewhere) {
        ValueList moved(std::move(members));
        moved.SwapContents(elsewhere);
      },
  };
  for (size_t way = 0; way < std::size(ways_out); ++way) {
    SCOPED_TRACE(way);
    RTMStructure instance;
    ValueList& members = instance.Elements();
    members.Push(Int(1));
    RTMObject* member = members.Set(1, Ref());
    auto* reference = static_cast<RTMReference*>(member);
    reference->SetHolder(instance, 1);
    ASSERT_EQ(reference->Holder(), &instance);

    // Declared outside the way out, so a member moved here is still alive when its holder is
    // checked.
    ValueList elsewhere;
    ways_out[way](members, elsewhere);
    EXPECT_EQ(reference->Holder(), nullptr);
    // Whatever way it went, it is either still in the instance or now in `elsewhere`.
    if (members.At(0) != member && members.At(1) != member && members.At(2) != member &&
        elsewhere.At(0) != member && elsewhere.At(1) != member) {
      // Reached when release() has left the member without an owner. Insert at 0 moves it from
      // index 1 to 2, which is why the condition also looks there.
      delete member;
    }
  }
}

TEST_F(ReferenceTest, WindowsAddUpAlongAChain) {
  RTMArray array;
  array.Elements().Resize(10);
  // This window shows elements 3 to 6. The outer one skips one more and sets no count, so the
  // inner count still limits it: 4 - 1 = 3 elements.
  RTMReference inner(&array, {.element_offset = 3, .element_count = 4, .function_offset = 2});
  RTMReference outer(&inner, {.element_offset = 1, .function_offset = 5});

  int64_t size = 0;
  ASSERT_OK(outer.SizeOf(size));
  EXPECT_EQ(size, 3);
  int32_t index = 0;
  // The index is rewritten for the array itself: 2 + 1 + 3 = 6. Function numbers add up the same
  // way: 1 + 5 + 2 = 8.
  ASSERT_OK(outer.CheckElementIndex(index, 2));
  EXPECT_EQ(index, 6);
  RTMFunctionEntry entry;
  ASSERT_OK(outer.GetFunctionEntry(context_, entry, 1));
  EXPECT_EQ(entry.object, &array);
  EXPECT_EQ(entry.target, 8);
}

TEST_F(ReferenceTest, MethodsActOnTheVariableAndThenFallThroughToItsValue) {
  const auto variable = RTMReference::Owning(Int(65));
  variable->SetVariable(true);
  int32_t index = 0;
  ASSERT_OK(variable->FindMemberFunction(context_, index, u"Char"));
  // Methods of the value are numbered after the Reference's own, so Char, the Integer's method 0,
  // comes back as exactly this count.
  EXPECT_EQ(index, RTMReference::kOwnMethodCount);

  EXPECT_EQ(Call(*variable, u"Char"), "'A'");
  EXPECT_EQ(Call(*variable, u"GetType"), "'Integer'");
  EXPECT_EQ(Call(*variable, u"Duplicate"), "65");
  EXPECT_EQ(Call(*variable, u"IsIdentity", Ref(variable->Referent())), "-1");
  EXPECT_EQ(Call(*variable, u"IsIdentity", Int(65)), "0");
  // Detaching hands the value over and leaves the variable empty, so a second call gives an empty
  // reference and Char has no object to act on.
  EXPECT_EQ(Call(*variable, u"DetachReference"), "65");
  EXPECT_EQ(Call(*variable, u"DetachReference"), "&_");
  EXPECT_EQ(Call(*variable, u"Char"),
            "参照先のないオブジェクトに対してメンバ関数を呼び出そうとしています。");

  RTMReal other(2);
  Call(*variable, u"SetReference", Ref(&other));
  EXPECT_EQ(variable->Referent(), &other);
}

// A class with a method named like one of a Reference's own, which a Reference must still answer.
class Gauge : public RTMGlobal {
 public:
  static const MethodTable& Methods() {
    // Both names share one handler that does nothing, because the test below only looks methods up
    // and compares their numbers.
    static const MethodTable table(
        {Method<&Gauge::ScriptRead>(u"Other", 1), Method<&Gauge::ScriptRead>(u"GetType", 1)}, {},
        RTMGlobal::Methods(), MethodOrder::kOwnFirst);
    return table;
  }
  const MethodTable* GetMethodTable() const override { return &Methods(); }

 private:
  ZAMError ScriptRead(MethodCall& call) { return call.Return(); }
};

// One call site remembers its last search, and must still find what each receiver would find.
TEST_F(ReferenceTest, ACallSiteFindsWhatEachReceiverWould) {
  Gauge gauge;
  RTMArray array;
  RTMStructure structure;
  const auto variable = Ref(&gauge);
  variable->SetVariable(true);
  const auto via_variable = Ref(variable.get());
  const auto to_gauge = Ref(&gauge);
  const auto to_array = Ref(&array);
  const auto to_nothing = Ref();
  // The gauge and the variable come up again at the end, after other classes have used the cache,
  // so a stale entry would be caught on their return.
  RTMObject* const receivers[] = {&gauge,           via_variable.get(), to_gauge.get(),
                                  &array,           to_array.get(),     &structure,
                                  to_nothing.get(), via_variable.get(), &gauge};

  for (const std::u16string_view name : {u"Other", u"GetType", u"GetLength", u"Nothing"}) {
    // One cache serves all receivers of a name and starts empty for the next name.
    MethodCache cache;
    for (RTMObject* receiver : receivers) {
      int32_t expected = 0;
      int32_t found = 0;
      const ZAMError plain = receiver->FindMemberFunction(context_, expected, name);
      const ZAMError cached =
          RTMReference::FindMemberFunctionOf(*receiver, context_, found, name, cache);
      ASSERT_EQ(Show(cached), Show(plain)) << Show(receiver);
      // After a failed search only the errors are compared, not the numbers.
      if (plain.Succeeded()) {
        EXPECT_EQ(found, expected) << Show(receiver);
      }
    }
  }
}

TEST_F(ReferenceTest, LongListsEndWithoutExhaustingTheMachineStack) {
  const auto make_list = [&] {
    ValuePtr list = std::make_unique<Witness>("tail", log_);
    // Each node is a list whose one element owns the next node, so ending the head ends 50,000
    // nested owners. Both plain deletion and release through the context must do this without a
    // call per node.
    for (int node = 0; node < 50'000; ++node) list = List(RTMReference::Owning(std::move(list)));
    return list;
  };
  make_list().reset();
  EXPECT_EQ(log_, "");
  context_.ReleaseValue(make_list());
  EXPECT_EQ(log_, "~tail");
}

// Binds, assigns and ends values at random. Leaks and stale links are for the sanitizers to see.
void Churn(RTMObject& shared, unsigned seed) {
  // Every thread has its own context and values. Only `shared` is reached from several threads.
  RTMValueContext context;
  std::mt19937 random(seed);
  std::vector<ValuePtr> values(12);
  const auto any = [&]() -> ValuePtr& { return values[random() % values.size()]; };

  for (int step = 0; step < 20'000; ++step) {
    ValuePtr& slot = any();
    auto* reference = As<RTMReference>(slot.get());
    // Assigning through a reference that ends at `shared` would write its value from several
    // threads at once, so such references may be rebound but not assigned through.
    const bool assignable = reference && FinalValue(reference) != &shared;
    ValuePtr source;
    switch (random() % 9) {
      case 0:
        slot = context.NewInteger(step);
        break;
      case 1:
        // The pick may be this very slot. The new reference then points at the value that the
        // assignment is about to end, and must let go of it.
        slot = context.NewReference(any().get());
        break;
      case 2:
        slot = context.NewReference(&shared);
        break;
      case 3:
        context.ReleaseValue(std::move(slot));
        break;
      case 4:
        if (reference) reference->SetTarget(any().get(), &context);
        break;
      case 5:
        if (reference) reference->SetVariable(true);
        break;
      case 6:
        if (reference) reference->SetOwnedTarget(context.NewInteger(step), &context);
        break;
      default:
        source =
            random() % 2 ? ValuePtr(context.NewInteger(step)) : context.NewReference(any().get());
        // A refused assignment is fine here, as only the state of the links afterwards matters.
        if (assignable) reference->Move(context, source).Ignore();
    }

    // The list of `shared` also holds references of other threads, so it must not change while it
    // is walked.
    const ReferenceLock lock;
    for (const ValuePtr& value : values) {
      const auto* bound = As<RTMReference>(value.get());
      if (!bound || !bound->Referent()) continue;
      int times_listed = 0;
      int owners = 0;
      for (auto* other = bound->Referent()->FirstReferrer(); other; other = other->NextReferrer()) {
        ASSERT_EQ(other->Referent(), bound->Referent());
        times_listed += other == bound;
        owners += other->OwnedValue() != nullptr;
      }
      // A bound reference stands exactly once in its target's list, and at most one of the listed
      // references owns the target.
      ASSERT_EQ(times_listed, 1);
      ASSERT_LE(owners, 1);
    }
  }
}

TEST(ReferenceThreadTest, RandomRebindingKeepsReferrerListsSound) {
  RTMInteger shared(7);
  Churn(shared, 0);

  // The mode is on before the first thread starts. The inner block joins both threads at its end,
  // so it goes off only when they are done.
  SetThreadSafeMode(true);
  {
    const std::jthread first(Churn, std::ref(shared), 1);
    const std::jthread second(Churn, std::ref(shared), 2);
    Churn(shared, 3);
  }
  SetThreadSafeMode(false);
  // All the references died with the values of each run, so one still listed here would be a stale
  // link.
  EXPECT_FALSE(shared.HasReferrers());
}

}  // namespace
}  // namespace pimora::test
