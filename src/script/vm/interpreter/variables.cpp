// Declaring, loading and assigning variables, and selecting elements.
#include "script/object/types/function.h"
#include "script/object/types/structure.h"
#include "script/object/values/hash.h"
#include "script/vm/interpreter/interpreter.h"

namespace pimora {
namespace {

constexpr ZAMError kBadSelector = u"不正な要素参照です。";

// Whether releasing this operand ends the container that it is or designates.
bool IsTemporary(const RTMObject& operand) {
  const auto* reference = As<RTMReference>(&operand);
  // A popped operand that is not a Reference is the container itself, so its release ends it.
  if (!reference) return true;
  const ReferenceLock lock;
  const RTMObject* owned = reference->OwnedValue();
  return owned && !reference->HasReferrers() && owned->FirstReferrer() == reference &&
         !reference->NextReferrer();
}

// `place` is a Hash entry or an element index, the two forms in which SelectElement() knows where
// the new element belongs.
template <typename Container, typename Place>
ValuePtr NewPendingReference(RTMContext& context, Container& container, Place& place) {
  std::unique_ptr<RTMReference> reference = context.NewReference();
  reference->SetPendingTarget(container, place);
  return reference;
}

}  // namespace

// ---- opNew.

ZAMError Interpreter::New() {
  const auto storage = code_.Read<RTMStorage>();
  const TypeOperand type = ReadTypeOperand(code_.Read<RTMOperandType>());
  const InternedName name = ReadNameOperand();
  RETURN_IF_ERROR(code_.Result());

  ValuePtr value;
  // Filled in by CreateObject() when the new object has a constructor in script code to run. The
  // class branch does not pass it on, so a class object starts no constructor from here.
  std::optional<uint32_t> constructor;
  if (type.type == RTMOperandType::kClassObject) {
    RTMClassInfo* class_info = ClassAt(type.class_index);
    if (!class_info) return kBadClassOperand;
    value = context_.CreateClassObject(*class_info);
    if (!value) return u"クラスの作成に失敗しました。";
  } else {
    value = context_.CreateObject(static_cast<TypeCode>(type.type), type.name.View(), &constructor);
    if (!value) return u"変数の作成に失敗しました。";
  }

  // Taken before the move below empties `value`; the constructor still needs the object once its
  // container has it.
  RTMObject& variable = *value;
  if (auto* reference = As<RTMReference>(&variable)) reference->SetVariable(true);
  RETURN_IF_ERROR(AddVariable(storage, name, std::move(value)));
  return constructor ? StartConstructor(*constructor, variable) : zamErrSuccess;
}

// Only the stack and the `this` object can gain variables. What FindThis() gives is followed to
// its final value, and anything but a structure there counts as no `this` at all.
ZAMError Interpreter::AddVariable(RTMStorage storage, InternedName name, ValuePtr value) {
  if (storage == RTMStorage::kStack) return stack_.AddVariable(name, std::move(value));
  if (storage != RTMStorage::kThis) return u"変数作成命令の記憶クラスが不正です。";

  auto* structure = CastTo<RTMStructure>(FinalValue(stack_.FindThis()));
  return structure ? structure->AddMember(name.View(), std::move(value)) : kThisNotFound;
}

// The object must already be in its container or on the stack, since the argument made here is a
// plain Reference to it. Arguments still pending are dropped, so the constructor gets that
// Reference as its only one.
ZAMError Interpreter::StartConstructor(uint32_t address, RTMObject& object) {
  ValuePtr self = context_.NewReference(&object);
  context_.PendingArguments().Clear();
  context_.PendingArguments().Push(std::move(self));
  return context_.EnterFunction(address);
}

// ---- opLoad.

ZAMError Interpreter::Load() {
  const auto storage = code_.Read<RTMStorage>();
  if (storage == RTMStorage::kImmediate) return LoadImmediate();

  RTMObject* container = nullptr;
  RTMObject* variable = nullptr;
  RETURN_IF_ERROR(FindStorage(storage, container));
  RETURN_IF_ERROR(FindVariable(*container, variable));
  if (!variable) return u"変数が見つかりません。";
  // A Reference is pushed, not the value, so that a following store or element selection reaches
  // the variable itself.
  stack_.PushObject(context_.NewReference(variable));
  return zamErrSuccess;
}

ZAMError Interpreter::FindStorage(RTMStorage storage, RTMObject*& container) {
  switch (storage) {
    case RTMStorage::kStack:
      container = &stack_;
      return zamErrSuccess;
    case RTMStorage::kThis:
      container = stack_.FindThis();
      return container ? zamErrSuccess : kThisNotFound;
    case RTMStorage::kGlobal:
      container = context_.GetGlobalTable();
      return zamErrSuccess;
    case RTMStorage::kData:
      container = context_.GetDataTable();
      return zamErrSuccess;
    case RTMStorage::kAutomatic:
      return kBadSelector;
    default:
      return u"不正な記憶クラスです。";
  }
}

ZAMError Interpreter::FindVariable(RTMObject& container, RTMObject*& variable) {
  const auto selector = code_.Read<RTMSelector>();
  // The selector decides which operand follows it, so each is read only for its own selector. Both
  // reads come before the single check of Result(), and an unknown selector is turned down after
  // it.
  const int32_t index = selector == RTMSelector::kIndex ? code_.Read<int32_t>() : 0;
  const InternedName name = selector == RTMSelector::kName ? ReadNameOperand() : InternedName();
  RETURN_IF_ERROR(code_.Result());

  int32_t element_index = 0;
  switch (selector) {
    case RTMSelector::kContainer:
      variable = &container;
      return zamErrSuccess;
    case RTMSelector::kIndex:
      RETURN_IF_ERROR(container.CheckElementIndex(element_index, index));
      break;
    case RTMSelector::kName:
      if (const ZAMError error = container.GetElementIndexByName(element_index, name.View());
          error.Failed()) {
        return context_.ComposeError(JoinTexts({u"変数参照：", name.View(), u"\n", error.Text()}));
      }
      break;
    default:
      return kBadSelector;
  }
  // This may be null although the method succeeds; Load() reports that case.
  variable = container.GetElement(element_index);
  return zamErrSuccess;
}

ZAMError Interpreter::LoadImmediate() {
  const auto type = code_.Read<RTMOperandType>();
  // These two may have a constructor to enter, which needs the object on the stack first, so they
  // do not go through ReadImmediateValue().
  if (type == RTMOperandType::kNamedObject || type == RTMOperandType::kClassObject) {
    return LoadObject(type);
  }
  ValuePtr value;
  const ZAMError error = ReadImmediateValue(type, value);
  // The reader's failure is reported before the other error: where the code ends early, reads give
  // zero, so `value` and `error` may both stem from operands that were not there. Nothing is
  // pushed until both checks pass.
  RETURN_IF_ERROR(code_.Result());
  RETURN_IF_ERROR(error);
  stack_.PushObject(std::move(value));
  return zamErrSuccess;
}

ZAMError Interpreter::LoadObject(RTMOperandType type) {
  const TypeOperand operand = ReadTypeOperand(type);
  RETURN_IF_ERROR(code_.Result());

  ValuePtr value;
  std::optional<uint32_t> constructor;
  if (type == RTMOperandType::kClassObject) {
    RTMClassInfo* class_info = ClassAt(operand.class_index);
    if (!class_info) return u"クラス情報が見つかりません。";
    value = context_.CreateClassObject(*class_info);
    if (!value) return u"クラスの生成に失敗しました。";
  } else {
    value = context_.CreateObject(TypeCode::kObject, operand.name.View(), &constructor);
    if (!value) return u"即値をロードできませんでした。";
  }

  RTMObject& object = *value;
  // The push comes before the constructor is entered, so the object has an owner while the
  // constructor works on it through a Reference.
  stack_.PushObject(std::move(value));
  return constructor ? StartConstructor(*constructor, object) : zamErrSuccess;
}

ZAMError Interpreter::ReadImmediateValue(RTMOperandType type, ValuePtr& value) {
  const auto give = [&value](ValuePtr immediate) {
    value = std::move(immediate);
    return zamErrSuccess;
  };
  switch (type) {
    case RTMOperandType::kReference:
    case RTMOperandType::kArray:
    case RTMOperandType::kHash:
      // These carry no operand beyond their type. The cast relies on RTMOperandType and TypeCode
      // using the same numbers for them, as New() does too.
      return give(context_.CreateObject(static_cast<TypeCode>(type), {}));
    case RTMOperandType::kBoolean:
    case RTMOperandType::kInt8:
      // The type that is read settles the sign: the byte 0xFF gives -1 here and 255 under kUint8.
      return give(context_.NewInteger(code_.Read<int8_t>()));
    case RTMOperandType::kUint8:
      return give(context_.NewInteger(code_.Read<uint8_t>()));
    case RTMOperandType::kInt16:
      return give(context_.NewInteger(code_.Read<int16_t>()));
    case RTMOperandType::kUint16:
      return give(context_.NewInteger(code_.Read<uint16_t>()));
    case RTMOperandType::kInteger:
    case RTMOperandType::kInt32:
      return give(context_.NewInteger(code_.Read<int32_t>()));
    case RTMOperandType::kUint32:
      return give(context_.NewInteger(code_.Read<uint32_t>()));
    case RTMOperandType::kInteger64:
      return give(context_.NewInteger(code_.Read<int64_t>()));
    case RTMOperandType::kReal:
      return give(context_.NewReal(code_.Read<double>()));
    case RTMOperandType::kString: {
      std::unique_ptr<RTMString> string = context_.NewString();
      ReadStringOperand(*string);
      return give(std::move(string));
    }
    case RTMOperandType::kFunction: {
      RTMFunctionEntry entry{.kind = static_cast<FunctionKind>(code_.Read<uint8_t>())};
      entry.target = code_.Read<int32_t>();
      // The target is read before the entry is judged, so the counter has passed the whole operand
      // either way. For a native target `value` stays null.
      return HasNativeTarget(entry) ? kBadNativeCall : give(std::make_unique<RTMFunction>(entry));
    }
    default:
      return kBadTypeInformation;
  }
}

// ---- opStore.

ZAMError Interpreter::Store() {
  const auto operation = code_.Read<uint8_t>();
  RETURN_IF_ERROR(code_.Result());

  ValuePtr source = stack_.PopObject();
  if (!source) return u"ストア命令にソースオペランドが見つかりません。";
  // The destination is only looked at, not popped, so it stays on the stack as the result of the
  // assignment.
  RTMObject* destination = stack_.TopObject();
  if (!destination) return u"ストア命令にデスティネーションオペランドが見つかりません。";
  if (TakesScalar(*destination)) SecureOperand(source);

  if (operation != kPlainAssignment) {
    // A compound assignment works on the destination in place. Without a substitute the result is
    // already there; otherwise the substitute becomes the source and goes through the same Move()
    // as a plain assignment.
    RETURN_IF_ERROR(destination->Operate(context_, static_cast<BinaryOperator>(operation), source));
    source = destination->TakeSubstitute();
    if (!source) return zamErrSuccess;
  }
  return destination->Move(context_, source);
}

// ---- opElement and opElementIndirect.

ZAMError Interpreter::Element() {
  const auto selector = code_.Read<RTMSelector>();
  ElementKey key;
  if (selector == RTMSelector::kIndex) key.index = code_.Read<int32_t>();
  if (selector == RTMSelector::kName) key.name = ReadNameOperand().View();
  RETURN_IF_ERROR(code_.Result());

  ValuePtr container = stack_.PopObject();
  if (!container) return u"要素参照命令にオペランドが指定されていません。";
  // A selector that is neither an index nor a name has read no key, and would otherwise pass as
  // index selection with whatever `key.index` holds by default.
  if (selector != RTMSelector::kIndex && !key.name) return u"不正な型による要素参照です。";

  const bool holds = HoldFinalValue(*container);
  ValuePtr element;
  if (const ZAMError error = SelectElement(*container, key, element); error.Failed()) {
    if (!key.name) return error;
    return context_.ComposeError(JoinTexts({u"メンバ参照：", *key.name, u"\n", error.Text()}));
  }
  if (!element) {
    return context_.ComposeError(JoinTexts({container->GetTypeName(), u" 型オブジェクトの要素 ",
                                            EWideString(key.index), u" が見つかりませんでした。"}));
  }
  PushElement(std::move(element), std::move(container), holds);
  return zamErrSuccess;
}

// Beside other script threads, a Reference to an element of a container that a Reference leads to
// holds that container until it is used (RTMContext::HoldContainerWhileUsed()), which the
// container Reference stops doing as it goes: HoldFinalValue() has bound it straight to the
// container (`holds`), owning nothing, and it gives the container to the hold where another thread
// has made it the owner meanwhile.
void Interpreter::PushElement(ValuePtr element, ValuePtr container, bool holds) {
  const RTMObject& pushed = *element;
  stack_.PushObject(std::move(element));
  auto* reference = As<RTMReference>(container.get());
  // An element that was copied out of its container stands alone and needs no hold.
  if (holds && As<RTMReference>(&pushed)) [[unlikely]] {
    const ReferenceLock lock;
    // The binding is looked at again because the lock was let go after HoldFinalValue(): by now
    // the Reference may be empty or lead to another Reference, and then no hold is made.
    if (const RTMObject* held = reference->Referent(); held && !As<RTMReference>(held)) {
      // Let go of here, so that the container cannot pass to this Reference, which ends now.
      ValuePtr owned = reference->Unbind();
      context_.HoldContainerWhileUsed(std::make_unique<ReadingHold>(*held, std::move(owned)),
                                      pushed);
    }
  }
  // The release comes last, when the new Reference is already a referrer and can be handed what a
  // Reference element designated. It also stands outside the block above, so the lock is not held
  // while a container ends.
  context_.ReleaseValue(std::move(container));
}

ZAMError Interpreter::ElementIndirect() {
  ValuePtr index = stack_.PopObject();
  // This has to precede FinalValue(): it may replace the operand by a copy, and `index_value` must
  // point to what `index` holds from then on.
  if (index) SecureOperand(index);
  const RTMObject* index_value = FinalValue(index.get());
  if (!index_value) return u"間接要素参照命令で指標オペランドが指定されていません。";
  ValuePtr container = stack_.PopObject();
  if (!container) return u"間接要素参照命令にオペランドが指定されていません。";

  ElementKey key;
  if (const auto* integer = As<RTMInteger>(index_value)) {
    key.index = static_cast<int32_t>(integer->Value());
  } else if (const auto* string = As<RTMString>(index_value)) {
    // A String selects by name even if it consists of digits: "1" is looked up as a name, not
    // taken as position 1.
    key.name = string->View();
  } else {
    return u"整数でも文字列でもないオブジェクトが指標に使用されています。";
  }

  const bool holds = HoldFinalValue(*container);
  ValuePtr element;
  if (const ZAMError error = SelectElement(*container, key, element); error.Failed()) {
    if (!key.name) return error;
    return context_.ComposeError(JoinTexts({u"間接メンバ参照：", *key.name, u"\n", error.Text()}));
  }
  // The index is kept until here because `key.name` comes from its String's View(), and both the
  // selection and the message above use that name.
  context_.ReleaseValue(std::move(index));
  if (!element) {
    return context_.ComposeError(JoinTexts(
        {container->GetTypeName(), u" 型オブジェクトに指定された要素が見つかりませんでした。"}));
  }
  PushElement(std::move(element), std::move(container), holds);
  return zamErrSuccess;
}

// An element that does not exist gives a pending Reference, through which it can be created.
// `element` stays null if the container is gone, or the element cannot be copied.
ZAMError Interpreter::SelectElement(RTMObject& container, const ElementKey& key,
                                    ValuePtr& element) {
  // Going by position would make the Hash sort its entries.
  if (auto* hash = As<RTMHash>(FinalValue(&container)); hash && key.name) {
    // The entry is added even if the script only reads the element. If it has no value and none is
    // made for it, the pending Reference keeps the entry as the place to fill on assignment.
    RTMStrTagEntry& entry = hash->FindOrAddEntry(*key.name);
    RTMObject* found = hash->GetOrMakeValue(entry);
    element = found ? TakeElement(container, *found) : NewPendingReference(context_, *hash, entry);
    return zamErrSuccess;
  }

  int32_t index = 0;
  RETURN_IF_ERROR(key.name ? container.GetElementIndexByName(index, *key.name)
                           : container.CheckElementIndex(index, key.index));
  if (RTMObject* found = container.GetElement(index)) {
    element = TakeElement(container, *found);
  } else if (RTMObject* owner = FinalValue(&container)) {
    // The pending Reference is given the final container, not `container`, which may be a popped
    // Reference that the caller releases right after this.
    element = NewPendingReference(context_, *owner, index);
  }
  return zamErrSuccess;
}

// A Reference to the element, or a copy where the container is about to end.
ValuePtr Interpreter::TakeElement(RTMObject& container, RTMObject& element) {
  // What a Reference element designates outlives it, and is handed on to its referrers.
  const bool forwards = As<RTMReference>(&container) && As<RTMReference>(&element);
  // An Array popped as itself ends with the operand, so its element 2 is duplicated; reached
  // through a variable, the Array stays and a Reference to the element is enough. A null Duplicate
  // passes through SelectElement() without an error, and the callers report it as an element not
  // found.
  if (IsTemporary(container) && !forwards) return element.Duplicate();
  return context_.NewReference(&element);
}

}  // namespace pimora
