#include "host/system/threads/thread_mutex.h"

#include <limits>

#include "base/io/binary_reader.h"
#include "host/system/threads/thread.h"
#include "script/object/dump_text.h"
#include "script/object/runtime/vendral_script.h"
#include "script/vm/context.h"

namespace pimora {
namespace {

constexpr int32_t kOwnerMember = 0;

}  // namespace

// The value is the count, and the signal is set exactly while that is 0. The mutex comes before
// the reference lock.
struct RTMThreadMutex::LockState : State {
  bool TryLock() {
    const std::scoped_lock lock(mutex);
    if (value == 0) {
      TakeForCaller();
      return true;
    }
    if (!IsHeldByCaller() || value == std::numeric_limits<int32_t>::max()) return false;
    ++value;
    return true;
  }

  // For the rest, the caller holds the mutex.

  bool IsHeldByCaller() const {
    const ReferenceLock lock;
    return value > 0 && owner.Referent() == GetCurrentScriptThread();
  }

  void TakeForCaller() {
    owner.SetTarget(GetCurrentScriptThread());
    Change(1, false);
  }

  // `owner` may have come to own the Thread, which must not end under the mutex. So that is left to
  // a Reference that outlives the caller's lock.
  void Vacate(int32_t new_value, RTMReference& former_owner) {
    {
      const ReferenceLock lock;
      former_owner.SetTarget(owner.Referent());
      owner.SetTarget(nullptr);
    }
    Change(new_value, new_value == 0);
  }

  RTMReference owner;
};

RTMThreadMutex::RTMThreadMutex() : RTMThreadEvent(std::make_shared<LockState>()) {}

std::shared_ptr<RTMThreadMutex::LockState> RTMThreadMutex::Shared() const {
  return std::static_pointer_cast<LockState>(state_);
}

// ---- Locking.

ZAMError RTMThreadMutex::Create(bool owned) {
  const std::shared_ptr<LockState> state = Shared();
  const std::scoped_lock lock(state->mutex);
  if (state->value != kNotCreated) return zamErrGeneral;
  if (owned) {
    state->TakeForCaller();
  } else {
    state->Change(0, true);
  }
  return zamErrSuccess;
}

void RTMThreadMutex::Delete() {
  const std::shared_ptr<LockState> state = Shared();
  RTMReference former_owner;
  const std::scoped_lock lock(state->mutex);
  state->Vacate(kNotCreated, former_owner);
}

void RTMThreadMutex::Reset() {
  const std::shared_ptr<LockState> state = Shared();
  RTMReference former_owner;
  const std::scoped_lock lock(state->mutex);
  if (state->IsHeldByCaller() && --state->value == 0) state->Vacate(0, former_owner);
}

ZAMError RTMThreadMutex::Wait(uint32_t milliseconds, RTMContext& context) {
  const std::shared_ptr<LockState> state = Shared();
  const platform::Deadline deadline(milliseconds);
  while (!state->TryLock()) {
    RETURN_IF_ERROR(
        context.WaitForObject(&state->signal, deadline.Remaining(), kWaitInterruptible));
  }
  return zamErrSuccess;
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
  return index == kOwnerMember ? &Shared()->owner : nullptr;
}

void RTMThreadMutex::PrepareSave() { PrepareMember(&Shared()->owner, kOwnerMember); }

ZAMError RTMThreadMutex::Save(ZAMFileObject& file, RTMValueContext& context) {
  RETURN_IF_ERROR(RTMThreadEvent::Save(file, context));
  return Shared()->owner.Save(file, context);
}

ZAMError RTMThreadMutex::Load(ZAMFileObject& file, RTMValueContext& context) {
  Delete();
  const std::shared_ptr<LockState> state = Shared();
  BinaryReader in(file);
  const int32_t count = std::max(in.ReadI32(), kNotCreated);
  RTMReference unused_owner;  // Only a lock that is held has one.
  RTMReference& owner = count > 0 ? state->owner : unused_owner;
  if (in.Failed() || owner.Load(file, context).Failed()) return zamErrGeneral;

  const std::scoped_lock lock(state->mutex);
  state->Change(count, count == 0);
  return zamErrSuccess;
}

ZAMError RTMThreadMutex::CommitAllReference(RTMValueContext& context) {
  return Shared()->owner.CommitAllReference(context);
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
