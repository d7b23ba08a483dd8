// As much of a running script as values and host methods need: the value stack, the pending
// arguments, pools of spare values, object creation and the save envelope.
//
// The virtual machine derives RTMContext from this and fills in everything that involves an image.
// On its own this class is a context without one, which is enough to compute with values.
// A context belongs to the thread that runs it.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "script/object/values/global.h"
#include "script/object/values/integer.h"
#include "script/object/values/real.h"
#include "script/object/values/reference.h"
#include "script/object/values/stack.h"
#include "script/object/values/string.h"

namespace pimora {

class RTMStructure;

// Released values of one class, kept for reuse, last in first out.
template <typename T>
class ValuePool {
 public:
  static constexpr size_t kCapacity = 128;

  std::unique_ptr<T> Take() {
    if (count_ == 0) [[unlikely]]
      return std::make_unique<T>();
    return std::move(spares_[--count_]);
  }

  void Give(T* value) {
    if (!kRecycle || count_ == kCapacity) [[unlikely]] {
      delete value;
      return;
    }
    std::construct_at(&spares_[count_++], value);  // The slot is empty; spare the test for that.
  }

 private:
  // Recycling would hide a use after release from the address sanitizer.
#ifdef PIMORA_SANITIZED
  static constexpr bool kRecycle = false;
#else
  static constexpr bool kRecycle = true;
#endif

  size_t count_ = 0;
  std::array<std::unique_ptr<T>, kCapacity> spares_;
};

class RTMValueContext : public ZAMObject {
  ZAM_CLASS(RTMValueContext, ZAMObject);

  RTMValueContext();
  RTMValueContext(const RTMValueContext&) = delete;
  RTMValueContext& operator=(const RTMValueContext&) = delete;
  ~RTMValueContext() override;

  RTMStack& GetStack() { return stack_; }
  void PushObject(ValuePtr value) { stack_.PushObject(std::move(value)); }
  ValuePtr PopObject() { return stack_.PopObject(); }

  // The arguments handed to the next call, or the values thrown to a catch handler.
  RTMArray& GetArgumentArray() { return argument_array_; }
  ValueList& PendingArguments() { return argument_array_.Elements(); }

  // ---- Pools. In steady state expressions allocate nothing.

  std::unique_ptr<RTMReference> NewReference() { return references_.Take(); }

  std::unique_ptr<RTMReference> NewReference(RTMObject* referent, ObjectWindow window = {}) {
    std::unique_ptr<RTMReference> reference = references_.Take();
    reference->BindEmpty(referent, window);
    return reference;
  }

  // Stores the value as given, without narrowing it.
  std::unique_ptr<RTMInteger> NewInteger(int64_t value = 0, uint64_t mask = kInt64Mask) {
    std::unique_ptr<RTMInteger> integer = integers_.Take();
    integer->Reset(value, mask);
    return integer;
  }

  std::unique_ptr<RTMReal> NewReal(double value = 0.0) {
    std::unique_ptr<RTMReal> real = reals_.Take();
    real->SetValue(value);
    return real;
  }

  std::unique_ptr<RTMString> NewString(std::u16string_view text = {}) {
    std::unique_ptr<RTMString> string = strings_.Take();
    if (!text.empty()) string->SetText(text);
    return string;
  }

  // Ends a value the way scripts expect, destructors included. Null is fine.
  void ReleaseValue(ValuePtr value) {
    if (value && !Recycle(value)) ReleaseEntangledValue(std::move(value));
  }

  // Ends a value as dropping it would, but puts a plain Integer, Real, String or Reference back in
  // its pool, which nobody can tell from deleting it.
  void DropValue(ValuePtr value) {
    if (value && !Recycle(value)) Dispose(std::move(value));
  }
  // Drops the pending arguments, from the last down.
  void DropPendingArguments() {
    ValueList& arguments = PendingArguments();
    while (!arguments.empty()) DropValue(arguments.Pop());
  }

  // ---- Argument readers. Handlers reach them through MethodCall, which documents the rules.

  // The count includes the receiver. A maximum of 0 asks for exactly the minimum.
  static ZAMError CheckArgumentCount(const ValueList& arguments, size_t minimum,
                                     size_t maximum = 0) {
    const size_t count = arguments.size();
    if (count >= minimum && count <= (maximum == 0 ? minimum : maximum)) return zamErrSuccess;
    return u"関数の引数の数が一致しません。";
  }
  static ZAMError GetIntegerArgument(int32_t& value, const ValueList& arguments, size_t index,
                                     int32_t default_value = 0);
  static ZAMError GetInteger64Argument(int64_t& value, const ValueList& arguments, size_t index,
                                       int64_t default_value = 0);
  static ZAMError GetRealArgument(double& value, const ValueList& arguments, size_t index,
                                  double default_value = 0.0);
  static ZAMError GetStringArgument(std::u16string_view& text, const ValueList& arguments,
                                    size_t index, std::u16string_view default_text = {});
  static RTMObject* GetObjectArgument(const ValueList& arguments, size_t index,
                                      std::u16string_view type_name);

