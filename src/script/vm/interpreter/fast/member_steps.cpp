// Quickened steps whose operand is a member. Operate, Store and Compare share the quickened
// handlers of numbers.h, whose operands reach members through MemberAt(); the load of a member
// has a handler of its own here.
#include "script/vm/interpreter/fast/elements.h"
#include "script/vm/interpreter/fast/handlers.h"

namespace pimora::steps {

void QuickenPushMember(ShadowStack& stack, Step& step, StepHandler general) {
  if (!MemberAt(stack, step.right)) return;
  step.fallback = general;
  Quicken(step, &PushMember);
}

// PushStored() for an operand that MemberAt() finds.
Step* PushMember(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  RTMObject* member = MemberAt(stack, step->right);
  if (!member) [[unlikely]] {
    step->handler = step->fallback;
    return step->fallback(loop, step);
  }
  if (!stack.HasRoom()) [[unlikely]]
    return step->fallback(loop, step);
  stack.Push().SetPlace(member);
  return loop.Proceed(step->Next());
}

}  // namespace pimora::steps
