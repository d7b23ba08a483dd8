// Binding, assignment, and the operations that are forwarded to the referent. Chains can be of any
// length, so everything follows them with a loop.

#include "script/object/values/reference.h"

#include <algorithm>
#include <cassert>

#include "script/object/method_table.h"
#include "script/object/runtime/nesting.h"
#include "script/object/value_context.h"
#include "script/object/values/array.h"
#include "script/object/values/hash.h"
#include "script/object/values/stack.h"

namespace pimora {
namespace {

constexpr ZAMError kEmptyUnaryOperand =
    u"参照先のないオブジェクトに対して単項演算子を実行しようとしています。";
constexpr ZAMError kEmptyBinaryOperand =
    u"参照先のないオブジェクトに対して二項演算子を実行しようとしています。";
constexpr ZAMError kEmptyComparand =
    u"参照先のないオブジェクトに対して比較演算子を実行しようとしています。";
constexpr ZAMError kEmptyContainer =
    u"参照先のないオブジェクトに対してメンバ変数を参照しようとしています。";
constexpr ZAMError kEmptyReceiver =
    u"参照先のないオブジェクトに対してメンバ関数を呼び出そうとしています。";

// Offsets come from byte code and saves, so a sum may be anything.
int32_t WrappingAdd(int32_t left, int32_t right) {
  return static_cast<int32_t>(static_cast<uint32_t>(left) + static_cast<uint32_t>(right));
}

// Follows a chain to its final value, adding one field of each window on the way to `index`.
RTMObject* FollowWindows(RTMObject* value, int32_t ObjectWindow::*offset, int32_t& index) {
  while (const auto* reference = As<RTMReference>(value)) {
    index = WrappingAdd(index, reference->Window().*offset);
    value = reference->Referent();
  }
  return value;
}

// Whether `inner` lies inside `value`. Most values hold nothing, and are told apart at once.
bool Holds(const RTMObject& value, const RTMObject& inner) {
  return CanHoldValues(value) && Contains(value, inner);
}

// How far ShownOutside climbs, and how many referrers of an instance it reads to find the owner.
constexpr int kMaxClimb = 64;
constexpr int kMaxReferrersRead = 8;
// How many values at the top of the stack it compares with a variable.
constexpr size_t kStackTopRead = 16;

// The Reference that owns `value`, where one of its first referrers does.
const RTMReference* FindOwner(const RTMObject& value) {
  int read = 0;
  for (const RTMReference* referrer = value.FirstReferrer(); referrer && read < kMaxReferrersRead;
       referrer = referrer->NextReferrer(), ++read) {
    if (referrer->OwnedValue() == &value) return referrer;
  }
  return nullptr;
}

// Whether the stack holds the Reference among its topmost values. The stack lies in no value.
bool NearStackTop(RTMValueContext& context, const RTMReference& reference) {
  const ValueList& values = context.GetStack().Elements();
  const size_t first = values.size() > kStackTopRead ? values.size() - kStackTopRead : 0;
  for (size_t index = values.size(); index > first; --index) {
    if (values[index - 1] == &reference) return true;
  }
  return false;
}

}  // namespace

bool IsShownOutside(const RTMObject& value, const RTMReference& reference, RTMValueContext* context,
                    std::span<const RTMReference* const> held_apart) {
  const RTMReference* climbing = &reference;
  for (int step = 0; step < kMaxClimb && climbing != &value; ++step) {
    if (climbing->IsHeldApart() || std::ranges::find(held_apart, climbing) != held_apart.end()) {
      return true;
    }
    // A value lies in one list only, so a member of an instance is not one of the stack's.
    const RTMArray* instance = climbing->Holder();
    if (!instance) return context && NearStackTop(*context, *climbing);
    if (instance == &value) return false;
    climbing = FindOwner(*instance);
    if (!climbing) return false;
  }
  return false;
}

namespace {

// The Reference that takes a value over from its owner: the newest other referrer, unless it lies
// inside the value itself. The two would then own each other, and nothing would ever end them.
RTMReference* FindHeir(const RTMObject& value, RTMValueContext* context) {
  for (RTMReference* referrer = value.FirstReferrer(); referrer;
       referrer = referrer->NextReferrer()) {
    if (IsShownOutside(value, *referrer, context) || !Holds(value, *referrer)) return referrer;
  }
  return nullptr;
}

bool ChainReaches(const RTMObject* start, const RTMReference& wanted) {
  for (auto* link = As<RTMReference>(start); link; link = As<RTMReference>(link->Referent())) {
    if (link == &wanted) return true;
  }
  return false;
}

// ---- Script methods.

ZAMError ScriptGetType(RTMReference& self, MethodCall& call) {
  const RTMObject* value = FinalValue(&self);
  return call.Return(value ? value->GetTypeName() : u"");
}

ZAMError ScriptSetReference(RTMReference& self, MethodCall& call) {
  self.ActingReference().SetTarget(call.Arguments().At(1), &call.Context());
  return call.Return();
}

ZAMError ScriptDetachReference(RTMReference& self, MethodCall& call) {
  return call.Return(self.ActingReference().Unbind());
}

ZAMError ScriptIsIdentity(RTMReference& self, MethodCall& call) {
  return call.Return(FinalValue(&self) == call.Value(1));
}

ZAMError ScriptDuplicate(RTMReference& self, MethodCall& call) {
  RTMObject* value = FinalValue(&self);
  return call.Return(value ? value->Duplicate() : nullptr);
}

}  // namespace

RTMReference::~RTMReference() {
  if (referrers_) ForwardReferrers();
  // Not link_, which a neighbour in the list may be changing on another thread.
  if (referent_ || pending_container_) SetTarget(nullptr);
}

std::unique_ptr<RTMReference> RTMReference::Owning(ValuePtr value) {
  auto reference = std::make_unique<RTMReference>();
  reference->AdoptNew(std::move(value));
  return reference;
}

// Nothing designates either, and the value cannot hold a Reference that lies in no value, so none
// of SetOwnedTarget's checks can fail.
void RTMReference::AdoptNew(ValuePtr value) {
  const ReferenceLock lock;
  saved_path_.reset();
  if (!value) return;
  Link(*value.release());
  owns_referent_ = true;
}

// Checked, since a list of members may have changed since the instance was made.
const RTMArray* RTMReference::Holder() const {
  const RTMArray* const holder = holder_.load(std::memory_order_relaxed);
  if (!holder) return nullptr;
  return holder->Elements().At(holder_index_) == this ? holder : nullptr;
}

int32_t RTMReference::PendingIndex() const {
  if (!PendingEntry()) return pending_index_;
  return static_cast<const RTMHash*>(pending_container_)->OrderIndex(pending_entry_->Tag());
}

ObjectWindow RTMReference::ChainWindow() const {
  ObjectWindow window = window_;
  for (auto* link = As<RTMReference>(referent_); link; link = As<RTMReference>(link->referent_)) {
    window = window.Within(link->window_);
  }
  return window;
}

// ---- Binding.

void RTMReference::LinkToReferent(RTMObject* referent) {
  if (referent && !ChainReaches(referent, *this)) Link(*Collapse(referent));
}

// The saved chain was collapsed as far as it should be, and variable flags are not saved.
void RTMReference::LinkAsSaved(RTMObject& referent) {
  const ReferenceLock lock;
  if (!ChainReaches(&referent, *this)) Link(referent);
}

void RTMReference::LinkPending(RTMObject& container, int32_t index, RTMStrTagEntry* entry) {
  pending_container_ = &container;
  pending_index_ = index;
  pending_entry_ = entry;
  InsertAtHead(container.GetExtras().pending_referrers);
}

void RTMReference::ForwardReferrers() {
  // Most References that end have none. With one thread, nobody can add one meanwhile.
  if (!referrers_ && !IsThreadSafeMode()) return;
  const ReferenceLock lock;
  ForwardReferrersHeld();
}

void RTMReference::ForwardReferrersHeld() {
  for (RTMReference* referrer = referrers_; referrer;) {
    RTMReference* next = referrer->next_;
    if (!referrer->owns_referent_) {
      referrer->Unlink();
      referrer->window_ = referrer->window_.Within(window_);
      if (referent_) referrer->Link(*referent_);
    }
    referrer = next;
  }
}

template <typename LinkStep, typename ReadStep>
void RTMReference::Rebind(RTMValueContext* context, ObjectWindow window, LinkStep link,
                          ReadStep read) {
  ValuePtr orphan;
  {
    const ReferenceLock lock;
    read();
    RTMObject* owned = OwnedValue();
    owns_referent_ = false;
    Unlink();
    window_ = window;
    saved_path_.reset();
    link();

    if (RTMReference* heir = owned ? FindHeir(*owned, context) : nullptr) {
      heir->owns_referent_ = true;
    } else {
      orphan.reset(owned);
      if (orphan && IsThreadSafeMode()) [[unlikely]]
        orphan = ReadingHold::Defer(std::move(orphan));
    }
  }
  // Last, and outside the lock: this may run destructors, and may end this very Reference.
  DisposeValue(std::move(orphan), context);
}

void RTMReference::SetTarget(RTMObject* referent, RTMValueContext* context, ObjectWindow window) {
  Rebind(context, window, [&] { LinkToReferent(referent); });
}

void RTMReference::SetTargetThrough(const RTMReference& source, RTMValueContext* context) {
  RTMObject* referent = nullptr;
  ObjectWindow window;
  const auto read = [&] {
    const auto* inner = As<RTMReference>(source.Referent());
    referent = inner ? inner->Referent() : source.Referent();
    window = inner ? source.Window().Within(inner->Window()) : source.Window();
  };
  Rebind(
      context, {},
      [&] {
        window_ = window;
        LinkToReferent(referent);
      },
      read);
}

void RTMReference::SetOwnedTarget(ValuePtr value, RTMValueContext* context, ObjectWindow window) {
  Rebind(context, window, [&] {
    if (!value || ChainReaches(value.get(), *this) || Holds(*value, *this)) return;
    Link(*value.release());
    owns_referent_ = true;
  });
  // A value refused here ends as a temporary would, and may take this Reference with it.
  DisposeValue(std::move(value), context);
}

void RTMReference::SetPendingTarget(RTMObject& container, int32_t index, RTMValueContext* context) {
  const auto* hash = As<RTMHash>(&container);
  RTMStrTagEntry* entry = hash ? hash->EntryAt(index) : nullptr;
  Rebind(context, {}, [&] { LinkPending(container, index, entry); });
}

void RTMReference::SetPendingTarget(RTMHash& hash, RTMStrTagEntry& entry,
                                    RTMValueContext* context) {
  Rebind(context, {}, [&] { LinkPending(hash, 0, &entry); });
}

ValuePtr RTMReference::Unbind() {
  const ReferenceLock lock;
  ValuePtr owned(OwnedValue());
  owns_referent_ = false;
  Unlink();
  return owned;
}

// Last among the referrers, so that it becomes the heir of an owner that lets go only where no
// other Reference would: where the value would end.
bool RTMReference::BindToFinalValue() {
  RTMObject* value = FinalValue(referent_);
  if (!value || owns_referent_ || referrers_) return false;
  if (value == referent_ && !next_) return true;
  const ObjectWindow window = referent_ == value ? window_ : ChainWindow();
  Unlink();
  window_ = window;
  referent_ = value;
  RTMReference** last = &value->referrers_;
  while (*last) last = &(*last)->next_;
  link_ = last;
  *last = this;
  return true;
}

void RTMReference::PassTo(RTMReference& heir) {
  assert(owns_referent_ && !referrers_ && !heir.referent_ && !heir.link_);
  RTMObject& value = *referent_;
  heir.window_ = heir.window_.Within(window_);
  owns_referent_ = false;
  Unlink();
  heir.Link(value);
  heir.owns_referent_ = true;
}

void RTMReference::ReleaseContents(RTMValueContext& context) {
  is_variable_ = false;
  DetachReferrers(context);
}

// Forwarding comes first, so that those References can inherit an owned value; under the same
// hold of the lock as the search for an heir.
void RTMReference::DetachReferrers(RTMValueContext& context) {
  Rebind(
      &context, {}, [] {}, [this] { ForwardReferrersHeld(); });
}

RTMReference& RTMReference::LastInChain() {
  RTMReference* last = this;
  while (auto* next = As<RTMReference>(last->referent_)) last = next;
  return *last;
}

// ---- Copying and assignment.

ValuePtr RTMReference::Duplicate() {
  RTMReference& acting = ActingReference();
  if (acting.referent_) {
    return acting.is_variable_ ? std::make_unique<RTMReference>(acting.referent_)
                               : acting.referent_->Duplicate();
  }
  auto copy = std::make_unique<RTMReference>();
  const ReferenceLock lock;
  if (acting.pending_container_) {
    copy->LinkPending(*acting.pending_container_, acting.pending_index_, acting.pending_entry_);
  }
  return copy;
}

ZAMError RTMReference::Move(RTMValueContext& context, ValuePtr& source) {
  RTMReference& last = LastInChain();
  if (last.referent_) return last.referent_->Move(context, source);
  if (last.pending_container_) return last.AssignToPending(context, source);
  last.AssignToEmpty(context, std::move(source));
  return zamErrSuccess;
}

void RTMReference::AssignToEmpty(RTMValueContext& context, ValuePtr source) {
  auto* other = As<RTMReference>(source.get());
  if (!other) return SetOwnedTarget(std::move(source), &context, window_);

  // The source's chain is followed under the same hold of the reference lock as the new link: a
  // thread that rebinds a Reference on it meanwhile may end the value that it reached.
  RTMObject* value = nullptr;
  ObjectWindow window;
  const auto read = [&] {
    value = FinalValue(other);
    window = value ? other->ChainWindow() : other->window_;
  };
  Rebind(
      &context, {},
      [&] {
        window_ = window;
        if (value) {
          LinkToReferent(value);
        } else if (other->pending_container_) {
          LinkPending(*other->pending_container_, other->pending_index_, other->pending_entry_);
        } else {
          LinkToReferent(other->referent_);
        }
      },
      read);
  context.ReleaseValue(std::move(source));
}

ZAMError RTMReference::AssignToPending(RTMValueContext& context, ValuePtr& source) {
  RTMObject& container = *pending_container_;
  RTMStrTagEntry* entry = pending_entry_;
  const int32_t index = pending_index_;

  // The element may have come into being since this Reference was made.
  if (RTMObject* existing = entry ? static_cast<RTMHash&>(container).GetOrMakeValue(*entry)
                                  : container.GetElement(index)) {
    SetTarget(existing, &context);
    return existing->Move(context, source);
  }

  ValuePtr element;
  auto* other = As<RTMReference>(source.get());
  if (other && other->referent_) {
    element = other->TakeFinalValueFromOwner(container);
    if (!element) element = other->referent_->Duplicate();
    if (!element) return NestingLevel::kTooDeep;
  } else if (source.get() == &container || Holds(*source, container)) {
    // A temporary cannot be stored inside itself: it ends, as temporaries do, and the container
    // with it.
    context.ReleaseValue(std::move(source));
    return zamErrSuccess;
  } else {
    element = std::move(source);
  }
  SetTarget(
      entry ? entry->SetValue(std::move(element)) : container.SetElement(index, std::move(element)),
      &context);
  // Only now, because a release can run script code that changes the container.
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

// A value that only a Reference holds moves into a container instead of being copied there. The
// Reference goes on designating it. A value that holds the container is copied instead, since
// moving it would leave the two owning each other, with nothing left to end them.
ValuePtr RTMReference::TakeFinalValueFromOwner(const RTMObject& new_owner) {
  const ReferenceLock lock;
  RTMReference* owner = this;
  while (!owner->owns_referent_ && As<RTMReference>(owner->referent_)) {
    owner = static_cast<RTMReference*>(owner->referent_);
  }
  if (!owner->owns_referent_) {
    owner = owner->referent_ ? owner->referent_->referrers_ : nullptr;
    while (owner && !owner->owns_referent_) owner = owner->next_;
  }
  if (!owner || owner->referent_ == &new_owner || Holds(*owner->referent_, new_owner)) {
    return nullptr;
  }

  owner->owns_referent_ = false;
  owner->window_ = {};
  return ValuePtr(owner->referent_);
}

// ---- Reading holds. Few are made at once, one for each element that a thread has selected
// through a Reference and not used yet.

namespace {
// Under the reference lock.
std::vector<ReadingHold*>& ReadingHolds() {
  static std::vector<ReadingHold*> holds;
  return holds;
}
}  // namespace

ReadingHold::ReadingHold(const RTMObject& value, ValuePtr owned)
    : value_(&value), left_(std::move(owned)), reader_(std::this_thread::get_id()) {
  const ReferenceLock lock;
  ReadingHolds().push_back(this);
  registered_ = true;
}

ReadingHold::~ReadingHold() {
  if (registered_) Release();
}

ValuePtr ReadingHold::Release() {
  const ReferenceLock lock;
  if (registered_) std::erase(ReadingHolds(), this);
  registered_ = false;
  if (left_) return HandOver(std::move(left_), leaver_);
  return nullptr;
}

ValuePtr ReadingHold::Defer(ValuePtr orphan) {
  return HandOver(std::move(orphan), std::this_thread::get_id());
}

bool ReadingHold::KeepsPartOf(const RTMObject& object) {
  const ReferenceLock lock;
  return std::ranges::any_of(ReadingHolds(), [&](const ReadingHold* hold) {
    const RTMObject* left = hold->left_.get();
    return left && (left == &object || Holds(*left, object));
  });
}

ValuePtr ReadingHold::HandOver(ValuePtr orphan, std::thread::id leaver) {
  for (ReadingHold* hold : ReadingHolds()) {
    if (hold->value_ == orphan.get() && hold->reader_ != leaver && !hold->left_) {
      hold->left_ = std::move(orphan);
      hold->leaver_ = leaver;
      return nullptr;
    }
  }
  return orphan;
}

ValuePtr DuplicateObject(RTMObject* object) {
  const NestingLevel nesting;
  if (!object || nesting.TooDeep()) return nullptr;
  ValuePtr copy = object->Duplicate();
  if (!As<RTMReference>(object) || As<RTMReference>(copy.get())) return copy;
  return RTMReference::Owning(std::move(copy));
}

ValuePtr DuplicateElement(RTMObject& element) {
  if (const auto* reference = As<RTMReference>(&element)) {
    return std::make_unique<RTMReference>(reference->Referent());
  }
  const NestingLevel nesting;
  return nesting.TooDeep() ? nullptr : element.Duplicate();
}

// ---- Forwarded operations.

std::u16string_view RTMReference::GetValueTypeName() const {
  const RTMObject* value = FinalValue(referent_);
  return value ? value->GetValueTypeName() : u"";
}

ZAMError RTMReference::QueryReference(RTMReferenceTarget& target, std::u16string_view type_name) {
  RTMReference& last = LastInChain();
  return last.referent_ ? last.referent_->QueryReference(target, type_name)
                        : last.RTMObject::QueryReference(target, type_name);
}

ZAMError RTMReference::UnaryOperate(RTMValueContext& context, UnaryOperator op) {
  RTMObject* value = FinalValue(referent_);
  if (!value) return kEmptyUnaryOperand;
  RETURN_IF_ERROR(value->UnaryOperate(context, op));
  AdoptSubstitute();
  return zamErrSuccess;
}

ZAMError RTMReference::Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) {
  RTMObject* value = FinalValue(referent_);
  if (!value) return kEmptyBinaryOperand;
  RETURN_IF_ERROR(value->Operate(context, op, source));
  AdoptSubstitute();
  return zamErrSuccess;
}

// Looks the value up again, because the operation may have ended it.
void RTMReference::AdoptSubstitute() {
  RTMObject* value = FinalValue(referent_);
  if (value && value->substitute_) substitute_ = std::move(value->substitute_);
}

ZAMError RTMReference::Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                               RTMObject& other) {
  if (!referent_) return kEmptyComparand;
  RTMObject* value = FinalValue(referent_);
  if (comparison == Comparison::kIdentical || comparison == Comparison::kNotIdentical) {
    truth = ScriptTruth((value == FinalValue(&other)) == (comparison == Comparison::kIdentical));
    return zamErrSuccess;
  }
  return value ? value->Compare(context, truth, comparison, other) : kEmptyComparand;
}

