// The plain interpreter: decodes and runs the one instruction at a context's program counter. It is
// the definition of the byte code (see opcodes.h), and keeps nothing between instructions.
//
// At every instruction boundary:
//   - the program counter is the byte offset of the next instruction;
//   - every operand, variable and return address is an object on the context's stack;
//   - the arguments of the call being entered, or the values being thrown, are the pending ones.
// The fast loop (fast/fast_loop.h) restores these whenever it hands an instruction to this class.
//
// Within an instruction, a value that is popped is held in a ValuePtr. Dropping that deletes it,
// and ReleaseValue releases it; scripts see the difference in which destructors run.
#pragma once

#include "script/vm/context.h"
#include "script/vm/interpreter/operand_reader.h"

namespace pimora {

class Interpreter {
 public:
  explicit Interpreter(RTMContext& context) : Interpreter(context, context.program_counter_) {}
  // For the rest of an instruction that begins at `instruction_address`.
  Interpreter(RTMContext& context, uint32_t instruction_address)
      : context_(context),
        stack_(context.GetStack()),
        code_(context.code_, context.program_counter_),
        instruction_address_(instruction_address) {}

  // A failure is still to be turned into an exception.
  ZAMError Step();
  // The rest of an opCall of a method by name, read up to its end, with a memory of the search.
  ZAMError CallMethodByName(uint32_t argument_count, InternedName name, MethodCache& cache);

 private:
  struct TypeOperand {
    RTMOperandType type = RTMOperandType::kNamedObject;
    InternedName name;         // For kNamedObject.
    uint32_t class_index = 0;  // For kClassObject.
  };

  // Which element of a container is meant: a String's text or a name, or else an index.
  struct ElementKey {
    std::optional<std::u16string_view> name;
    int32_t index = 0;
  };

  struct MemberCallOperands {
    uint32_t class_index = 0;
    uint32_t function_index = 0;
  };

  // interpreter.cpp
  InternedName ReadNameOperand();
  void ReadStringOperand(RTMString& string);
  TypeOperand ReadTypeOperand(RTMOperandType type);
  RTMClassInfo* ClassAt(uint32_t index) const;
  ZAMError Free();
  ZAMError Swap();
  ZAMError Jump();
  ZAMError ConditionalJump();

  // variables.cpp
  ZAMError New();
  ZAMError AddVariable(RTMStorage storage, InternedName name, ValuePtr value);
  ZAMError StartConstructor(uint32_t address, RTMObject& object);
  ZAMError Load();
  ZAMError LoadImmediate();
  ZAMError LoadObject(RTMOperandType type);
  ZAMError ReadImmediateValue(RTMOperandType type, ValuePtr& value);
  ZAMError FindStorage(RTMStorage storage, RTMObject*& container);
  ZAMError FindVariable(RTMObject& container, RTMObject*& variable);
  ZAMError Store();
  ZAMError Element();
  ZAMError ElementIndirect();
  ZAMError SelectElement(RTMObject& container, const ElementKey& key, ValuePtr& element);
  ValuePtr TakeElement(RTMObject& container, RTMObject& element);
  void PushElement(ValuePtr element, ValuePtr container, bool holds);

  // operators.cpp
  ZAMError Operate();
  ZAMError UnaryOperate();
  ZAMError Compare();
  ZAMError CompareOperands(Comparison comparison, RTMObject& left, RTMObject* right,
                           int32_t& truth);
  void PushOperatorResult(ValuePtr operand);
  ValuePtr CopyValue(RTMObject& value);
  ValuePtr CopyOfScalar(const RTMObject& value);
  bool SecureOperand(ValuePtr& operand);
  ValuePtr CopyOrHoldFinalValue(RTMObject& operand);
  bool HoldFinalValue(RTMObject& operand);
  bool TakesScalar(RTMObject& destination);
  static bool ReadsThroughReference(RTMSpecialOperation operation, RTMObject& operand);
  static bool IsScalar(const RTMObject* value);
  ZAMError SetUp();
  ZAMError SetArrayDimensions(ValuePtr& prototype);
  ZAMError SetHashElement(ValuePtr& prototype);
  void BindReference(ValuePtr& value);
  ZAMError SpecialOperate();
  ZAMError ApplySpecialOperation(RTMSpecialOperation operation, ValuePtr& value, ValuePtr& result);
  ZAMError NarrowWindow(ValuePtr& value, ValuePtr& result);
  ZAMError Cast(ValuePtr& value, ValuePtr& result);
  std::unique_ptr<RTMReference> WrapInReference(ValuePtr value);

  // frames.cpp
  ZAMError Enter();
  ZAMError ArmTryFrame();
  ZAMError BindParameters(int32_t count);
  ZAMError BindArgument(ValuePtr& parameter, ValuePtr argument, bool is_this);
  ZAMError Leave();
  ZAMError Return();
  ZAMError ExtendedReturn();
  ZAMError ReturnToCaller(ValuePtr value);
  ZAMError ResumeCaller(ValuePtr return_address);
  void UnwindToCallBoundary();

  // calls.cpp
  ZAMError PopArguments(uint32_t count);
  ZAMError Call();
  ZAMError Throw();
  ZAMError TailCall(RTMCallKind kind, InternedName name);
  bool ReturnEndsNestedRun() const;
  ZAMError CallByName(RTMCallKind kind, std::u16string_view name, MethodCache* cache = nullptr);
  ZAMError CallFunction(std::u16string_view name);
  // `added_receiver`: the first argument is a Reference to `this` that the call added.
  ZAMError CallMethod(RTMObject& object, int32_t index, std::u16string_view name,
                      bool added_receiver = false);
  // After a host method that asked for it (RTMContext::RepeatCallIfPaused): its result goes, the
  // arguments are back on the stack above `height`, and the instruction is to run again.
  void UndoCallToRepeat(size_t height, bool added_receiver);
  ZAMError ExtendedCall();
  ZAMError BeginMemberCall(MemberCallOperands& operands);
  ZAMError CallMember();
  ValuePtr AimReceiverAt(const RTMFunctionEntry& entry);
  ZAMError CallNativeMember();
  ZAMError AttachClass(RTMObject& object, RTMClassInfo* declared);
  ZAMError CallNativeEntry(const RTMFunctionEntry& entry, RTMObject* object);

  RTMContext& context_;
  RTMStack& stack_;
  OperandReader code_;
  const uint32_t instruction_address_;
  bool repeatable_ = true;  // Whether a call that asks for it can still be undone.
};

}  // namespace pimora
