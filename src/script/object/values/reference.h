// A value that stands for another one. Nearly every operation is forwarded to the referent.
//
// A Reference is in one of four states:
//   empty    it designates nothing; assigning through it binds it, or makes it own the source;
//   bound    it is linked into its referent's referrer list, and goes empty if the referent dies;
//   owning   bound, and the referent's owner. When it lets go, the referent passes to its newest
//            other referrer, or ends if there is none;
//   pending  it names an element that does not exist yet; assigning through it creates that.
//
// Chains stay short: binding to a Reference skips ahead to the last Reference of its chain, or to a
// declared variable if one comes first. Chains never loop: a binding that would close a cycle
// leaves the Reference empty.
//
// Every operation takes the reference lock as it needs to.
#pragma once

#include <atomic>
#include <span>
#include <thread>
#include <vector>

#include "script/object/object.h"
#include "script/object/runtime/locks.h"

namespace pimora {

struct MethodCache;

class RTMArray;
class RTMHash;
class RTMStrTagEntry;

// The roots that a saved Reference can start from. The stack and the two tables have the numbers
// of a load instruction's storage operand; kSavedValue is the value that a save holds alone.
enum class StorageClass : int32_t {
  kNone = 0,
  kStack = 1,
  kSavedValue = 2,
  kGlobal = 3,
  kData = 4
};

struct StoragePath {
  static constexpr int32_t kOwnedValue = -1;  // The step from a Reference to the value it owns.

  StorageClass storage = StorageClass::kNone;
  std::vector<int32_t> indexes;
};

class RTMReference final : public RTMObject {
  ZAM_CLASS(RTMReference, RTMObject);

  static constexpr TypeCode kType = TypeCode::kReference;
  static constexpr std::u16string_view kTypeName = u"Reference";
  // The referent's method indexes follow the Reference's own.
  static constexpr int32_t kOwnMethodCount = 5;

  RTMReference() : RTMObject(kType) {}
  explicit RTMReference(RTMObject* referent, ObjectWindow window = {}) : RTMObject(kType) {
    BindEmpty(referent, window);
  }
  ~RTMReference() override;

  // A new Reference that owns `value`, or an empty one for null.
  static std::unique_ptr<RTMReference> Owning(ValuePtr value);
  // Makes this Reference own `value`, as SetOwnedTarget would. It must be empty, as one new from a
  // pool is, and lie in no value; the value must be one that nothing refers to yet.
  void AdoptNew(ValuePtr value);

  RTMObject* Referent() const { return referent_; }
  RTMObject* OwnedValue() const { return owns_referent_ ? referent_ : nullptr; }
  RTMReference* NextReferrer() const { return next_; }

  const ObjectWindow& Window() const { return window_; }
  void SetWindow(ObjectWindow window) { window_ = window; }
  // The windows of the whole chain as one: what a direct Reference to the final value would need.
  ObjectWindow ChainWindow() const;

  // A declared variable is never skipped in a chain, and duplicates as a Reference.
  bool IsVariable() const { return is_variable_; }

  // Whether Load() has left a path that CommitAllReference() has not followed yet. Read under the
  // lock, as another thread may be rebinding a Reference that the load does not own.
  bool HasSavedPath() const {
    const ReferenceLock lock;
    return saved_path_ != nullptr;
  }

  void SetVariable(bool is_variable) { is_variable_ = is_variable; }

  // Whether the Reference is known to lie in no value, as one that native code holds on its way
  // from one place to another does. A value passes to such an heir without a search of the value.
  bool IsHeldApart() const { return is_held_apart_.load(std::memory_order_relaxed); }

  // The class instance that holds this Reference as its member `index`, from the making of the
  // instance until the Reference leaves its list of members; null where that is not known.
  const RTMArray* Holder() const;
  void SetHolder(const RTMArray& instance, uint32_t index) {
    holder_index_ = index;
    holder_.store(&instance, std::memory_order_relaxed);
  }
  void ForgetHolder() { holder_.store(nullptr, std::memory_order_relaxed); }

