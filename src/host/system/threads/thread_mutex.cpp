#include "host/system/threads/thread_mutex.h"

#include <limits>

#include "base/io/binary_reader.h"
#include "host/system/threads/thread.h"
#include "platform/threads/thread.h"
#include "script/object/dump_text.h"
#include "script/object/runtime/vendral_script.h"
#include "script/vm/context.h"

namespace pimora {
namespace {

constexpr int32_t kOwnerMember = 0;

// The gate's mutex is held for a few instructions at a time, so a thread that finds it taken tries
// again for a moment before it blocks: sleeping there would cost both threads a system call.
constexpr int kTriesBeforeBlocking = 100;

}  // namespace

// The count and the owner change under the gate's mutex, which comes before the reference lock.
// The gate is what a waiter sleeps on, and a successful wait for it has taken the lock, so a waiter
// that is woken and finds the lock taken again sleeps on without starting over. The lock does not
// pass to the waiter when it is released: a thread that releases it and locks it again before the
// waiter has woken keeps it, as with any ordinary mutex.
//
// Only the value is shared with the event's code, which reads it for Value(); the event's signal is
// not used, and its mutex guards nothing here.
struct RTMThreadMutex::LockState : State {
  class Gate final : public platform::Waitable {
   public:
    explicit Gate(LockState& lock) : lock_(lock) {}

    std::unique_lock<std::mutex> Hold() const {
      for (int attempt = 0; attempt < kTriesBeforeBlocking; ++attempt) {
        std::unique_lock hold(mutex_, std::try_to_lock);
        if (hold.owns_lock()) return hold;
        platform::PauseProcessor();
      }
      return std::unique_lock(mutex_);
    }
    using Waitable::WakeWaiters;

   private:
    bool TryAcquire() override { return lock_.TryTakeFree(); }

    LockState& lock_;
  };

  // The rest run under the gate's mutex.

  bool TryTakeFree() {
    if (value != 0) return false;
    TakeForCaller();
    return true;
  }

  bool TryTakeAgain() {
    if (!IsHeldByCaller() || value == std::numeric_limits<int32_t>::max()) return false;
    ++value;
    return true;
  }

  bool IsHeldByCaller() const {
    const ReferenceLock lock;
    return value > 0 && owner.Referent() == GetCurrentScriptThread();
  }

  void TakeForCaller() {
    owner.SetTarget(GetCurrentScriptThread());
    value = 1;
  }

  // Gives up one level; true when that was the last.
  bool Release(RTMReference& former_owner) {
    const ReferenceLock lock;
    if (!IsHeldByCaller() || --value > 0) return false;
    ForgetOwner(former_owner);
    return true;
  }

  // `owner` may have come to own the Thread, which must not end under the gate's mutex. So that is
  // left to a Reference that outlives the caller's hold.
  void ForgetOwner(RTMReference& former_owner) {
    const ReferenceLock lock;
    if (owner.OwnedValue()) former_owner.SetTarget(owner.Referent());
    owner.SetTarget(nullptr);
  }

  void Open(int32_t new_value) {
    value = new_value;
    if (new_value == 0) gate.WakeWaiters();
  }

  RTMReference owner;
  Gate gate{*this};
};

RTMThreadMutex::RTMThreadMutex() : RTMThreadEvent(std::make_shared<LockState>()) {}

RTMThreadMutex::LockState& RTMThreadMutex::Lock() const { return static_cast<LockState&>(*state_); }

std::shared_ptr<RTMThreadMutex::LockState> RTMThreadMutex::Shared() const {
  return std::static_pointer_cast<LockState>(state_);
}

// ---- Locking.

ZAMError RTMThreadMutex::Create(bool owned) {
  LockState& state = Lock();
  const std::unique_lock hold = state.gate.Hold();
  if (state.value != kNotCreated) return zamErrGeneral;
  if (owned) {
    state.TakeForCaller();
  } else {
    state.Open(0);
  }
  return zamErrSuccess;
}

void RTMThreadMutex::Delete() {
  LockState& state = Lock();
  RTMReference former_owner;
  const std::unique_lock hold = state.gate.Hold();
  state.ForgetOwner(former_owner);
  state.value = kNotCreated;
}

// No copy of the state is needed here: a thread that this wakes takes the gate's mutex before it
// has the lock, so it cannot drop the mutex while this still holds that.
void RTMThreadMutex::Reset() {
  LockState& state = Lock();
  RTMReference former_owner;
  const std::unique_lock hold = state.gate.Hold();
  if (state.Release(former_owner)) state.Open(0);
}

ZAMError RTMThreadMutex::Wait(uint32_t milliseconds, RTMContext& context) {
  bool exists = true;
  {
    LockState& state = Lock();
    const std::unique_lock hold = state.gate.Hold();
    if (state.TryTakeFree() || state.TryTakeAgain()) return zamErrSuccess;
    exists = state.value != kNotCreated;
  }
  // As for an event, a mutex that does not exist when the wait begins is not waited for: only the
  // interrupt or the time-out ends the wait.
  if (!exists) return context.WaitForObject(nullptr, milliseconds, kWaitInterruptible);
  const std::shared_ptr<LockState> state = Shared();  // The script may drop the mutex meanwhile.
  return context.WaitForObject(&state->gate, milliseconds, kWaitInterruptible);
}

// ---- As a value.

RTMObject* RTMThreadMutex::CastByTypeName(std::u16string_view type_name) {
  return type_name == RTMThreadEvent::kTypeName ? this : RTMThreadEvent::CastByTypeName(type_name);
}

ValuePtr RTMThreadMutex::Duplicate() { return std::make_unique<RTMThreadMutex>(); }

ZAMError RTMThreadMutex::Move(RTMValueContext&, ValuePtr&) {
  return u"定義されていない ThreadMutex への代入です";
}

// ---- Persistence: i32 count, then the payload of the Reference to the owner.

RTMObject* RTMThreadMutex::GetSavedMember(int32_t index) {
  return index == kOwnerMember ? &Lock().owner : nullptr;
}

void RTMThreadMutex::PrepareSave() { PrepareMember(&Lock().owner, kOwnerMember); }

ZAMError RTMThreadMutex::Save(ZAMFileObject& file, RTMValueContext& context) {
  RETURN_IF_ERROR(RTMThreadEvent::Save(file, context));
  return Lock().owner.Save(file, context);
}

ZAMError RTMThreadMutex::Load(ZAMFileObject& file, RTMValueContext& context) {
  Delete();
  LockState& state = Lock();
  BinaryReader in(file);
  const int32_t count = std::max(in.ReadI32(), kNotCreated);
  RTMReference unused_owner;  // Only a lock that is held has one.
  RTMReference& owner = count > 0 ? state.owner : unused_owner;
  if (in.Failed() || owner.Load(file, context).Failed()) return zamErrGeneral;

  const std::unique_lock hold = state.gate.Hold();
  state.Open(count);
  return zamErrSuccess;
}

ZAMError RTMThreadMutex::CommitAllReference(RTMValueContext& context) {
  return Lock().owner.CommitAllReference(context);
}

ZAMError RTMThreadMutex::DumpObject(EStreamBuffer& out, int, RTMValueContext&) {
  const int32_t count = Value();
  if (count != kNotCreated) DumpText(out, EWideString(count));
  return zamErrSuccess;
}

void RTMThreadMutex::DetachReferrers(RTMValueContext& context) {
  const std::shared_ptr<LockState> state = Shared();
  RTMThreadEvent::DetachReferrers(context);
  state->owner.DetachReferrers(context);
}

}  // namespace pimora
