// Creating values by name, by class and from a prototype.
#include "script/object/runtime/nesting.h"
#include "script/object/types/structure.h"
#include "script/object/values/hash.h"
#include "script/vm/calls/modules.h"
#include "script/vm/context.h"
#include "script/vm/image/execution_image.h"
#include "script/vm/messages.h"

namespace pimora {

// ---- By name.

ValuePtr RTMContext::CreateObject(TypeCode type, std::u16string_view type_name,
                                  std::optional<uint32_t>* constructor) {
  // The base context goes first, so a name it can make never reaches the lookup of a script
  // function below.
  if (ValuePtr object = RTMValueContext::CreateObject(type, type_name, constructor)) return object;

  // A dynamic structure is declared by nothing but its constructor.
  const std::optional<uint32_t> address = FindFunction(JoinTexts({type_name, u"::", type_name}));
  if (!address) return nullptr;
  // The constructor is only reported here, not run. For a type named Foo this is the address of
  // Foo::Foo, and CreateNamedFromPrototype calls it once it holds the object.
  if (constructor) *constructor = address;
  return std::make_unique<RTMStructure>(type_name);
}

ValuePtr RTMContext::CreateExtendedObject(std::u16string_view type_name) {
  if (ValuePtr host_object = RTMValueContext::CreateExtendedObject(type_name)) return host_object;

  // A native class only describes what a module has to make.
  RTMClassInfo* class_info = image_ ? image_->FindClass(type_name) : nullptr;
  // An enumerator passes even when native, because CreateClassObject replaces it with an object of
  // its first base. Other native classes go on to the modules by name.
  if (class_info && (!class_info->IsNative() || class_info->IsEnumerator())) {
    return CreateClassObject(*class_info);
  }
  return CreateModuleObject(*this, type_name);
}

std::unique_ptr<RTMStructure> RTMContext::CreateStructure(std::u16string_view type_name) {
  RTMClassInfo* class_info = image_ ? image_->FindClass(type_name) : nullptr;
  if (!class_info) return RTMValueContext::CreateStructure(type_name);
  if (class_info->IsNative() || class_info->IsAbstract()) return nullptr;

  auto structure = std::make_unique<RTMStructure>();
  // A structure whose members could not all be made is destroyed here, so callers get either a
  // complete one or null.
  return InitializeMembers(*structure, *class_info).Succeeded() ? std::move(structure) : nullptr;
}

// ---- By class.

ValuePtr RTMContext::CreateClassObject(RTMClassInfo& class_info) {
  // The level must stay alive until the return, since member creation comes back here through
  // InitializeMembers, CreateFromPrototype and CreateNamedFromPrototype.
  const NestingLevel level;  // A damaged image's class can hold itself, or be its own base.
  if (level.TooDeep()) return nullptr;

  if (class_info.IsEnumerator()) {
    const std::span<const RTMBaseClass> bases = class_info.GetBaseClasses();
    // Without a resolved first base there is no name to create by, so the result is a Reference
    // that is given no referent.
    if (bases.empty() || !bases.front().class_info) return NewReference();
    return CreateObject(TypeCode::kObject, bases.front().class_info->GetFullName());
  }
  if (class_info.IsNative()) return CreateObject(TypeCode::kObject, class_info.GetFullName());
  if (class_info.IsAbstract()) return nullptr;

  auto instance = std::make_unique<RTMStructure>();
  return InitializeMembers(*instance, class_info).Succeeded() ? std::move(instance) : nullptr;
}

ZAMError RTMContext::InitializeMembers(RTMStructure& structure, RTMClassInfo& class_info) {
  structure.SetClassInfo(&class_info);
  // The structure is new, so each member goes in at the end; one that fails leaves it unused.
  ValueList& members = structure.Elements();
  members.Reserve(class_info.GetMemberCount());

  for (const RTMTypeDescriptor& type : class_info.GetMembers()) {
    ValuePtr member;
    // A member without a prototype fails as well, and with it the whole structure. The specific
    // error is dropped, as callers only test for success and CreateNamedFromPrototype composes its
    // own message.
    if (CreateFromPrototype(member, type.prototype.get()).Failed()) return zamErrGeneral;
    if (auto* reference = As<RTMReference>(member.get())) {
      // The size is read before the push, so it equals the index this member is about to take:
      // with two members in place the Reference records 2, and after the push it would be 3.
      reference->SetHolder(structure, static_cast<uint32_t>(members.size()));
    }
    members.Push(std::move(member));
  }
  return zamErrSuccess;
}

// ---- From a prototype.

ZAMError RTMContext::CreateFromPrototype(ValuePtr& object, RTMObject* prototype) {
  // Clearing first keeps a failure below from leaving the caller's earlier value in place.
  object.reset();
  if (!prototype) return u"void なオブジェクトは生成できません。";
  const NestingLevel level;
  if (level.TooDeep()) return NestingLevel::kTooDeep;

  switch (prototype->Type()) {
    case TypeCode::kObject:
      return CreateNamedFromPrototype(object, *prototype);
    case TypeCode::kReference:
      // The prototype's own referent is not carried over; each Reference made this way starts
      // afresh.
      object = NewReference();
      return zamErrSuccess;
    case TypeCode::kArray:
      return CreateArrayFromPrototype(object, *As<RTMArray>(prototype));
    case TypeCode::kHash:
      return CreateHashFromPrototype(object, *As<RTMHash>(prototype));
    case TypeCode::kInteger:
      object = NewInteger(As<RTMInteger>(prototype)->Value(), As<RTMInteger>(prototype)->Mask());
      return zamErrSuccess;
    case TypeCode::kReal:
      object = NewReal(As<RTMReal>(prototype)->Value());
      return zamErrSuccess;
    case TypeCode::kString:
      object = NewString(As<RTMString>(prototype)->View());
      return zamErrSuccess;
    default:
      return kBadTypeInformation;
  }
}

ZAMError RTMContext::CreateNamedFromPrototype(ValuePtr& object, RTMObject& prototype) {
  const std::u16string_view type_name = prototype.GetTypeName();
  RTMClassInfo* class_info = prototype.GetClassInfo();
  // A script class is built from its member list, and no constructor is called on this path. Only
  // the creation by name below can report one to run.
  if (class_info && !class_info->IsNative()) {
    object = CreateClassObject(*class_info);
    if (object) return zamErrSuccess;
    return ComposeError(JoinTexts({type_name, u" クラスオブジェクトの生成に失敗しました。"}));
  }

  std::optional<uint32_t> constructor;
  object = CreateObject(TypeCode::kObject, type_name, &constructor);
  if (!object) return ComposeError(JoinTexts({type_name, u" オブジェクトの生成に失敗しました。"}));
  if (!constructor) return zamErrSuccess;

  ValueList arguments;
  // The new object is the constructor's only argument, passed by Reference, while ownership stays
  // with the caller's pointer throughout the call.
  arguments.Push(NewReference(object.get()));
  ValuePtr ignored_result;
  // CallNested puts back the program counter and the pending arguments afterwards, so this also
  // works in the middle of an instruction. A failing constructor makes the creation fail, though
  // the object is already set.
  return CallNested(*constructor, arguments, ignored_result);
}

// The prototype's elements are the variable's constant initialiser.
ZAMError RTMContext::CreateArrayFromPrototype(ValuePtr& object, const RTMArray& prototype) {
  auto array = std::make_unique<RTMArray>();
  array->SetBound(prototype.Bound());
  ValuePtr value;
  if (prototype.ElementPrototype()) {
    RETURN_IF_ERROR(CreateFromPrototype(value, prototype.ElementPrototype()));
    array->SetElementPrototype(std::move(value));
  }
  for (RTMObject* element : prototype.Elements()) {
    if (element) RETURN_IF_ERROR(CreateFromPrototype(value, element));
    // The exchange leaves the value empty for the next round, so a null element is pushed as null
    // and later ones keep their index: 1, null, 3 gives three elements again.
    array->Elements().Push(std::exchange(value, nullptr));
  }
  // Handed over only when complete, so a failing element discards the partial array and the
  // caller's pointer stays empty.
  object = std::move(array);
  return zamErrSuccess;
}

ZAMError RTMContext::CreateHashFromPrototype(ValuePtr& object, const RTMHash& prototype) {
  auto hash = std::make_unique<RTMHash>();
  // Unlike an array, a hash takes over only the prototype for its elements; any entries of the
  // prototype itself are not copied.
  if (prototype.ElementPrototype()) {
    ValuePtr element;
    RETURN_IF_ERROR(CreateFromPrototype(element, prototype.ElementPrototype()));
    hash->SetElementPrototype(std::move(element));
  }
  object = std::move(hash);
  return zamErrSuccess;
}

}  // namespace pimora