  // Null unless pending.
  RTMObject* PendingContainer() const { return pending_container_; }
  int32_t PendingIndex() const;
  const RTMStrTagEntry* PendingEntry() const {
    return pending_container_ ? pending_entry_ : nullptr;
  }

  // ---- Rebinding. A value that was owned and has no other referrer ends after the new binding is
  // made: released if there is a context, else deleted.

  void SetTarget(RTMObject* referent, RTMValueContext* context = nullptr, ObjectWindow window = {});
  // Designates what `source` designates, or what the Reference that it designates does. Read under
  // the same hold of the lock as the new link, so that a thread that rebinds the source meanwhile
  // cannot leave this linked to a value that has ended.
  void SetTargetThrough(const RTMReference& source, RTMValueContext* context);
  void SetOwnedTarget(ValuePtr value, RTMValueContext* context = nullptr, ObjectWindow window = {});
  // For a Hash the slot follows its entry when others are added or removed.
  void SetPendingTarget(RTMObject& container, int32_t index, RTMValueContext* context = nullptr);
  void SetPendingTarget(RTMHash& hash, RTMStrTagEntry& entry, RTMValueContext* context = nullptr);
  // Empties the Reference and hands over the value it owned, if any.
  ValuePtr Unbind();

  // ---- Hand-overs made without a search for an heir, by a caller that holds the reference lock
  // and has shown that the search would find the heir first, so that owners, links and windows
  // end as the search and the release would leave them.

  // Takes over what `owner` owns, which this Reference designates too and newest of its referrers.
  void InheritFrom(RTMReference& owner) {
    owner.owns_referent_ = false;
    owns_referent_ = true;
  }
  // Passes what this Reference owns to `heir`, new and empty, as ending this Reference would pass
  // it to a Reference within `heir`'s window that designated this one and nothing else did: `heir`
  // comes to designate the value itself, and to own it. This is left empty, for its end to recycle.
  void PassTo(RTMReference& heir);

  // For a reader beside other script threads, which holds the reference lock: binds this
  // Reference straight to the value at the end of its chain, with the chain's window, where it owns
  // nothing and nothing refers to it, as for an operand. A thread that rebinds a Reference on the
  // chain can then no longer end the value while this designates it: this comes last among the
  // referrers, and is the heir only where the value would otherwise end. False, having changed
  // nothing, where it cannot.
  bool BindToFinalValue();

  // The Reference that rebinding through this one acts on: the first declared variable of the
  // chain, or else its last Reference.
  RTMReference& ActingReference() { return static_cast<RTMReference&>(*Collapse(this)); }

  // Where the referent, or the pending element, is stored. Empty for an owned value.
  ZAMError ComputeStoragePath(RTMValueContext& context, StoragePath& path);

  std::u16string_view GetTypeName() const override { return kTypeName; }
  std::u16string_view GetValueTypeName() const override;
  ZAMError QueryReference(RTMReferenceTarget& target, std::u16string_view type_name) override;

