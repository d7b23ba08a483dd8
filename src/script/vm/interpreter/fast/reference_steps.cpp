// Instances made by `new`, and the steps that hand a value from one owner to another: a declared
// Reference that comes to own a new instance or what a temporary Reference owns, and `::=` from a
// temporary Reference. Each first makes sure that the hand-over ends no value, that no slot elides
// a Reference that the plain Interpreter would have had to tell or to ask, and that the heir is the
// one its search would find first; it binds by the same calls as the plain Interpreter and passes
// ownership to that heir directly, so that owners, heirs and the order of releases stay its own.
#include <array>
#include <span>

#include "script/object/types/class_info.h"
#include "script/vm/interpreter/fast/handlers.h"
#include "script/vm/interpreter/fast/operands.h"

namespace pimora::steps {
namespace {

// At most as many of the topmost values as the search for an heir looks at on the RTMStack, and of
// the References among them, the topmost few: a call mostly has one or two.
constexpr size_t kMostLookedAt = 16;
constexpr size_t kMostHeld = 4;

// The declared variable on top of the stack, still empty, where a declaration has just put it.
Slot* EmptyDeclaredReference(ShadowStack& stack) {
  Slot* variable = stack.HasValuesInFrame(1) ? &stack.Top() : nullptr;
  const bool is_empty = variable && variable->kind == Slot::Kind::kPlace && variable->is_variable &&
                        !variable->object;
  return is_empty ? variable : nullptr;
}

// The Reference that `::=` rebinds through a temporary that leads to it, as DesignatedReference()
// finds it, where no chain had to be skipped to bind the temporary to it. Null for anything else.
RTMReference* ReboundVariable(const Slot& temporary) {
  RTMObject* referent = nullptr;
  if (temporary.kind == Slot::Kind::kPlace) {
    referent = temporary.object;
  } else if (temporary.kind == Slot::Kind::kLink && temporary.link->kind == Slot::Kind::kObject) {
    referent = temporary.link->object;
  }
  auto* variable = As<RTMReference>(referent);
  if (!variable || (!variable->IsVariable() && As<RTMReference>(variable->Referent()))) {
    return nullptr;
  }
  return variable;
}

// Whether binding a Reference to the object would bind it to that object itself, collapsing no
// chain.
bool IsKeptByBinding(const RTMObject* object) {
  const auto* reference = As<RTMReference>(object);
  return !reference || reference->IsVariable() || !As<RTMReference>(reference->Referent());
}

// A temporary Reference that nothing refers to, and that leads straight to a value that is no
// Reference. Null for anything else.
RTMReference* PlainTemporaryReference(const Slot& temporary) {
  auto* reference =
      temporary.kind == Slot::Kind::kObject ? As<RTMReference>(temporary.object) : nullptr;
  if (!reference || reference->IsVariable() || reference->HasReferrers()) return nullptr;
  RTMObject* referent = reference->Referent();
  return referent && !As<RTMReference>(referent) ? reference : nullptr;
}

// The References that the stack holds lie in no value, which the search for an heir sees for those
// near the RTMStack's top; these slots may be above it. So the running call's variables and
// temporaries that are References are named to the climb as lying in no value while a step hands a
// value over, but for the source that the step releases, which releasing may end.
class CallReferences {
 public:
  CallReferences(ShadowStack& stack, const Slot& released) {
    const size_t height = stack.Height();
    const size_t first = std::max(stack.LocalsPosition(), height - std::min(height, kMostLookedAt));
    for (size_t position = height; position > first && count_ < kMostHeld; --position) {
      const Slot& slot = stack.At(position - 1);
      if (&slot == &released || slot.kind != Slot::Kind::kObject) continue;
      if (auto* reference = As<RTMReference>(slot.object)) held_[count_++] = reference;
    }
  }

  std::span<const RTMReference* const> All() const { return {held_.data(), count_}; }

