// One call of a script-callable method, as its handler sees it: the arguments, and where the
// result goes. method_table.h shows the whole pattern.
//
// Positions count the receiver, so a method's first argument is 1. (A built-in function has no
// receiver and starts at 0.) Readers follow References. An argument that is absent, or that is a
// Reference to nothing, is no error: the output keeps the default that the caller put there.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

#include "script/object/value_context.h"

namespace pimora {

class MethodCall {
 public:
  MethodCall(RTMValueContext& context, ValueList& arguments)
      : context_(context), arguments_(arguments) {}

  RTMValueContext& Context() const { return context_; }
  // The arguments as passed. A handler may Take() one in order to keep it.
  ValueList& Arguments() const { return arguments_; }
  size_t Count() const { return arguments_.size(); }

  // ---- Arguments.

  // The argument's final value, or null.
  RTMObject* Value(size_t index) const { return FinalValue(arguments_.At(index)); }

  // The argument as a T, or null when it is absent or of another class.
  template <std::derived_from<RTMObject> T>
  T* Object(size_t index) const {
    return CastTo<T>(Value(index));
  }

  // The same for a value that may hold a T rather than be one, such as an instance of a script
  // class that derives from the host class `type_name`.
  template <std::derived_from<RTMObject> T>
  T* Object(size_t index, std::u16string_view type_name) const {
    return CastTo<T>(RTMValueContext::GetObjectArgument(arguments_, index, type_name));
  }

  // A Real is rounded. Narrower types keep the low bits, and a bool tests the low 32.
  template <std::integral T>
  ZAMError Read(size_t index, T& value) const {
    int64_t wide = static_cast<int64_t>(value);
    RETURN_IF_ERROR(RTMValueContext::GetInteger64Argument(wide, arguments_, index, wide));
    value =
        std::same_as<T, bool> ? static_cast<T>(static_cast<int32_t>(wide)) : static_cast<T>(wide);
    return zamErrSuccess;
  }

  template <std::floating_point T>
  ZAMError Read(size_t index, T& value) const {
    double wide = value;
    RETURN_IF_ERROR(RTMValueContext::GetRealArgument(wide, arguments_, index, wide));
    value = static_cast<T>(wide);
    return zamErrSuccess;
  }

  // A view of the argument's own text. Read a std::u16string instead if the handler goes on to
  // change a String, to wait, or to run script code.
  ZAMError Read(size_t index, std::u16string_view& text) const {
    return RTMValueContext::GetStringArgument(text, arguments_, index, text);
  }
  ZAMError Read(size_t index, std::u16string& text) const;

  template <typename T>
  ZAMError Read(size_t index, std::optional<T>& value) const {
    return Value(index) ? Read(index, value.emplace()) : ZAMError(zamErrSuccess);
  }

  // Null when absent or of another class, so that the handler can give its own message. A class
  // that declares `kTypeName` is also found inside instances of script classes derived from it.
  template <std::derived_from<RTMObject> T>
  ZAMError Read(size_t index, T*& object) const {
    // Structures and global tables are built on RTMArray, but are no Arrays to a script.
    object = std::same_as<T, RTMArray> ? nullptr : Object<T>(index);
    if constexpr (requires { T::kTypeName; }) {
      if (!object) object = Object<T>(index, T::kTypeName);
    }
    return zamErrSuccess;
  }

  // ---- Results. A handler that succeeds ends with exactly one `return call.Return(...)`.

  // Integer 0, for a method with nothing to tell.
  ZAMError Return() const { return Return(0); }

  // A bool becomes a script truth value. Other types extend by their own signedness.
  template <std::integral T>
  ZAMError Return(T value) const {
    if constexpr (std::same_as<T, bool>) {
      return Return(ScriptTruth(value));
    } else {
      return Return(context_.NewInteger(static_cast<int64_t>(value)));
    }
  }

  template <std::floating_point T>
  ZAMError Return(T value) const {
    return Return(context_.NewReal(value));
  }

  ZAMError Return(std::u16string_view text) const { return Return(context_.NewString(text)); }

  // Null gives a Reference to nothing.
  ZAMError Return(ValuePtr value) const {
    if (!value) value = context_.NewReference();
    context_.PushObject(std::move(value));
    return zamErrSuccess;
  }

  // How an operation went, as an Integer for the script to test: 0, a result code, or for a message
  // a positive number that is the same in every run.
  ZAMError ReturnResult(ZAMError result) const;

  // A Reference to an object that stays with its owner, or to nothing.
  ZAMError ReturnReference(RTMObject* object) const {
    return Return(context_.NewReference(object));
  }

 private:
  RTMValueContext& context_;
  ValueList& arguments_;
};

}  // namespace pimora