  // ---- Texts.

  // An error with a composed message, which stays valid until this context composes the next.
  ZAMError ComposeError(std::u16string message);
  // An interned, NUL-terminated copy that lives as long as the process.
  static std::u16string_view GetNameString(std::u16string_view text) {
    return InternedName(text).View();
  }

  // ---- Creating values.

  // A new value by type code or, for kObject, by name (built-in names ignore case); null when
  // there is no such type. A dynamic structure may come with a constructor for the caller to run.
  virtual ValuePtr CreateObject(TypeCode type, std::u16string_view type_name,
                                std::optional<uint32_t>* constructor = nullptr);
  // A value of a type that is not built in. This class knows the registered host classes.
  virtual ValuePtr CreateExtendedObject(std::u16string_view type_name);

  // A structure for a host method's result, which the caller fills with SetMemberInteger and its
  // kin: an instance of the image's class of that name (null if that cannot be instantiated), or a
  // dynamic structure when there is no such class.
  virtual std::unique_ptr<RTMStructure> CreateStructure(std::u16string_view type_name);

  // ---- The image and its code. Without an image there are no tables and no functions.

  virtual RTMGlobal* GetGlobalTable() { return nullptr; }
  virtual RTMGlobal* GetDataTable() { return nullptr; }
  // The code address of the function with this full name.
  virtual std::optional<uint32_t> FindFunction(std::u16string_view name);

  // These two start a call on the pending arguments. A script function runs once the current
  // instruction has finished, and leaves its result on the stack like any method.
  virtual ZAMError CallFunctionByName(std::u16string_view name);
  virtual ZAMError EnterFunction(uint32_t address);

  // Runs a script function to its end on copies of `arguments`, in the middle of an instruction,
  // and leaves the interrupted run as it was. `result` is null if the function returned nothing.
  virtual ZAMError CallNested(uint32_t address, const ValueList& arguments, ValuePtr& result);
  // The context on which this thread runs script destructors.
  virtual RTMValueContext& GetDestructorContext() { return *this; }

  // ---- The save envelope: a type byte, a type name where that is not enough, and the payload.

  // `object` may be null, and then loads as null.
  ZAMError SaveObject(ZAMFileObject& file, RTMObject* object);
  // Call CommitAllReference on the result once all that it may refer to is loaded too.
  ZAMError LoadObject(ZAMFileObject& file, ValuePtr& object);
  // Links the References of a value that was saved alone, leading those that led into it when it
  // was saved into it again.
  ZAMError CommitLoadedValue(RTMObject& value);
  // The value that CommitLoadedValue is linking, if any.
  RTMObject* LoadedValue() const { return loaded_value_; }
  // Assigns a value that was loaded alone to `target`, as `:=` would, except that the links are
  // what was saved: each Reference of the target that stands where the loaded value has a link is
  // bound as that link is, to the target's own counterpart where the link leads into the loaded
  // value, and is not assigned through. The loaded value ends.
  ZAMError MoveLoadedValue(RTMObject& target, ValuePtr loaded);
  // Notes, for the current SaveScope, where every value of this context is stored. Saving a
  // Reference does this when it has not been done.
  void PrepareSave();

 private:
  void ReleaseEntangledValue(ValuePtr value);
  static void Dispose(ValuePtr value);  // As DisposeValue, which this header does not see.

  // Puts a plain Integer, Real, String or Reference back in its pool. False, with the value left
  // alone, for any other. Inlined, as most values that end are one of these.
  [[gnu::always_inline]] bool Recycle(ValuePtr& value) {
    if (!value->HasCleanHeader()) [[unlikely]]
      return false;
    switch (value->Type()) {
      case TypeCode::kInteger:
        integers_.Give(static_cast<RTMInteger*>(value.release()));
        return true;
      case TypeCode::kReal:
        reals_.Give(static_cast<RTMReal*>(value.release()));
        return true;
      case TypeCode::kString:
        static_cast<RTMString&>(*value).ReleaseContents(*this);
        strings_.Give(static_cast<RTMString*>(value.release()));
        return true;
      case TypeCode::kReference:
        if (!static_cast<RTMReference&>(*value).ResetIfPlain()) return false;
        references_.Give(static_cast<RTMReference*>(value.release()));
        return true;
      default:
        return false;
    }
  }

  RTMStack stack_;
  RTMArray argument_array_;
  ValuePool<RTMReference> references_;
  ValuePool<RTMInteger> integers_;
  ValuePool<RTMReal> reals_;
  ValuePool<RTMString> strings_;
  std::u16string error_text_;
  RTMObject* loaded_value_ = nullptr;
};

}  // namespace pimora
