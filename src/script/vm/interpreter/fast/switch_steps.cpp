// The tests at the end of a Switch, done as one step on the value that stays in its slot.
#include <algorithm>

#include "script/vm/interpreter/fast/fast_loop.h"
#include "script/vm/interpreter/fast/handlers.h"

namespace pimora::steps {
namespace {

constexpr ptrdiff_t kNoneEqual = -1;
constexpr ptrdiff_t kUndecided = -2;  // A comparison that only the plain interpreter can make.

ptrdiff_t FindInTable(const SwitchCases& cases, int64_t value) {
  const uint64_t offset = static_cast<uint64_t>(value) - static_cast<uint64_t>(cases.lowest);
  if (offset >= cases.by_value.size()) return kNoneEqual;
  const uint16_t found = cases.by_value[offset];
  return found == SwitchCases::kNoCase ? kNoneEqual : found;
}

[[gnu::noinline]] ptrdiff_t TestEachCase(SwitchCases& cases, ValueView value) {
  for (size_t index = 0; index < cases.cases.size(); ++index) {
    const uint8_t outcome = OutcomeOf(value, ViewOf(cases.cases[index].constant));
    if (outcome == 0) return kUndecided;
    if (outcome == kOutcomeEqual) return static_cast<ptrdiff_t>(index);
  }
  return kNoneEqual;
}

// The case that the plain interpreter would go to, testing one after the other.
[[gnu::always_inline]] inline ptrdiff_t FindCase(SwitchCases& cases, ValueView value) {
  if (value.IsInteger() && !cases.by_value.empty()) [[likely]]
    return FindInTable(cases, value.integer->value);
  return TestEachCase(cases, value);
}

// `switch_step` is the step of the tests, and the value has been popped.
[[gnu::always_inline]] inline Step* GoToCase(FastLoop& loop, Step* switch_step, ptrdiff_t found) {
  if (found == kNoneEqual) return loop.TakeJump(switch_step);
  SwitchCases::Case& chosen = switch_step->switch_cases->cases[static_cast<size_t>(found)];
  return loop.GoTo(chosen.address, chosen.target);
}

// Switch() where a step pushes a local for it, as `Switch state` does.
[[gnu::noinline]] Step* SwitchOnAnyLocal(FastLoop& loop, Step* step) {
  Slot* variable = loop.Stack().Local(step->right.index);
  if (!variable) [[unlikely]]
    return step->fallback(loop, step);
  Step* const switch_step = step->Next();
  const ptrdiff_t found = FindCase(*switch_step->switch_cases, ViewOf(*variable));
  if (found == kUndecided) [[unlikely]]
    return step->fallback(loop, step);
  return GoToCase(loop, switch_step, found);
}

// Where the Integer leads, by the tests: null until that step is found.
Step* CaseStepOf(const Step& switch_step, int64_t value) {
  const SwitchCases& cases = *switch_step.switch_cases;
  const ptrdiff_t found = FindInTable(cases, value);
  return found == kNoneEqual ? switch_step.target : cases.cases[static_cast<size_t>(found)].target;
}

// The same for an Integer in the variable's own slot and cases in a table. The step where the
// value leads is read from the table by the push's own link to it, and noted there once a first
// run has found it; beyond the table the value goes where no case is equal. It calls nothing but
// the next step, and so saves no registers.
Step* SwitchOnLocal(FastLoop& loop, Step* step) {
  const ShadowStack& stack = loop.Stack();
  SwitchCases& cases = *step->switch_cases;
  if (!stack.HasLocal(step->right.index) ||
      stack.LocalAt(step->right.index).kind != Slot::Kind::kInteger ||
      cases.step_by_value.empty() || !loop.IsRunning()) [[unlikely]] {
    return SwitchOnAnyLocal(loop, step);
  }
  const int64_t value = stack.LocalAt(step->right.index).integer.value;
  const uint64_t offset = static_cast<uint64_t>(value) - static_cast<uint64_t>(cases.lowest);
  if (offset >= cases.step_by_value.size()) [[unlikely]] {
    Step* const beyond = step->Next()->target;
    return beyond ? loop.Proceed(beyond) : SwitchOnAnyLocal(loop, step);
  }
  Step*& noted = cases.step_by_value[offset];
  if (!noted) [[unlikely]] {
    noted = CaseStepOf(*step->Next(), value);
    if (!noted) return SwitchOnAnyLocal(loop, step);
  }
  return loop.Proceed(noted);
}

}  // namespace

// Left to the plain interpreter, the step runs only the first opLoad, and the rest of the tests
// are decoded from there on as ordinary steps.
Step* Switch(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  if (!stack.HasTemporaries(1)) [[unlikely]]
    return loop.Defer(step);
  const ptrdiff_t found = FindCase(*step->switch_cases, ViewOf(stack.Top()));
  if (found == kUndecided || !stack.TryPop(1)) [[unlikely]]
    return loop.Defer(step);
  return GoToCase(loop, step, found);
}

// Pushing a Reference to a local and popping it again change nothing, so the step that pushes
// the value that a Switch tests may test it in place, and leave the push to the plain case.
void FuseSwitches(std::span<Step> trace) {
  for (size_t index = 0; index + 1 < trace.size(); ++index) {
    Step& push = trace[index];
    if (push.next->handler != &Switch || push.right.source != OperandSource::kLocal ||
        push.handler != ChoosePush(push)) {
      continue;
    }
    push.fallback = push.handler;
    push.handler = &SwitchOnLocal;
    push.switch_cases = push.next->switch_cases;
  }
}

void IndexCases(SwitchCases& cases) {
  const auto is_integer = [](const SwitchCases::Case& label) {
    return label.constant.kind == Slot::Kind::kInteger;
  };
  if (!std::ranges::all_of(cases.cases, is_integer)) return;
  const auto [lowest, highest] = std::ranges::minmax(
      cases.cases, {}, [](const SwitchCases::Case& label) { return label.constant.integer.value; });
  const uint64_t span = static_cast<uint64_t>(highest.constant.integer.value) -
                        static_cast<uint64_t>(lowest.constant.integer.value);
  if (span >= SwitchCases::kMaxTableSpan || cases.cases.size() >= SwitchCases::kNoCase) return;

  cases.lowest = lowest.constant.integer.value;
  cases.by_value.assign(span + 1, SwitchCases::kNoCase);
  cases.step_by_value.assign(span + 1, nullptr);
  // From the last to the first, so that the first of equal constants wins.
  for (size_t index = cases.cases.size(); index-- > 0;) {
    const int64_t value = cases.cases[index].constant.integer.value;
    cases.by_value[static_cast<uint64_t>(value) - static_cast<uint64_t>(cases.lowest)] =
        static_cast<uint16_t>(index);
  }
}

}  // namespace pimora::steps
