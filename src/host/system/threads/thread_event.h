// The script's ThreadEvent: a flag that threads wait for. It stays set until it is reset.
//
// It does nothing until Create(). Any thread may call anything, and a wait also ends when the
// waiting context is interrupted: for good when it is stopped, and to be made again once it goes on
// when it is paused, as it is for a save.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/threads/wait.h"
#include "script/object/object.h"

namespace pimora {

class RTMContext;

class RTMThreadEvent : public RTMObject {
  ZAM_CLASS(RTMThreadEvent, RTMObject);

  static constexpr std::u16string_view kTypeName = u"ThreadEvent";
  static constexpr int32_t kNotCreated = -1;

  RTMThreadEvent() : RTMThreadEvent(std::make_shared<State>()) {}

  // Fails when it has been created already.
  virtual ZAMError Create(bool initial);
  virtual void Delete();
  virtual void Set();
  virtual void Reset();
  // Success, zamErrAborted or zamErrTimeout.
  virtual ZAMError Wait(uint32_t milliseconds, RTMContext& context);
  // kNotCreated, 0 or 1.
  int32_t Value() const;

  std::u16string_view GetTypeName() const override { return kTypeName; }

  // A new event that has not been created.
  ValuePtr Duplicate() override;
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;
  ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) override;
  ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) override;
  ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                   RTMObject& other) override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

 protected:
  // Waiters share it, so that the script may drop the object under them.
  struct State {
    // The caller holds `mutex`.
    void Change(int32_t new_value, bool signalled);

    std::mutex mutex;
    // A ThreadMutex changes it under a mutex of its own.
    std::atomic<int32_t> value = kNotCreated;
    platform::Event signal;
  };

  explicit RTMThreadEvent(std::shared_ptr<State> state) : state_(std::move(state)) {}

  const std::shared_ptr<State> state_;

 private:
  void Store(bool set);
};

}  // namespace pimora
