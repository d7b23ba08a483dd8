#include "script/object/types/function.h"

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "base/text/wide_string.h"
#include "script/object/dump_text.h"
#include "script/object/messages.h"
#include "script/object/value_context.h"

namespace pimora {
namespace {

bool CanBeSaved(FunctionKind kind) {
  return kind == FunctionKind::kIndexed || kind == FunctionKind::kScript;
}

EWideString DescribeTarget(const RTMFunctionEntry& entry) {
  const EWideString address(static_cast<unsigned>(entry.target), 8);
  switch (entry.kind) {
    case FunctionKind::kIndexed:
      return u"indexed call " + EWideString(static_cast<int>(entry.target));
    case FunctionKind::kScript:
      return u"script address " + address;
    case FunctionKind::kNative:
      return u"native call " + address;
    case FunctionKind::kNaked:
      return u"naked call " + address;
  }
  return {};
}

}  // namespace

void RTMFunction::SetScriptFunction(RTMValueContext& context, std::u16string_view name) {
  const std::optional<uint32_t> address = context.FindFunction(name);
  SetCodeAddress(address ? static_cast<int32_t>(*address) : -1);
}

ValuePtr RTMFunction::Duplicate() { return std::make_unique<RTMFunction>(entry_); }

ZAMError RTMFunction::Move(RTMValueContext& context, ValuePtr& source) {
  const RTMObject* value = FinalValue(source.get());
  if (!value) return kNoSourceObject;

  if (const auto* address = As<RTMInteger>(value)) {
    SetCodeAddress(static_cast<int32_t>(address->Value()));
  } else if (const auto* name = As<RTMString>(value)) {
    SetScriptFunction(context, name->View());
  } else if (const auto* function = As<RTMFunction>(value)) {
    entry_ = function->entry_;
  }
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

ZAMError RTMFunction::UnaryOperate(RTMValueContext&, UnaryOperator) {
  return u"定義されていない Function 型の単項演算子です。";
}

ZAMError RTMFunction::Operate(RTMValueContext&, BinaryOperator, ValuePtr&) {
  return u"定義されていない Function 型の演算です。";
}

ZAMError RTMFunction::Compare(RTMValueContext&, int32_t&, Comparison, RTMObject&) {
  return u"定義されていない Function 型の比較です。";
}

ZAMError RTMFunction::FindMemberFunction(RTMValueContext&, int32_t&, std::u16string_view) {
  return kUnknownMemberFunction;
}

ZAMError RTMFunction::CallMemberFunction(RTMValueContext&, int32_t, ValueList&) {
  return kBadMemberFunctionIndex;
}

ZAMError RTMFunction::Save(ZAMFileObject& file, RTMValueContext& context) {
  if (!CanBeSaved(entry_.kind)) return RTMObject::Save(file, context);
  BinaryWriter out(file);
  out.WriteI32(static_cast<int32_t>(entry_.kind));
  out.WriteI32(static_cast<int32_t>(entry_.target));
  return out.Result(kObjectSaveFailed);
}

ZAMError RTMFunction::Load(ZAMFileObject& file, RTMValueContext&) {
  BinaryReader in(file);
  const auto kind = static_cast<FunctionKind>(in.ReadI32());
  const int32_t target = in.ReadI32();
  if (in.Failed() || !CanBeSaved(kind)) return kObjectLoadFailed;
  entry_.kind = kind;
  entry_.target = target;
  return zamErrSuccess;
}

ZAMError RTMFunction::DumpObject(EStreamBuffer& out, int, RTMValueContext&) {
  DumpText(out, DescribeTarget(entry_));
  return zamErrSuccess;
}

}  // namespace pimora