  ValuePtr Duplicate() override;
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;
  ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) override;
  ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) override;
  ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                   RTMObject& other) override;
  ZAMError ToBoolean(int32_t& truth) override;
  ZAMError SizeOf(int64_t& size) override;

  ZAMError GetElementIndexByName(int32_t& element_index, std::u16string_view name) override;
  ZAMError CheckElementIndex(int32_t& element_index, int32_t index) override;
  RTMObject* GetElement(int32_t element_index) override;
  RTMObject* SetElement(int32_t element_index, ValuePtr value) override;

  // The Reference's own methods only.
  static const MethodTable& Methods();
  ZAMError FindMemberFunction(RTMValueContext& context, int32_t& index,
                              std::u16string_view name) override;
  // The receiver's FindMemberFunction, searching a table only when it is not the one in `cache`.
  static ZAMError FindMemberFunctionOf(RTMObject& receiver, RTMValueContext& context,
                                       int32_t& index, std::u16string_view name,
                                       MethodCache& cache);
  ZAMError GetFunctionEntry(RTMValueContext& context, RTMFunctionEntry& entry,
                            int32_t index) override;
  ZAMError GetFunctionEntryByName(RTMValueContext& context, RTMFunctionEntry& entry,
                                  std::u16string_view name) override;
  ZAMError CallMemberFunction(RTMValueContext& context, int32_t index,
                              ValueList& arguments) override;

  void PrepareSave() override;
  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError CommitAllReference(RTMValueContext& context) override;
  // For a loaded link in a place declared `prototype`: a saved link records only where its
  // referent stood, and in another run a value of another type may stand there. Such a link is
  // emptied. Owned values, and places of no declared Reference type, are left as they are.
  void EmptyUnlessOfType(const RTMObject* prototype);
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

  void ReleaseContents(RTMValueContext& context) override;
  void DetachReferrers(RTMValueContext& context) override;

 private:
  friend class RTMObject;
  friend class RTMValueContext;
  friend class HeldApart;

  // ---- The two steps of every variable access, for the context's pool.

  // For a new Reference, which has no referrers and so cannot close a cycle.
  void BindEmpty(RTMObject* referent, ObjectWindow window) {
    window_ = window;
    if (!referent) return;
    const ReferenceLock lock;
    Link(*Collapse(referent));
  }

  // Makes this as good as new, unless that would take more than unlinking it.
  bool ResetIfPlain() {
    const ReferenceLock lock;
    if (owns_referent_ || saved_path_) return false;
    Unlink();
    window_ = {};
    is_variable_ = false;
    ForgetHolder();
    return true;
  }

  // ---- List surgery. The caller holds the reference lock.

  static RTMObject* Collapse(RTMObject* referent) {
    while (auto* reference = As<RTMReference>(referent)) {
      if (reference->is_variable_ || !As<RTMReference>(reference->referent_)) break;
      referent = reference->referent_;
    }
    return referent;
  }

  void InsertAtHead(RTMReference*& head) {
    next_ = head;
    if (next_) next_->link_ = &next_;
    link_ = &head;
    head = this;
  }

  void Link(RTMObject& referent) {
    referent_ = &referent;
    InsertAtHead(referent.referrers_);
  }

  // Leaves whichever list this is in. Ownership is the caller's business.
  void Unlink() {
    if (!link_) return;
    *link_ = next_;
    if (next_) next_->link_ = link_;
    next_ = nullptr;
    link_ = nullptr;
    referent_ = nullptr;
    pending_container_ = nullptr;
  }

  // These two link unless that would close a cycle.
  void LinkToReferent(RTMObject* referent);
  void LinkAsSaved(RTMObject& referent);
  void LinkPending(RTMObject& container, int32_t index, RTMStrTagEntry* entry);
  // Re-points the References that designate this one at its referent; the second under the lock.
  void ForwardReferrers();
  void ForwardReferrersHeld();
  // Runs `read`, unlinks, runs `link`, then passes on or ends the value that was owned; all but the
  // last under one hold of the reference lock.
  template <typename LinkStep, typename ReadStep = decltype([] {})>
  void Rebind(RTMValueContext* context, ObjectWindow window, LinkStep link, ReadStep read = {});

  RTMReference& LastInChain();
  void AdoptSubstitute();
  void AssignToEmpty(RTMValueContext& context, ValuePtr source);
  ZAMError AssignToPending(RTMValueContext& context, ValuePtr& source);
  ValuePtr TakeFinalValueFromOwner(const RTMObject& new_owner);
  ZAMError ResolvePath(RTMValueContext& context, const StoragePath& path);

  bool is_variable_ = false;
  bool owns_referent_ = false;
  // Read by any thread that looks for an heir, which finds the same one with or without it.
  std::atomic<bool> is_held_apart_ = false;
  int32_t pending_index_ = 0;
  RTMObject* referent_ = nullptr;
  // In the referent's referrer list, or in the pending container's list of pending referrers.
  RTMReference* next_ = nullptr;
  RTMReference** link_ = nullptr;  // The pointer that leads here; null when in no list.
  ObjectWindow window_;
  RTMObject* pending_container_ = nullptr;
  RTMStrTagEntry* pending_entry_ = nullptr;  // In place of the index, while pending in a Hash.
  std::unique_ptr<StoragePath> saved_path_;  // Between Load and CommitAllReference.
  // Forgotten without the reference lock, whenever the Reference leaves a list, while another
  // thread's search for an heir may read it under the lock.
  std::atomic<const RTMArray*> holder_ = nullptr;
  uint32_t holder_index_ = 0;
};

