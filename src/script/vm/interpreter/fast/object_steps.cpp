// Strings, Arrays and Hashes, binding a new Reference variable, and methods that are queries.
#include <cassert>
#include <limits>
#include <optional>
#include <tuple>

#include "script/object/method_table.h"
#include "script/object/runtime/locks.h"
#include "script/object/values/hash.h"
#include "script/vm/interpreter/fast/elements.h"
#include "script/vm/interpreter/fast/handlers.h"

namespace pimora {

ElementPlace MakeElement(RTMArray& array, int32_t index) {
  if (IntegerCell* cell = array.TryMakePackedElement(static_cast<uint32_t>(index))) {
    return ElementPlace::Packed(array, *cell);
  }
  if (array.PackedElements() || !IsScalar(array.ElementPrototype())) return {};
  return {.object = array.GetElement(index)};
}

RTMObject* FindElementByTag(RTMObject* container, const RTMString& tag) {
  auto* hash = As<RTMHash>(container);
  return hash ? ValueUnderTag(*hash, tag) : nullptr;
}

ElementPlace FindByTagOrStored(FastLoop& loop, RTMObject* container, const Operand& operand) {
  // A String plus a constant is no tag, and only the general look-up knows what to do with it.
  if (operand.adds_to_key) return loop.FindStored(operand);
  const Slot* tag = loop.Stack().Local(static_cast<uint32_t>(operand.element));
  RTMObject* element =
      tag && tag->kind == Slot::Kind::kObject && As<RTMString>(tag->object)
          ? FindElementByTag(container, *static_cast<const RTMString*>(tag->object))
          : nullptr;
  return element ? ElementPlace{.object = element} : loop.FindStored(operand);
}

namespace steps {
namespace {

RTMString& StringOf(ValueView view) { return static_cast<RTMString&>(*view.object); }

// Pops temporaries that TopEndsQuietly() has found to end quietly, without asking them again.
void PopEnded(ShadowStack& stack, int count) {
  for (int depth = 0; depth < count; ++depth) stack.Pop();
}

// The right text counts only up to its first NUL.
uint8_t CompareTexts(std::u16string_view left, const RTMString& right) {
  const int order = left.compare(right.Text().c_str());
  if (order == 0) return kOutcomeEqual;
  return order < 0 ? kOutcomeLess : kOutcomeGreater;
}

// Null unless the value is a number or a String.
ValuePtr CopyScalar(RTMValueContext& context, ValueView value) {
  if (value.IsInteger()) return context.NewInteger(value.integer->value, value.integer->mask);
  if (value.IsReal()) return context.NewReal(*value.real);
  if (!value.IsString()) return nullptr;
  std::unique_ptr<RTMString> copy = context.NewString();
  copy->CopyFrom(StringOf(value));
  return copy;
}

// `ending` is the slot of a temporary that the step pops, or null.
bool StoreToString(const Step& step, RTMString& string, ValueView source, const Slot* ending) {
  if (Adds(step)) return source.IsString() && string.Text().Append(StringOf(source).View());
  if (step.operation != kPlainAssignment) return false;

  // A String that only that temporary holds gives up its text unseen, where no plug-in has a view
  // of either String's buffer, which a copy would mostly have kept in place.
  if (ending && ending->kind == Slot::Kind::kObject && ending->object == source.object &&
      source.object != &string && source.IsString() && !source.object->AttachedInterface() &&
      !string.AttachedInterface()) {
    string.TakeFrom(StringOf(source));
    return true;
  }
  if (source.IsString()) string.CopyFrom(StringOf(source));
  if (source.IsInteger()) string.Text().FormatInteger(source.integer->value);
  return source.IsString() || source.IsInteger();
}

bool IsOwnedString(const Slot& slot) {
  return slot.kind == Slot::Kind::kObject && As<RTMString>(slot.object) && slot.EndsQuietly();
}

// A store that keeps a String temporary, as `String(n)` does, mostly comes just before the sum of
// that temporary and the one below it, as in `stem + String(n)`. Where both are Strings that only
// their temporaries hold, this does that sum too, appending in place as OperateOnObjects() would,
// and gives the step after it: null where it has done nothing.
Step* AddKeptString(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  if (!step->keeps_result || !IsGeneralSumOfTemporaries(*step->Next()) ||
      !stack.HasTemporaries(2)) {
    return nullptr;
  }
  const Slot& text = stack.Top();
  const Slot& sum = stack.Top(1);
  if (!IsOwnedString(text) || !IsOwnedString(sum) ||
      !static_cast<RTMString*>(sum.object)->Text().Append(StringOf(ViewOf(text.object)).View())) {
    return nullptr;
  }
  stack.Pop();
  return step->Next()->Next();
}

// The same where the store would give that String temporary an Integer's text: the text is
// appended to the sum at once, and the temporary, which the store and the sum would have left
// ending with the text, ends as it is. `count` is the number of temporaries that the store pops.
// The caller holds a QuietEndLock over them, which end quietly.
Step* AppendKeptInteger(FastLoop& loop, Step* step, ValueView source, int count) {
  ShadowStack& stack = loop.Stack();
  if (!source.IsInteger() || !step->keeps_result || step->operation != kPlainAssignment ||
      !IsGeneralSumOfTemporaries(*step->Next()) || !stack.HasTemporaries(count + 2)) {
    return nullptr;
  }
  const Slot& text = stack.Top(count);
  const Slot& sum = stack.Top(count + 1);
  if (!IsOwnedString(text) || !IsOwnedString(sum) || sum.object == text.object ||
      !static_cast<RTMString*>(sum.object)->Text().AppendInteger(source.integer->value)) {
    return nullptr;
  }
  PopEnded(stack, count + 1);
  return step->Next()->Next();
}

// A packed Array takes only Integers here.
bool AppendToArray(RTMValueContext& context, RTMArray& array, ValueView source) {
  if (static_cast<uint32_t>(array.GetLength()) >= RTMArray::kMaxElements) return false;
  if (source.IsInteger() && array.TryAppendPacked(*source.integer)) return true;
  if (array.PackedElements()) return false;
  ValuePtr element = CopyScalar(context, source);
  if (!element) return false;
  array.Elements().Push(std::move(element));
  return true;
}

// `Type& name := source`, where the variable has just been declared.
Step* BindDeclaredReference(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  const int count = TemporariesOf(step->right.source);
  Slot& variable = stack.Top(count);
  if (variable.kind != Slot::Kind::kPlace || !variable.is_variable || variable.object) {
    return loop.Defer(step);
  }

  Slot loaded{};
  if (step->right.source == OperandSource::kStored) {
    loaded.SetPlace(FindStored(loop, step->right));
  } else if (step->right.source == OperandSource::kLocal && stack.Local(step->right.index)) {
    loaded.SetLink(*stack.Local(step->right.index));
  }
  Slot& source = count > 0 ? stack.Top() : loaded;
  bool adopts = false;
  {
    // As in BindElement(): a variable that must be a real Reference is made under the same hold
    // of the lock as the look at where the source leads.
    const ReferenceLock lock;
    const Target target = source.IsReference() ? TargetOf<false>(source) : Target();
    const bool needs_object = NeedsRealReference(source);
    if (!target.number && !target.object) return loop.Defer(step);
    if (stack.TryPop(count)) {
      Designate(variable, target);
      variable.is_variable = true;
      if (needs_object) stack.Materialize();
    } else if (count > 0 && source.kind == Slot::Kind::kObject) {
      adopts = true;  // Which looks at the temporary again under a hold of its own.
    } else {
      return loop.Defer(step);
    }
  }
  if (adopts) return AdoptOwnedTemporary(loop, step, variable);
  return loop.Proceed(step->Next());
}

const MethodTable* BuiltinMethods(ValueView receiver) {
  switch (receiver.type) {
    case TypeCode::kInteger:
      return &RTMInteger::Methods();
    case TypeCode::kReal:
      return &RTMReal::Methods();
    case TypeCode::kString:
      return &RTMString::Methods();
    case TypeCode::kHash:
      return &RTMHash::Methods();
    case TypeCode::kArray:
      return &RTMArray::Methods();
    default:
      return nullptr;
  }
}

const MethodEntry* FindQuery(Step& step, ValueView receiver) {
  if (receiver.type == TypeCode::kArray && !IsExactly<RTMArray>(*receiver.object)) return nullptr;
  CallCache& cache = *step.cache;
  if (cache.query_receiver == receiver.type) return cache.query;

  int32_t index = 0;
  const MethodTable* methods = BuiltinMethods(receiver);
  const bool found = methods && methods->Find(index, step.variable.name.View()).Succeeded();
  cache.query_receiver = receiver.type;
  cache.query = found && methods->At(index)->is_query ? methods->At(index) : nullptr;
  return cache.query;
}

// An argument that a query may read without a copy: a String as it is, or an Integer in one of
// the loop's kept objects. A query binds its arguments' values, and so keeps none of them.
RTMObject* LendQueryArgument(FastLoop& loop, ValueView value, size_t position) {
  if (value.IsString()) return value.object;
  if (value.IsInteger()) return loop.QueryIntegerArgument(position, *value.integer);
  return nullptr;
}

// Gives null if the query fails, or an argument is no number and no String.
ValuePtr AskQuery(FastLoop& loop, const MethodEntry& query, ValueView receiver, int count) {
  RTMContext& context = loop.Context();
  ValueList& arguments = context.PendingArguments();
  uint32_t lent_positions = 0;  // A bit for each argument that is lent.
  bool answered = count <= std::numeric_limits<uint32_t>::digits;
  arguments.Push(nullptr);
  for (int depth = count - 2; depth >= 0 && answered; --depth) {
    const ValueView value = ViewOf(loop.Stack().Top(depth));
    const size_t position = arguments.size();
    RTMObject* const lent = LendQueryArgument(loop, value, position - 1);
    if (lent) lent_positions |= uint32_t{1} << position;
    arguments.Push(lent ? ValuePtr(lent) : CopyScalar(context, value));
    answered = arguments.back() != nullptr;
  }

  RTMObject& self = receiver.IsInteger() ? loop.QueryInteger(*receiver.integer)
                    : receiver.IsReal()  ? loop.QueryReal(*receiver.real)
                                         : *receiver.object;
  answered = answered && query.Call(self, context, arguments).Succeeded();
  while (!arguments.empty()) {
    ValuePtr argument = arguments.Pop();
    if (((lent_positions >> arguments.size()) & 1) != 0) {
      assert(argument && "a query takes none of its arguments, which may be lent");
      std::ignore = argument.release();  // Still the slot's, or the loop's.
    } else {
      context.ReleaseValue(std::move(argument));
    }
  }
  return answered ? context.GetStack().Elements().Pop() : nullptr;
}

// Whether the table lets the query take `count` values, its receiver included.
bool AcceptsCount(const MethodEntry& query, int count) {
  const auto taken = static_cast<size_t>(count);
  return taken == query.minimum_count ||
         (taken > query.minimum_count && taken <= query.maximum_count);
}

// The arguments of a query as the table's functions of a text take them, read from its `count`
// temporaries as the binding reads them where each is of the kind asked for or absent. A reader
// that meets another kind answers false, and the query goes by its general entry.
class TextArguments {
 public:
  TextArguments(const ShadowStack& stack, int count) : stack_(stack), count_(count) {}

