// The script's ThreadMutex: a recursive lock behind the methods of ThreadEvent. Wait() locks,
// Reset() releases, and Value() is the count.
//
// The owner is kept as a Reference to its Thread, so that it survives a save. A lock that is held
// while that Reference is empty belongs to the main thread, which thereby also inherits the locks
// of a Thread that is dropped.
#pragma once

#include "host/system/threads/thread_event.h"

namespace pimora {

class RTMThreadMutex final : public RTMThreadEvent {
  ZAM_CLASS(RTMThreadMutex, RTMThreadEvent);

  static constexpr std::u16string_view kTypeName = u"ThreadMutex";

  RTMThreadMutex();

  ZAMError Create(bool owned) override;
  void Delete() override;
  void Set() override {}
  // Does nothing unless the caller is the owner.
  void Reset() override;
  // Has the lock only if it succeeds.
  ZAMError Wait(uint32_t milliseconds, RTMContext& context) override;

  std::u16string_view GetTypeName() const override { return kTypeName; }
  RTMObject* CastByTypeName(std::u16string_view type_name) override;

  ValuePtr Duplicate() override;
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;

  RTMObject* GetSavedMember(int32_t index) override;
  void PrepareSave() override;
  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError CommitAllReference(RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;
  void DetachReferrers(RTMValueContext& context) override;

 private:
  struct LockState;

  LockState& Lock() const;
  // For a call that may outlive the object.
  std::shared_ptr<LockState> Shared() const;
};

}  // namespace pimora
