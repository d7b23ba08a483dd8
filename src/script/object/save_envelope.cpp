// The envelope around every saved value:
//
//   u8 kind       a type code, or 255 for no value (nothing follows)
//   u32 length    kind 0 only: the type name under which the value is created again,
//   u16 name[]    in UTF-16
//   payload       whatever the value's Save writes

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "script/object/messages.h"
#include "script/object/runtime/nesting.h"
#include "script/object/runtime/save_scope.h"
#include "script/object/value_context.h"

namespace pimora {
namespace {

constexpr uint8_t kNoValue = 0xFF;

// The classes built on RTMArray share its type code, but have payloads of their own.
TypeCode SavedKind(const RTMObject& object) {
  const bool derived_from_array =
      object.Type() == TypeCode::kArray && object.GetTypeName() != RTMArray::kTypeName;
  return derived_from_array ? TypeCode::kObject : object.Type();
}

// Kept out of LoadObject, whose stack frame every level of nesting pays for.
ZAMError CreateFromEnvelope(ZAMFileObject& file, RTMValueContext& context, ValuePtr& object) {
  BinaryReader in(file);
  const uint8_t kind = in.ReadU8();
  if (in.Failed()) return kObjectLoadFailed;
  if (kind == kNoValue) return zamErrSuccess;

  const auto type = static_cast<TypeCode>(kind);
  if (type > TypeCode::kString && type != TypeCode::kFunction) {
    return u"オブジェクトの型が不正です。";
  }
  const std::u16string type_name = type == TypeCode::kObject ? in.ReadCountedWideText() : u"";
  if (in.Failed()) return kObjectLoadFailed;

  object = context.CreateObject(type, type_name);
  return object ? zamErrSuccess : u"オブジェクトを生成できませんでした。";
}

ZAMError WriteEnvelope(ZAMFileObject& file, const RTMObject* object) {
  BinaryWriter out(file);
  if (object) {
    const TypeCode kind = SavedKind(*object);
    out.WriteU8(static_cast<uint8_t>(kind));
    if (kind == TypeCode::kObject) out.WriteCountedWideText(object->GetTypeName());
  } else {
    out.WriteU8(kNoValue);
  }
  return out.Result(kObjectSaveFailed);
}

}  // namespace

ZAMError RTMValueContext::SaveObject(ZAMFileObject& file, RTMObject* object) {
  const NestingLevel nesting;
  if (nesting.TooDeep()) return NestingLevel::kTooDeep;
  RETURN_IF_ERROR(WriteEnvelope(file, object));
  if (!object) return zamErrSuccess;

  SaveScope scope;
  scope.PrepareSavedValue(*object);
  return object->Save(file, *this);
}

ZAMError RTMValueContext::LoadObject(ZAMFileObject& file, ValuePtr& object) {
  object.reset();
  const NestingLevel nesting;
  if (nesting.TooDeep()) return NestingLevel::kTooDeep;

  ValuePtr loaded;
  RETURN_IF_ERROR(CreateFromEnvelope(file, *this, loaded));
  if (loaded) RETURN_IF_ERROR(loaded->Load(file, *this));
  object = std::move(loaded);
  return zamErrSuccess;
}

void RTMValueContext::PrepareSave() {
  SaveScope scope;
  if (RTMGlobal* globals = GetGlobalTable()) scope.Prepare(*globals);
  if (RTMGlobal* data = GetDataTable()) scope.Prepare(*data);
  scope.Prepare(stack_);
  scope.Prepare(argument_array_);
}

}  // namespace pimora
