// The script's Thread: runs one script function beside the others, on the same global variables.
//
// This is the value that scripts hold, save and drop; the running is ThreadRunner's. A Thread that
// ends stops its function first.
#pragma once

#include <memory>

#include "script/object/object.h"

namespace pimora {

class MethodCall;
class RTMContext;
class ThreadRunner;

class RTMThread final : public RTMObject {
  ZAM_CLASS(RTMThread, RTMObject);

  static constexpr std::u16string_view kTypeName = u"Thread";

  // Without a context, it belongs to the first that starts it.
  RTMThread();
  explicit RTMThread(RTMValueContext& context);
  ~RTMThread() override;

  ThreadRunner& Runner() const { return *runner_; }

  std::u16string_view GetTypeName() const override { return kTypeName; }

  // A new, idle Thread.
  ValuePtr Duplicate() override;
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;
  ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) override;
  ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) override;
  ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                   RTMObject& other) override;

  // The one element, "stack", is the thread's value stack.
  ZAMError GetElementIndexByName(int32_t& element_index, std::u16string_view name) override;
  ZAMError CheckElementIndex(int32_t& element_index, int32_t index) override;
  RTMObject* GetElement(int32_t element_index) override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  // ---- thread_persistence.cpp

  RTMObject* GetSavedMember(int32_t index) override;
  void PrepareSave() override;
  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError CommitAllReference(RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;
  void DetachReferrers(RTMValueContext& context) override;

 private:
  // Saved References hold these numbers.
  enum Member : int32_t { kStack, kArguments, kProcedure, kResult, kMemberCount };

  ZAMError BeginWithProcedure(RTMContext& caller, ValueList& arguments);
  ZAMError BeginWithName(RTMContext& caller, std::u16string_view name, ValueList& arguments);

  ZAMError ScriptBeginThread(MethodCall& call);
  ZAMError ScriptIsThreadRunning(MethodCall& call);
  ZAMError ScriptGetThreadResult(MethodCall& call);
  ZAMError ScriptSetExceptionHandler(MethodCall& call, std::u16string_view name);

  const std::shared_ptr<ThreadRunner> runner_;
};

}  // namespace pimora