ZAMError RTMReference::ToBoolean(int32_t& truth) {
  RTMObject* value = FinalValue(referent_);
  return value ? value->ToBoolean(truth) : RTMObject::ToBoolean(truth);
}

ZAMError RTMReference::SizeOf(int64_t& size) {
  RTMObject* value = FinalValue(referent_);
  if (!value) return RTMObject::SizeOf(size);

  // Each window takes off its offset and then caps what is left, the innermost one first.
  int64_t offset = 0;
  int64_t cap = INT64_MAX;
  for (const RTMReference* link = this; link; link = As<RTMReference>(link->referent_)) {
    if (link->window_.element_count >= 0) cap = std::min(cap, link->window_.element_count - offset);
    offset += link->window_.element_offset;
  }
  RETURN_IF_ERROR(value->SizeOf(size));
  size = std::min(size - offset, cap);
  return zamErrSuccess;
}

ZAMError RTMReference::GetElementIndexByName(int32_t& element_index, std::u16string_view name) {
  RTMObject* value = FinalValue(referent_);
  return value ? value->GetElementIndexByName(element_index, name) : kEmptyContainer;
}

ZAMError RTMReference::CheckElementIndex(int32_t& element_index, int32_t index) {
  RTMObject* value = FollowWindows(this, &ObjectWindow::element_offset, index);
  return value ? value->CheckElementIndex(element_index, index) : kEmptyContainer;
}