 private:
  std::array<const RTMReference*, kMostHeld> held_{};
  size_t count_ = 0;
};

// The variable comes to designate what the temporary does, and then the temporary ends, handing
// what it owned to the variable. The variable owns nothing that rebinding would end, and is shown
// to lie outside the value; binding makes it the value's newest referrer, so it is the heir that
// the plain Interpreter would find first, and it takes the value over before the temporary ends
// without a search. False, having changed nothing, where that is not so.
bool Rebind(FastLoop& loop, RTMReference& variable, RTMReference& source) {
  ShadowStack& stack = loop.Stack();
  RTMObject& value = *source.Referent();
  RTMContext& context = loop.Context();
  const bool owns = source.OwnedValue() != nullptr;
  if (owns &&
      !IsShownOutside(value, variable, &context, CallReferences(stack, stack.Top()).All())) {
    return false;
  }

  ValuePtr released(stack.Take().object);
  variable.SetTarget(&value, &context, source.Window());
  if (owns) variable.InheritFrom(source);
  context.ReleaseValue(std::move(released));
  return true;
}

}  // namespace

Step* PushNewInstance(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  if (!stack.HasRoom()) return loop.Defer(step);
  ValuePtr instance = loop.Context().CreateClassObject(*step->class_info);
  if (!instance) return loop.Defer(step);
  stack.PushObject(std::move(instance));
  return loop.Proceed(step->Next());
}

// The variable is made as Materialize() would make it, and then comes to own the instance, as the
// store's move into the variable on the RTMStack would make it.
Step* BindNewInstance(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  Slot* const variable = EmptyDeclaredReference(stack);
  if (!variable) return loop.Defer(step);
  RTMContext& context = loop.Context();
  ValuePtr instance = context.CreateClassObject(*step->class_info);
  if (!instance) return loop.Defer(step);

  std::unique_ptr<RTMReference> reference = context.NewReference(nullptr, variable->window);
  reference->SetVariable(true);
  reference->AdoptNew(std::move(instance));
  stack.SetObject(*variable, std::move(reference));
  return loop.Proceed(step->Next());
}

namespace {

// The store's move binds the new variable to what the temporary designates, and ending the
// temporary hands what it owned on to the variable, its newest referrer, which the plain
// Interpreter finds at the top of the RTMStack and so outside every value. Under the lock, so that
// another thread sees the hand-over whole or not at all; nothing ends that is not quiet.
bool TryAdoptOwnedTemporary(FastLoop& loop, Slot& variable) {
  ShadowStack& stack = loop.Stack();
  RTMContext& context = loop.Context();
  const ReferenceLock lock;
  RTMReference* const source = PlainTemporaryReference(stack.Top());
  if (!source || !source->OwnedValue()) return false;

  std::unique_ptr<RTMReference> reference = context.NewReference(nullptr, variable.window);
  reference->SetVariable(true);
  reference->SetTarget(source->Referent(), &context, source->Window());
  reference->InheritFrom(*source);
  ValuePtr released(stack.Take().object);
  context.ReleaseValue(std::move(released));
  stack.SetObject(variable, std::move(reference));
  return true;
}

}  // namespace

// The variable is made as Materialize() would make it.
Step* AdoptOwnedTemporary(FastLoop& loop, Step* step, Slot& variable) {
  if (!loop.Stack().HasTemporaries(1) || !TryAdoptOwnedTemporary(loop, variable)) {
    return loop.Defer(step);
  }
  return loop.Proceed(step->Next());
}

namespace {

// What the plain Interpreter's `::=` reads through a source that is an elided Reference to a
// Reference object: an element, a member, or a local or parameter that is an object. The source's
// temporary would designate that Reference, and the variable comes to designate its referent, with
// both windows. Only where binding collapses no chain on the way, so that each Reference is the one
// that the plain Interpreter meets. Null for anything else.
const RTMReference* DesignatedThrough(const Slot& source) {
  RTMObject* designated = nullptr;
  if (source.kind == Slot::Kind::kPlace) {
    designated = source.object;
  } else if (source.kind == Slot::Kind::kLink && source.link->kind == Slot::Kind::kObject) {
    designated = source.link->object;
  }
  const auto* reference = As<RTMReference>(designated);
  return reference && IsKeptByBinding(reference) && IsKeptByBinding(reference->Referent())
             ? reference
             : nullptr;
}

// A local or parameter that is still a place is made an object first, as the plain Interpreter
// has it, so that it stays behind the variable in its referent's referrers. Returns the first slot
// that may still elide a Reference to that referent: none below the variable does any longer.
const Slot* MakeDeclaredSourceReal(ShadowStack& stack) {
  const Slot& source = stack.Top();
  if (source.kind != Slot::Kind::kLink) return nullptr;
  Slot& declared = *source.link;
  if (declared.kind != Slot::Kind::kPlace || !declared.is_variable) return nullptr;
  stack.MakeVariableReal(declared);
  return &declared + 1;
}

// The variable is rebound as the plain Interpreter's SetTargetThrough() rebinds it, and owns
// nothing, so nothing ends; the source's temporary was never made and leaves nothing to release.
// Where a slot elides a Reference to the new referent, the variable would come behind it once that
// is made, and the step is left to the plain Interpreter.
bool RebindThroughElided(FastLoop& loop, RTMReference& variable) {
  ShadowStack& stack = loop.Stack();
  const Slot* const first = MakeDeclaredSourceReal(stack);
  const RTMReference* const source = DesignatedThrough(stack.Top());
  if (!source) return false;
  RTMObject* const referent = source->Referent();
  if (referent && stack.ElidesReferenceTo(referent, &stack.Top(), first)) return false;
  variable.SetTarget(referent, &loop.Context(), stack.Top().window.Within(source->Window()));
  stack.Pop();
  return true;
}

// Under the reference lock from the first look at a link to the last change, so that another
// thread sees neither a Reference held apart nor a link that the checks read and the step then
// changed. Nothing ends here that is not quiet, so no script code runs under the lock.
bool TryBindReference(FastLoop& loop) {
  ShadowStack& stack = loop.Stack();
  const ReferenceLock lock;
  RTMReference* const variable = ReboundVariable(stack.Top(1));
  if (!variable || variable->OwnedValue()) return false;
  if (stack.Top().IsElidedReference()) return RebindThroughElided(loop, *variable);
  RTMReference* const source = PlainTemporaryReference(stack.Top());
  return source && variable != source && Rebind(loop, *variable, *source);
}

}  // namespace

Step* BindReference(FastLoop& loop, Step* step) {
  if (!loop.Stack().HasTemporaries(2) || !TryBindReference(loop)) return loop.Defer(step);
  return loop.Proceed(step->Next());
}

}  // namespace pimora::steps