  // `position` 1 is the first argument after the receiver. An absent one leaves `value`.
  bool ReadInteger(int position, int32_t& value) const {
    if (position >= count_) return true;
    const ValueView argument = View(position);
    if (argument.IsInteger()) value = static_cast<int32_t>(argument.integer->value);
    return argument.IsInteger();
  }
  bool ReadInteger(int position, std::optional<int32_t>& value) const {
    if (position >= count_) return true;
    return ReadInteger(position, value.emplace());
  }
  // The view lasts as long as the temporaries.
  bool ReadText(int position, std::u16string_view& text) const {
    const ValueView argument = position < count_ ? View(position) : ValueView();
    if (argument.IsString()) text = StringOf(argument).View();
    return argument.IsString();
  }

 private:
  ValueView View(int position) const { return ViewOf(stack_.Top(count_ - 1 - position)); }

  const ShadowStack& stack_;
  int count_;
};

// The part of the text that a query gives, where it is one that the table answers from the text
// and Integers, and its arguments are of those kinds: false where it is not.
[[gnu::always_inline]] inline bool FindPartOfText(const ShadowStack& stack,
                                                  const MethodEntry& query,
                                                  std::u16string_view text, int count,
                                                  std::u16string_view& part) {
  const TextArguments arguments(stack, count);
  int32_t first = 0;
  if (query.text_part && count == 2 && arguments.ReadInteger(1, first)) {
    part = query.text_part(text, first);
    return true;
  }
  std::optional<int32_t> second;
  if (query.text_range && AcceptsCount(query, count) && arguments.ReadInteger(1, first) &&
      arguments.ReadInteger(2, second)) {
    part = query.text_range(text, first, second);
    return true;
  }
  return false;
}

// The same for a query that gives a number.
[[gnu::always_inline]] inline bool FindMeasureOfText(const ShadowStack& stack,
                                                     const MethodEntry& query,
                                                     std::u16string_view text, int count,
                                                     int64_t& measure) {
  if (query.text_measure && count == 1) {
    measure = query.text_measure(text);
    return true;
  }
  const TextArguments arguments(stack, count);
  std::u16string_view pattern;
  int32_t start = 0;
  if (query.text_search && AcceptsCount(query, count) && arguments.ReadText(1, pattern) &&
      arguments.ReadInteger(2, start)) {
    measure = query.text_search(text, pattern, start);
    return true;
  }
  return false;
}

// The text that an Integer's query gives, where the table answers it from the value and Integers
// and the arguments are of that kind, in place of the query's temporaries: the step after it, or
// null where the query is no such one.
[[gnu::noinline]] Step* AnswerTextOfInteger(FastLoop& loop, Step* step, const MethodEntry& query,
                                            int64_t value, int count) {
  ShadowStack& stack = loop.Stack();
  const TextArguments arguments(stack, count);
  int32_t first = 0;
  int32_t second = 0;
  if (!AcceptsCount(query, count) || !arguments.ReadInteger(1, first) ||
      !arguments.ReadInteger(2, second)) {
    return nullptr;
  }
  NumberTextRoom room;
  ValuePtr made = loop.Context().NewString(query.integer_text(value, first, second, room));
  PopEnded(stack, count);
  stack.PushObject(std::move(made));
  return step->Next();
}

// A query answered from the text and its arguments, without objects but the one that it gives.
// Null where the query or its arguments are not of the kinds that the table answers so.
Step* AnswerFromText(FastLoop& loop, Step* step, const MethodEntry& query, const RTMString& text,
                     int count) {
  ShadowStack& stack = loop.Stack();
  if (int64_t measure = 0; FindMeasureOfText(stack, query, text.View(), count, measure)) {
    PopEnded(stack, count);
    stack.Push().SetInteger(measure);
    return step->Next();
  }
  std::u16string_view part;
  if (!FindPartOfText(stack, query, text.View(), count, part)) return nullptr;
  // The part may lie in one of the temporaries, and so is copied before they end.
  ValuePtr made = loop.Context().NewString(part);
  PopEnded(stack, count);
  stack.PushObject(std::move(made));
  return step->Next();
}

// A part of the text that the next step only compares with a constant, as
// `word.Left(3) == "key"` does, is compared here instead of made: this gives the outcome, with the
// query's temporaries popped, or 0 where the query and the step after it are no such pair.
uint8_t ComparePartOfText(FastLoop& loop, Step* step, const MethodEntry& query,
                          const RTMString& text, int count) {
  if (!query.text_part && !query.text_range) return 0;
  const RTMString* compared = ComparedText(loop, *step->Next());
  if (!compared) return 0;
  ShadowStack& stack = loop.Stack();
  std::u16string_view part;
  if (!FindPartOfText(stack, query, text.View(), count, part)) return 0;
  // The part lies in the receiver, which may be one of the temporaries.
  const uint8_t outcome = CompareTexts(part, *compared);
  PopEnded(stack, count);
  return outcome;
}

using enum OperandSource;

// `text += more`, where a step before has pushed the String variable `text` and `more` is a String:
// StoreToObject() for that case, once it has found it, which appends in place as it does. The
// variable holds the String itself or refers to it by an elided Reference. Anything else goes back
// to the step's general handler, kept as its fallback.
[[gnu::always_inline]] inline RTMString* StringPushedBy(const Slot& pushed) {
  if (pushed.kind != Slot::Kind::kLink) return nullptr;
  const Slot& variable = *pushed.link;
  if (variable.kind != Slot::Kind::kObject && variable.kind != Slot::Kind::kPlace) return nullptr;
  return variable.object && variable.object->Type() == TypeCode::kString
             ? static_cast<RTMString*>(variable.object)
             : nullptr;
}

[[gnu::noinline]] Step* UnquickenAppend(FastLoop& loop, Step* step) {
  step->handler = step->fallback;
  return step->fallback(loop, step);
}

template <OperandSource kRight>
[[gnu::flatten]] Step* QuickAppendText(FastLoop& loop, Step* step) {
  constexpr int kCount = 1 + TemporariesOf(kRight);
  ShadowStack& stack = loop.Stack();
  if (!stack.HasTemporaries(kCount)) [[unlikely]]
    return UnquickenAppend(loop, step);
  RTMString* text = StringPushedBy(stack.Top(kCount - 1));
  const ValueView more = ViewOperand<kRight>(loop, *step, step->right);
  if (!text || !more.IsString()) [[unlikely]]
    return UnquickenAppend(loop, step);
  const bool ends_object = kRight == kTemporary && stack.Top().kind == Slot::Kind::kObject;
  bool appended = false;
  {
    const QuietEndLock lock(stack, stack.Height() - kCount);
    appended =
        (!ends_object || stack.Top().EndsQuietly()) && text->Text().Append(StringOf(more).View());
    if (appended && ends_object) {
      PopEnded(stack, kCount);
    } else if (appended) {
      stack.Drop(kCount);
    }
  }
  if (!appended) [[unlikely]]
    return step->fallback(loop, step);  // Which gives the step up as it is.
  return loop.Proceed(step->Next());
}

// For a step that has added to a String without keeping it, before it pops: where it is
// `variable += text` as QuickAppendText() takes it, with a right operand that it is compiled for.
[[gnu::noinline]] void QuickenTextAppend(Step& step, const ShadowStack& stack,
                                         ValueView destination, ValueView source) {
  const int count = 1 + TemporariesOf(step.right.source);
  if ((step.fallback && step.fallback != step.handler) || step.left.source != kTemporary ||
      step.right.source == kStored || !source.IsString() || !stack.HasTemporaries(count) ||
      StringPushedBy(stack.Top(count - 1)) != destination.object) {
    return;
  }
  step.fallback = step.handler;
  switch (step.right.source) {
    case kTemporary:
      return Quicken(step, &QuickAppendText<kTemporary>);
    case kLocal:
      return Quicken(step, &QuickAppendText<kLocal>);
    default:
      return Quicken(step, &QuickAppendText<kConstant>);
  }
}

}  // namespace

namespace {

// The sum of two Strings, which takes the place of the operands where they end quietly. False,
// having changed nothing, where it does not. The caller holds a QuietEndLock.
bool AddStrings(FastLoop& loop, const Step& step, ValueView left, ValueView right) {
  ShadowStack& stack = loop.Stack();
  const int right_count = TemporariesOf(step.right.source);
  const int count = TemporariesOf(step.left.source) + right_count;
  if (!left.IsString() || !right.IsString() || !Adds(step) || !stack.TopEndsQuietly(count)) {
    return false;
  }

  if (count > right_count && !stack.Top(right_count).IsReference()) {
    if (!StringOf(left).Text().Append(StringOf(right).View())) return false;
    PopEnded(stack, right_count);
    return true;
  }
  std::unique_ptr<RTMString> sum = loop.Context().NewString(StringOf(left).View());
  if (!sum->Text().Append(StringOf(right).View())) return false;
  PopEnded(stack, count);
  stack.PushObject(std::move(sum));
  return true;
}

}  // namespace

Step* OperateOnObjects(FastLoop& loop, Step* step, ValueView left, ValueView right) {
  ShadowStack& stack = loop.Stack();
  const int count = TemporariesOf(step->left.source) + TemporariesOf(step->right.source);
  bool added = false;
  {
    const QuietEndLock lock(stack, stack.Height() - count);
    added = AddStrings(loop, *step, left, right);
  }
  return added ? loop.Proceed(step->Next()) : loop.Defer(step);
}

namespace {

// A String assigned to a number is read as one, as `Integer(text)` and `Real(text)` convert it:
// from the String's cursor on, as the number's own Move() reads it.
[[gnu::noinline]] Step* StoreTextAsNumber(FastLoop& loop, Step* step, ValueView destination,
                                          const RTMString& text, int count) {
  ShadowStack& stack = loop.Stack();
  // Popping comes before the write, and so must not end the destination itself.
  const bool can_write = step->keeps_result || step->left.source != OperandSource::kTemporary ||
                         stack.Top(count - 1).IsReference();
  {
    const QuietEndLock lock(stack, stack.Height() - count);
    if (!can_write || !stack.TopEndsQuietly(count)) return loop.Defer(step);
    if (destination.IsInteger()) {
      const int64_t number = text.ToInteger();
      PopEnded(stack, count);
      destination.integer->Store(number);
    } else {
      const double number = text.ToReal();
      PopEnded(stack, count);
      *destination.real = number;
    }
  }
  return loop.Proceed(step->Next());
}

}  // namespace

[[gnu::flatten]] Step* StoreToObject(FastLoop& loop, Step* step, ValueView destination,
                                     ValueView source) {
  if (destination.type == ValueView::kNothing) {
    const bool binds = step->keeps_result && step->operation == kPlainAssignment;
    return binds ? BindDeclaredReference(loop, step) : loop.Defer(step);
  }

  ShadowStack& stack = loop.Stack();
  const int count = TemporariesOf(step->right.source) +
                    (step->keeps_result ? 0 : TemporariesOf(step->left.source));
  if (destination.IsNumber()) {
    const bool converts = source.IsString() && step->operation == kPlainAssignment;
    return converts ? StoreTextAsNumber(loop, step, destination, StringOf(source), count)
                    : loop.Defer(step);
  }
  Step* next = step->Next();
  {
    const QuietEndLock lock(stack, stack.Height() - count);
    if (!stack.TopEndsQuietly(count)) return loop.Defer(step);

    Step* appended = nullptr;
    bool stored = false;
    if (destination.IsString()) {
      appended = AppendKeptInteger(loop, step, source, count);
      const Slot* ending = step->right.source == OperandSource::kTemporary ? &stack.Top() : nullptr;
      stored = appended || StoreToString(*step, StringOf(destination), source, ending);
    } else if (destination.object && IsExactly<RTMArray>(*destination.object) && Adds(*step)) {
      stored = AppendToArray(loop.Context(), static_cast<RTMArray&>(*destination.object), source);
    }
    if (!stored) return loop.Defer(step);
    if (appended) {
      next = appended;
    } else {
      if (!step->keeps_result && step->quickenings < kMaxQuickenings && Adds(*step)) [[unlikely]]
        QuickenTextAppend(*step, stack, destination, source);
      PopEnded(stack, count);
      if (destination.IsString()) {
        if (Step* kept = AddKeptString(loop, step)) next = kept;
      }
    }
  }
  return loop.Proceed(next);
}

uint8_t CompareStrings(ValueView left, ValueView right) {
  if (!left.IsString() || !right.IsString()) return 0;
  return CompareTexts(StringOf(left).View(), StringOf(right));
}

namespace {

// CallQuery() of a function of a Real alone, `length.Sqrt()`, once it has met one: its only
// operand, the receiver, is a Real that the temporary is or leads to at once, which needs no look
// to end, and whose slot takes the answer. Anything else goes back to CallQuery(), which alone
// changes the query that the step's cache keeps.
[[gnu::flatten]] Step* QuickRealFunction(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  const double* value =
      stack.HasTemporaries(1) ? NumberAt<NumberKind::kReal, Role::kValue>(stack.Top()) : nullptr;
  if (!value) [[unlikely]]
    return Unquicken<&CallQuery>(loop, step);
  assert(step->cache->query_receiver == TypeCode::kReal && step->cache->query->real_function &&
         "a step quickens to a function of a Real only once it has found one for a Real");
  loop.ClearPendingArguments();
  stack.Top().SetReal(step->cache->query->real_function(*value));
  return loop.Proceed(step->Next());
}

// What a query answers, in place of its receiver and arguments, which end quietly: the step to go
// on at, or null to give the query up. A comparison of part of a String gives its `outcome`
// instead. The caller holds a QuietEndLock.
Step* AnswerQuery(FastLoop& loop, Step* step, const MethodEntry& query, ValueView receiver,
                  int count, uint8_t& outcome) {
  ShadowStack& stack = loop.Stack();
  if (query.real_function && receiver.IsReal() && count == 1) {
    if (NumberAt<NumberKind::kReal, Role::kValue>(stack.Top())) Quicken(*step, &QuickRealFunction);
    const double answer = query.real_function(*receiver.real);
    PopEnded(stack, count);
    stack.Push().SetReal(answer);
    return step->Next();
  }
  if (receiver.IsInteger() && query.integer_text) {
    if (Step* next = AnswerTextOfInteger(loop, step, query, receiver.integer->value, count)) {
      return next;
    }
  }
  if (receiver.IsString()) {
    outcome = ComparePartOfText(loop, step, query, StringOf(receiver), count);
    if (outcome) return step->Next();
    if (Step* next = AnswerFromText(loop, step, query, StringOf(receiver), count)) return next;
  }
  ValuePtr result = AskQuery(loop, query, receiver, count);
  if (!result) return nullptr;

  stack.TryPop(count);
  if (const auto* integer = As<RTMInteger>(result.get())) {
    stack.Push().SetInteger(integer->Value(), integer->Mask());
  } else if (const auto* real = As<RTMReal>(result.get())) {
    stack.Push().SetReal(real->Value());
  } else {
    stack.PushObject(std::exchange(result, nullptr));
  }
  loop.Context().ReleaseValue(std::move(result));
  return step->Next();
}

}  // namespace

// The answer is found under the lock, and the steps after it run once it is let go.
Step* CallQuery(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  const auto count = static_cast<int>(step->argument_count);
  if (!stack.HasTemporaries(count)) return loop.Defer(step);
  loop.ClearPendingArguments();

  const ValueView receiver = ViewOf(stack.Top(count - 1));
  const MethodEntry* query = FindQuery(*step, receiver);
  uint8_t outcome = 0;
  Step* next = nullptr;
  {
    const QuietEndLock lock(stack, stack.Height() - count);
    if (!query || !stack.TopEndsQuietly(count)) return loop.Defer(step);
    next = AnswerQuery(loop, step, *query, receiver, count, outcome);
  }
  if (outcome) return EndComparison(loop, next, outcome);
  return next ? loop.Proceed(next) : loop.Defer(step);
}

}  // namespace steps
}  // namespace pimora