RTMObject* RTMReference::GetElement(int32_t element_index) {
  RTMObject* value = FinalValue(referent_);
  return value ? value->GetElement(element_index) : nullptr;
}

RTMObject* RTMReference::SetElement(int32_t element_index, ValuePtr value) {
  RTMObject* container = FinalValue(referent_);
  return container ? container->SetElement(element_index, std::move(value)) : nullptr;
}

// ---- Methods. Each Reference of a chain puts its own methods in front of its referent's.

const MethodTable& RTMReference::Methods() {
  static const MethodTable table(
      {
          Method<&ScriptGetType>(u"GetType", 1),
          Method<&ScriptSetReference>(u"SetReference", 1, 2),
          Method<&ScriptDetachReference>(u"DetachReference", 1),
          Method<&ScriptIsIdentity>(u"IsIdentity", 1, 2),
          Method<&ScriptDuplicate>(u"Duplicate", 1),
      },
      {.unknown_name = kEmptyReceiver, .bad_index = kEmptyReceiver});
  return table;
}

ZAMError RTMReference::FindMemberFunction(RTMValueContext& context, int32_t& index,
                                          std::u16string_view name) {
  if (Methods().Find(index, name).Succeeded()) return zamErrSuccess;
  RTMObject* value = FinalValue(referent_);
  if (!value) return kEmptyReceiver;

  RETURN_IF_ERROR(value->FindMemberFunction(context, index, name));
  for (const RTMReference* link = this; link; link = As<RTMReference>(link->referent_)) {
    index = WrappingAdd(index, kOwnMethodCount);
  }
  return zamErrSuccess;
}