// Follows References to the first value that is not one. Null when the chain ends in nothing.
inline RTMObject* FinalValue(RTMObject* value) {
  while (auto* reference = As<RTMReference>(value)) value = reference->Referent();
  return value;
}

// Marks a value that native code holds, outside every container, for as long as this lives: a
// value returned from a function while the function's variables end. If it is a Reference that
// comes to own a value they owned, no search has to show that it lies outside that value. Nothing
// may store the value anywhere meanwhile.
class HeldApart {
 public:
  explicit HeldApart(RTMObject* value) : reference_(As<RTMReference>(value)) {
    if (reference_) reference_->is_held_apart_.store(true, std::memory_order_relaxed);
  }
  HeldApart(const HeldApart&) = delete;
  HeldApart& operator=(const HeldApart&) = delete;
  ~HeldApart() {
    if (reference_) reference_->is_held_apart_.store(false, std::memory_order_relaxed);
  }

 private:
  RTMReference* reference_;
};

// Whether `reference` lies outside `value`, shown by climbing from it to what holds it, without a
// walk through the value: from a member to its instance, from an instance to the Reference that
// owns it, until a Reference that native code holds apart or that the stack holds, which no value
// holds. False where the climb cannot tell. The caller holds the reference lock. `held_apart`
// names more References that lie in no value, as those held apart do.
bool IsShownOutside(const RTMObject& value, const RTMReference& reference, RTMValueContext* context,
                    std::span<const RTMReference* const> held_apart = {});

// Beside other script threads: keeps a value that this thread reads a part of, such as the
// instance whose member it has selected, from being ended by another thread's rebinding until the
// part has been used. Such a rebinding leaves the value to the hold, which ends it on this thread
// when it is released. Ends that this thread brings about are not held back, so that a thread sees
// what it would see alone; nor do holds take part in the search for an heir. Made and released
// under the reference lock.
class ReadingHold {
 public:
  // The value must be alive; a Reference that owns it alone, and that the caller is about to end,
  // may give it to the hold instead (`owned`).
  ReadingHold(const RTMObject& value, ValuePtr owned);
  ReadingHold(const ReadingHold&) = delete;
  ReadingHold& operator=(const ReadingHold&) = delete;
  ~ReadingHold();

  // What was left to the hold, for the caller to end after the lock. Another hold on the same
  // value whose reader is not the thread that let it go takes it over instead: a selection made
  // since may still be in use where this one is not.
  ValuePtr Release();

  // For a rebinding that leaves `orphan` ending: null where a hold of another thread has taken it.
  // The caller holds the reference lock.
  static ValuePtr Defer(ValuePtr orphan);

  // Whether the object lies in, or is, a value that a rebinding has left to a hold: one that lies
  // in no storage class and ends once its reader has used it.
  static bool KeepsPartOf(const RTMObject& object);

 private:
  // To a hold of another reader than `leaver`: null where one has taken it. Under the lock.
  static ValuePtr HandOver(ValuePtr orphan, std::thread::id leaver);

  const RTMObject* value_;
  ValuePtr left_;
  std::thread::id reader_;
  std::thread::id leaver_;  // The thread that let go of the value left to the hold.
  bool registered_ = false;
};

// Notices when an object ends, for a loop whose steps can run script code. If a Reference owned the
// object and lets go meanwhile, the watch keeps it alive.
class LifeWatch {
 public:
  explicit LifeWatch(const RTMObject& object) : reference_(const_cast<RTMObject*>(&object)) {}
  bool Alive() const { return reference_.Referent() != nullptr; }

 private:
  RTMReference reference_;
};

// Copies a prototype. Unlike Duplicate it keeps a Reference a Reference, so that a reference type
// stays one. Null for null.
ValuePtr DuplicateObject(RTMObject* object);

// Copies a container's element: a Reference gives another to the same referent, anything else its
// Duplicate.
ValuePtr DuplicateElement(RTMObject& element);

}  // namespace pimora
