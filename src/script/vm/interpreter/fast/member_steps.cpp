// Quickened steps whose operand is a member. Operate, Store and Compare share the quickened
// handlers of numbers.h, whose operands reach members through MemberAt(); the load of a member
// has a handler of its own here.
#include "script/vm/interpreter/fast/elements.h"
#include "script/vm/interpreter/fast/handlers.h"

namespace pimora::steps {

void QuickenPushMember(ShadowStack& stack, Step& step, StepHandler general) {
  if (!MemberAt(stack, step.right)) return;
  step.fallback = general;
  Quicken(step, IsMemberOfElement(step.right.path) ? &PushMemberOfElement : &PushMember);
}

namespace {

// PushStored() for the member, or null where the members are not found so.
template <bool kOfElement>
[[gnu::always_inline]] inline Step* PushFoundMember(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  const Members members =
      kOfElement ? MembersOfElement(stack, step->right) : MembersOf<false>(stack, step->right);
  RTMObject* member = members.At(step->right);
  if (!member) [[unlikely]] {
    step->handler = step->fallback;
    return step->fallback(loop, step);
  }
  if (!stack.HasRoom()) [[unlikely]]
    return step->fallback(loop, step);
  stack.Push().SetPlace(member);
  return loop.Proceed(step->Next());
}

}  // namespace

// PushStored() for an operand that MemberAt() finds. The members of elements have a handler of
// their own, so that this one needs no more registers for them.
Step* PushMember(FastLoop& loop, Step* step) { return PushFoundMember<false>(loop, step); }

Step* PushMemberOfElement(FastLoop& loop, Step* step) { return PushFoundMember<true>(loop, step); }

}  // namespace pimora::steps
