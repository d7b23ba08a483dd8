// A context, and a small assembler for the image that it runs.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "script/object/method_call.h"
#include "script/vm/context.h"
#include "script/vm/image/execution_image.h"
#include "support/printers.h"

namespace pimora {

struct Declaration {
  RTMOperandType type;
  std::u16string_view name;
  std::u16string_view type_name = {};  // Of a kNamedObject or a kClassObject.
};

inline constexpr Declaration kThisParameter = {RTMOperandType::kReference, u"this"};

class Assembler {
 public:
  using Name = std::u16string_view;

  explicit Assembler(RTMExecutionImage& image) : image_(image) {}

  // An opcode and plain bytes.
  template <typename... Bytes>
  Assembler& Op(RTMOpcode opcode, Bytes... bytes) {
    image_.EmitOpcode(opcode);
    (image_.EmitByte(static_cast<uint8_t>(bytes)), ...);
    return *this;
  }
  Assembler& Words(std::initializer_list<int64_t> words);
  Assembler& Constant(Name text);

  Assembler& Function(Name name, std::initializer_list<Declaration> parameters = {});
  Assembler& Enter(Name name, std::initializer_list<Declaration> parameters = {});
  Assembler& New(Declaration variable, RTMStorage storage = RTMStorage::kStack);

  Assembler& Int(int32_t value);
  Assembler& Real(double value);
  Assembler& Text(Name text);
  // A temporary instance of one of the image's classes.
  Assembler& Instance(Name class_name);
  Assembler& Load(Name name, RTMStorage storage = RTMStorage::kStack);
  Assembler& Global(Name name) { return Load(name, RTMStorage::kGlobal); }
  Assembler& Member(Name name) { return Op(opElement, RTMSelector::kName).Constant(name); }
  Assembler& At(int32_t index) { return Op(opElement, RTMSelector::kIndex).Words({index}); }

  Assembler& Free() { return Op(opFree); }
  // These three end a statement.
  Assembler& Assign() { return Op(opStore, kPlainAssignment).Free(); }
  Assembler& Bind() { return Op(opExOperate, RTMSetUpOperation::kBindReference).Free(); }
  Assembler& Print(uint32_t count = 1) { return Call(u"Print", count).Free(); }

  Assembler& Call(Name name, uint32_t count = 0, RTMCallKind kind = RTMCallKind::kGlobal);
  Assembler& Return(RTMReturnMode mode = RTMReturnMode::kValue) { return Op(opReturn, mode); }
  Assembler& End() { return Return(RTMReturnMode::kNoValue); }
  Assembler& Throw(uint32_t count) { return Call(u"@CATCH", count).Return(RTMReturnMode::kThrow); }

  Assembler& Label(int label);
  Assembler& Jump(int label) { return Op(opJump).Target(label); }
  Assembler& JumpIf(uint8_t flags, int label) { return Op(opCJump, flags).Target(label); }
  Assembler& Try(int catch_label);

  // Resolves the labels and commits the code.
  void Finish();

 private:
  Assembler& Target(int label);
  void Declare(const Declaration& declaration);

  RTMExecutionImage& image_;
  std::map<int, uint32_t> labels_;
  std::map<uint32_t, int> jumps_;
};

// Scripts can call two functions that the test program exports: Print, which notes its arguments,
// and Host, which runs `host`.
class MachineFixture : public testing::Test {
 public:
  using enum RTMOperandType;

  MachineFixture();
  ~MachineFixture() override;

  // Finishes the code and binds the image.
  ZAMError Load();
  // What `main` prints, followed by "!" and the message if it fails.
  std::string RunMain();
  std::string TakeOutput(ZAMError error = zamErrSuccess);
  uint32_t AddressOf(std::u16string_view function) {
    return context.FindFunction(function).value();
  }

  RTMClassInfo& AddClass(std::u16string_view name, uint32_t flags = 0,
                         std::initializer_list<RTMClassInfo*> bases = {});
  // Its code is the function "Class::name".
  static void AddMethod(RTMClassInfo& class_info, std::u16string_view name, uint32_t flags = 0);

  RTMExecutionImage image;
  Assembler code{image};
  RTMContext context;
  std::string output;
  std::function<ZAMError(RTMContext&, MethodCall&)> host;
};

}  // namespace pimora