ZAMError RTMReference::FindMemberFunctionOf(RTMObject& receiver, RTMValueContext& context,
                                            int32_t& index, std::u16string_view name,
                                            MethodCache& cache) {
  int32_t link_count = 0;
  RTMObject* value = &receiver;
  for (const auto* link = As<RTMReference>(value); link; link = As<RTMReference>(value)) {
    value = link->referent_;
    ++link_count;
  }
  const MethodTable* table = value ? value->GetMethodTable() : nullptr;
  if (table && table != cache.table) {
    int32_t found = 0;
    int32_t own = 0;
    if (table->Find(found, name).Succeeded()) {
      cache = {.table = table,
               .index = found,
               .is_reference_method = Methods().Find(own, name).Succeeded()};
    }
  }
  if (!table || table != cache.table || (link_count > 0 && cache.is_reference_method)) {
    return receiver.FindMemberFunction(context, index, name);
  }

  index = cache.index;
  for (; link_count > 0; --link_count) index = WrappingAdd(index, kOwnMethodCount);
  return zamErrSuccess;
}

ZAMError RTMReference::CallMemberFunction(RTMValueContext& context, int32_t index,
                                          ValueList& arguments) {
  RTMObject* receiver = this;
  while (auto* reference = As<RTMReference>(receiver)) {
    if (const MethodEntry* method = Methods().At(index)) {
      return method->Call(*reference, context, arguments);
    }
    index = WrappingAdd(index, -kOwnMethodCount);
    receiver = reference->referent_;
  }
  return receiver ? receiver->CallMemberFunction(context, index, arguments) : kEmptyReceiver;
}

ZAMError RTMReference::GetFunctionEntry(RTMValueContext& context, RTMFunctionEntry& entry,
                                        int32_t index) {
  RTMObject* value = FollowWindows(this, &ObjectWindow::function_offset, index);
  return value ? value->GetFunctionEntry(context, entry, index) : kEmptyReceiver;
}

ZAMError RTMReference::GetFunctionEntryByName(RTMValueContext& context, RTMFunctionEntry& entry,
                                              std::u16string_view name) {
  RTMObject* value = FinalValue(referent_);
  return value ? value->GetFunctionEntryByName(context, entry, name) : kEmptyReceiver;
}

}  // namespace pimora
