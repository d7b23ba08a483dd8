/*
 * Implements a script context that has no image: it makes and recycles values, reads call
 * arguments and answers every request for a function with an error or nothing. Creation goes from
 * a type code or name to a built-in value, and from there to CreateExtendedObject for the names
 * left over. Values that the inline fast path in the header cannot recycle come to
 * ReleaseEntangledValue, which empties them before they return to their pool. The argument readers
 * are static and share one pattern: resolve the argument, fall back to the default on null,
 * convert, or report a type error.
 */
#include "script/object/value_context.h"

#include "base/math/rounding.h"
#include "base/text/characters.h"
#include "script/object/runtime/nesting.h"
#include "script/object/runtime/vendral_script.h"
#include "script/object/types/function.h"
#include "script/object/types/structure.h"
#include "script/object/values/hash.h"

namespace pimora {
namespace {

constexpr ZAMError kBadFunctionEntry = u"不正な関数エントリです。";

struct BuiltinType {
  std::u16string_view name;
  TypeCode type;
};

// Several names may share a code: Int, Int64 and Integer all make the same type, and Object makes
// a Reference.
constexpr BuiltinType kBuiltinTypes[] = {
    {u"Array", TypeCode::kArray},     {u"Boolean", TypeCode::kBoolean},
    {u"Hash", TypeCode::kHash},       {u"Int", TypeCode::kInteger},
    {u"Int16", TypeCode::kInt16},     {u"Int32", TypeCode::kInt32},
    {u"Int64", TypeCode::kInteger},   {u"Int8", TypeCode::kInt8},
    {u"Integer", TypeCode::kInteger}, {u"Object", TypeCode::kReference},
    {u"Real", TypeCode::kReal},       {u"Reference", TypeCode::kReference},
    {u"String", TypeCode::kString},   {u"Uint16", TypeCode::kUint16},
    {u"Uint32", TypeCode::kUint32},   {u"Uint8", TypeCode::kUint8},
};

TypeCode TypeCodeOfName(std::u16string_view name) {
  for (const BuiltinType& builtin : kBuiltinTypes) {
    if (EqualsNoCase(builtin.name, name)) return builtin.type;
  }
  // Means "not built in", and sends CreateObject on to CreateExtendedObject.
  return TypeCode::kObject;
}

// The value as a T. An object of a script or plug-in class may answer with one that it holds.
template <typename T>
T* AsOrHeld(RTMObject& value) {
  if (T* direct = As<T>(&value)) return direct;
  return As<T>(value.CastByTypeName(T::kTypeName));
}

}  // namespace

RTMValueContext::RTMValueContext() = default;
RTMValueContext::~RTMValueContext() = default;

// ---- Pools.

void RTMValueContext::Dispose(ValuePtr value) { DisposeValue(std::move(value)); }

void RTMValueContext::ReleaseEntangledValue(ValuePtr value) {
  // Contents and header must be cleared before Give, because Take hands a spare out as it is.
  // NewString, for one, sets no text when given an empty one, so old text left here would show up
  // in the new value.
  const auto recycle = [&]<typename T>(ValuePool<T>& pool) {
    T& spare = static_cast<T&>(*value.release());
    spare.ReleaseContents(*this);
    if (!spare.HasCleanHeader()) spare.ClearHeader();
    pool.Give(&spare);
  };
  switch (value->Type()) {
    case TypeCode::kReference:
      return recycle(references_);
    case TypeCode::kInteger:
      return recycle(integers_);
    case TypeCode::kReal:
      return recycle(reals_);
    case TypeCode::kString:
      return recycle(strings_);
    default:
      // Other types have no pool and end here, with this context passed along, which Dispose does
      // not do.
      return DisposeValue(std::move(value), this);
  }
}

// ---- Argument readers.

ZAMError RTMValueContext::GetIntegerArgument(int32_t& value, const ValueList& arguments,
                                             size_t index, int32_t default_value) {
  // Keeps the low 32 bits without a range check, so 4294967297 arrives as 1. On an error `value`
  // is left untouched.
  int64_t wide = 0;
  RETURN_IF_ERROR(GetInteger64Argument(wide, arguments, index, default_value));
  value = static_cast<int32_t>(wide);
  return zamErrSuccess;
}

ZAMError RTMValueContext::GetInteger64Argument(int64_t& value, const ValueList& arguments,
                                               size_t index, int64_t default_value) {
  RTMObject* argument = FinalValue(arguments.At(index));
  if (!argument) {
    value = default_value;
  } else if (const auto* real = As<RTMReal>(argument)) {
    value = RoundDoubleToInt64(real->Value());
  } else if (const auto* integer = AsOrHeld<RTMInteger>(*argument)) {
    value = integer->Value();
  } else {
    return u"整数型引数に不正な型のオブジェクトが渡されました。";
  }
  return zamErrSuccess;
}

ZAMError RTMValueContext::GetRealArgument(double& value, const ValueList& arguments, size_t index,
                                          double default_value) {
  RTMObject* argument = FinalValue(arguments.At(index));
  if (!argument) {
    value = default_value;
  } else if (const auto* integer = As<RTMInteger>(argument)) {
    // A double holds integers exactly only up to 2^53, so 9007199254740993 becomes
    // 9007199254740992.
    value = static_cast<double>(integer->Value());
  } else if (const auto* real = AsOrHeld<RTMReal>(*argument)) {
    value = real->Value();
  } else {
    return u"実数型引数に不正な型のオブジェクトが渡されました。";
  }
  return zamErrSuccess;
}

ZAMError RTMValueContext::GetStringArgument(std::u16string_view& text, const ValueList& arguments,
                                            size_t index, std::u16string_view default_text) {
  RTMObject* argument = FinalValue(arguments.At(index));
  if (!argument) {
    text = default_text;
  } else if (const auto* string = AsOrHeld<RTMString>(*argument)) {
    // No characters are copied here, so the view must not be used after the argument's text
    // changes or ends.
    text = string->View();
  } else {
    return u"文字列型引数に不正な型のオブジェクトが渡されました。";
  }
  return zamErrSuccess;
}

// Null stands both for a missing argument and for one of the wrong type; a caller that must tell
// them apart has to check the count itself.
RTMObject* RTMValueContext::GetObjectArgument(const ValueList& arguments, size_t index,
                                              std::u16string_view type_name) {
  RTMObject* argument = FinalValue(arguments.At(index));
  return argument ? argument->CastByTypeName(type_name) : nullptr;
}

ZAMError RTMValueContext::ComposeError(std::u16string message) {
  // The text moves into the member first, so that the returned pointer outlives the parameter.
  error_text_ = std::move(message);
  return error_text_.c_str();
}

// ---- Creating values.

ValuePtr RTMValueContext::CreateObject(TypeCode type, std::u16string_view type_name,
                                       std::optional<uint32_t>* constructor) {
  // Clears what the caller's variable held before, so that no stale address is taken for a
  // constructor. This class sets none.
  if (constructor) constructor->reset();
  // The name is looked up only for kObject; with a built-in code it is ignored.
  if (type == TypeCode::kObject) type = TypeCodeOfName(type_name);

  switch (type) {
    case TypeCode::kReference:
      return NewReference();
    case TypeCode::kArray:
      return std::make_unique<RTMArray>();
    case TypeCode::kHash:
      return std::make_unique<RTMHash>();
    case TypeCode::kReal:
      return NewReal();
    case TypeCode::kString:
      return NewString();
    case TypeCode::kFunction:
      return std::make_unique<RTMFunction>(RTMFunctionEntry{.kind = FunctionKind::kScript});
    case TypeCode::kInteger:
    case TypeCode::kInteger64:
    case TypeCode::kBoolean:
    case TypeCode::kInt8:
    case TypeCode::kUint8:
    case TypeCode::kInt16:
    case TypeCode::kUint16:
    case TypeCode::kInt32:
    case TypeCode::kUint32:
      // All integer types are one class and differ only in the mask, which comes from the type
      // code.
      return NewInteger(0, RTMInteger::MaskOfTypeCode(type));
    default:
      return CreateExtendedObject(type_name);
  }
}

ValuePtr RTMValueContext::CreateExtendedObject(std::u16string_view type_name) {
  // Tested before the registered classes, so a host class of the same name would not be reached.
  if (EqualsNoCase(type_name, RTMGlobal::kTypeName)) return std::make_unique<RTMGlobal>();
  const HostClassFactory factory = FindHostClass(type_name);
  return factory ? factory(*this) : nullptr;
}

// There is no image to search for a class, so the result is a dynamic structure whatever the name.
std::unique_ptr<RTMStructure> RTMValueContext::CreateStructure(std::u16string_view type_name) {
  return std::make_unique<RTMStructure>(type_name);
}

// ---- Without an image.

std::optional<uint32_t> RTMValueContext::FindFunction(std::u16string_view /*name*/) {
  return std::nullopt;
}

ZAMError RTMValueContext::CallFunctionByName(std::u16string_view name) {
  return ComposeError(u"関数 '" + std::u16string(name) + u"' が見つかりません。");
}

ZAMError RTMValueContext::EnterFunction(uint32_t /*address*/) { return kBadFunctionEntry; }

// Fails before touching `result`, which keeps what the caller put there.
ZAMError RTMValueContext::CallNested(uint32_t /*address*/, const ValueList& /*arguments*/,
                                     ValuePtr& /*result*/) {
  return kBadFunctionEntry;
}

}  // namespace pimora
