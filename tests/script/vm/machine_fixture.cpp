/*
 * Writes bytecode into an image, runs it in a context and reduces what the script printed or
 * failed with to one UTF-8 string. The assembler emits straight into the image and notes labels
 * and jump operands by code offset; Finish patches the jumps, then commits the code and resolves
 * references. Load calls Finish, so emitting has to be over by then. Script calls to Print and
 * Host arrive in exported C functions, which reach the running test through a file-wide pointer.
 */
#include "script/vm/machine_fixture.h"

#include "platform/text/unicode.h"
#include "script/vm/calls/modules.h"

namespace pimora {
namespace {

// The constructor sets this, so with two fixtures alive the later one would receive the output of
// both.
MachineFixture* current_fixture = nullptr;

std::string Describe(RTMObject* argument) {
  const RTMObject* value = FinalValue(argument);
  if (const auto* integer = As<RTMInteger>(value)) return std::to_string(integer->Value());
  if (const auto* real = As<RTMReal>(value)) return testing::PrintToString(real->Value());
  if (const auto* string = As<RTMString>(value)) return platform::ToUtf8(string->View());
  // A null value ends up here and prints as "nothing"; other types show their type name, such as
  // <Hash>.
  return value ? "<" + platform::ToUtf8(value->GetTypeName()) + ">" : "nothing";
}

}  // namespace

// C linkage keeps the symbol's name unmangled, so a script's call to Print can be matched with
// rtm_Print by name.
extern "C" intptr_t rtm_Print(RTMContext* context, ValueList* arguments) {
  std::string& output = current_fixture->output;
  for (RTMObject* argument : *arguments) output += (output.empty() ? "" : " ") + Describe(argument);
  return MethodCall(*context, *arguments).Return().Word();
}

extern "C" intptr_t rtm_Host(RTMContext* context, ValueList* arguments) {
  MethodCall call(*context, *arguments);
  // A test must set `host` before its script calls Host: an empty std::function throws when it is
  // called.
  return current_fixture->host(*context, call).Word();
}

// ---- Assembler.

Assembler& Assembler::Words(std::initializer_list<int64_t> words) {
  // Values are cut to 32 bits, so -1 is written as 0xFFFFFFFF and callers can pass signed or
  // unsigned numbers without narrowing errors.
  for (const int64_t word : words) image_.EmitWord(static_cast<uint32_t>(word));
  return *this;
}

Assembler& Assembler::Constant(Name text) {
  image_.EmitConstString(text);
  return *this;
}

void Assembler::Declare(const Declaration& declaration) {
  image_.EmitByte(declaration.type);
  if (declaration.type == RTMOperandType::kNamedObject) Constant(declaration.type_name);
  // The index is looked up while emitting, so the class must be in the image before code that
  // mentions it.
  if (declaration.type == RTMOperandType::kClassObject) {
    Words({image_.FindClassIndex(declaration.type_name)});
  }
  Constant(declaration.name);
}

Assembler& Assembler::Function(Name name, std::initializer_list<Declaration> parameters) {
  // The address is taken before Enter emits anything, so a call starts at the function's own
  // opEnter.
  EXPECT_OK(image_.AddFunction(name, image_.GetCodeLength(), 0));
  return Enter(name, parameters);
}

Assembler& Assembler::Enter(Name name, std::initializer_list<Declaration> parameters) {
  Op(opEnter).Constant(name).Words({std::ssize(parameters)});
  for (const Declaration& parameter : parameters) Declare(parameter);
  return *this;
}

Assembler& Assembler::New(Declaration variable, RTMStorage storage) {
  Op(opNew, storage).Declare(variable);
  return *this;
}

Assembler& Assembler::Int(int32_t value) {
  return Op(opLoad, RTMStorage::kImmediate, RTMOperandType::kInteger).Words({value});
}

Assembler& Assembler::Real(double value) {
  Op(opLoad, RTMStorage::kImmediate, RTMOperandType::kReal);
  image_.EmitBytes(&value, sizeof value);
  return *this;
}

Assembler& Assembler::Text(Name text) {
  return Op(opLoad, RTMStorage::kImmediate, RTMOperandType::kString).Constant(text);
}

Assembler& Assembler::Instance(Name class_name) {
  return Op(opLoad, RTMStorage::kImmediate, RTMOperandType::kClassObject)
      .Words({image_.FindClassIndex(class_name)});
}

Assembler& Assembler::Load(Name name, RTMStorage storage) {
  return Op(opLoad, storage, RTMSelector::kName).Constant(name);
}

Assembler& Assembler::Call(Name name, uint32_t count, RTMCallKind kind) {
  return Op(opCall, kind).Words({count}).Constant(name);
}

Assembler& Assembler::Label(int label) {
  // The offset of whatever is emitted next. Reusing a number replaces the earlier offset, even for
  // jumps already emitted.
  labels_[label] = image_.GetCodeLength();
  return *this;
}

Assembler& Assembler::Target(int label) {
  // Remembers where the operand word sits; the zero written there holds the place until Finish.
  jumps_[image_.GetCodeLength()] = label;
  return Words({0});
}

Assembler& Assembler::Try(int catch_label) {
  // A try frame is an opEnter whose count word is kTryFrame instead of a number of parameters,
  // followed by one byte and the jump to the handler.
  Op(opEnter).Constant(u"@TRY").Words({kTryFrame});
  image_.EmitByte(0);
  return Target(catch_label);
}

void Assembler::Finish() {
  for (const auto& [operand, label] : jumps_) {
    // Distances count from the end of the operand. An operand at 10 and a label at 20 give 20 - 10
    // - 4 = 6; a label behind the operand wraps to a negative 32-bit distance. A label that was
    // never placed makes at() throw.
    image_.PatchWord(operand, labels_.at(label) - operand - sizeof(uint32_t));
  }
  image_.CommitCode();
  EXPECT_OK(image_.ResolveReferences());
}

// ---- MachineFixture.

MachineFixture::MachineFixture() { current_fixture = this; }

// Runs before the members are destroyed, while the image is still alive.
MachineFixture::~MachineFixture() { context.Terminate(true); }

ZAMError MachineFixture::Load() {
  code.Finish();
  return context.LoadImage(image, true);
}

std::string MachineFixture::RunMain() {
  const ZAMError error = Load();
  // A failed load is reported like a failed run, and `main` is not called.
  return TakeOutput(error.Failed() ? error : context.CallFunction(AddressOf(u"main"), {}));
}

std::string MachineFixture::TakeOutput(ZAMError error) {
  if (error.Failed()) output += "!" + platform::ToUtf8(error.Text());
  // Hands over the text and leaves `output` empty for the next call.
  return std::exchange(output, {});
}

RTMClassInfo& MachineFixture::AddClass(std::u16string_view name, uint32_t flags,
                                       std::initializer_list<RTMClassInfo*> bases) {
  auto class_info = std::make_unique<RTMClassInfo>();
  class_info->SetName(name);
  class_info->SetFullName(name);
  class_info->SetFlags(flags);
  for (RTMClassInfo* base : bases) class_info->AddBaseClass({.class_info = base});
  // The bases have to be in place before the layout is built from them.
  class_info->BuildLayout();
  // The image owns the class from here on, and callers may go on adding members through the
  // reference.
  return *image.GetClass(image.AddClass(std::move(class_info)));
}

void MachineFixture::AddMethod(RTMClassInfo& class_info, std::u16string_view name, uint32_t flags) {
  RTMPrototypeInfo prototype;
  prototype.SetName(name);
  prototype.SetFullName(class_info.GetFullName() + u"::" + std::u16string(name));
  prototype.SetFlags(flags);
  EXPECT_OK(class_info.DefineFunction(prototype));
}

}  // namespace pimora
