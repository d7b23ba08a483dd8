/*
 * Builds a C signature from the types that the arguments hold at run time and makes the call
 * through libffi, inside GuardedCall().
 */
#include "platform/process/native_call.h"

#include <ffi.h>

#include <vector>

#include "platform/process/fault.h"

namespace pimora::platform {
namespace {

// Arguments go on the machine stack, so their number cannot be left to the caller.
constexpr size_t kMaxArguments = 4096;

// Only the parameter's type matters: std::visit() passes the held value, and overload resolution
// picks the descriptor.
ffi_type* TypeOf(int32_t) { return &ffi_type_sint32; }
ffi_type* TypeOf(double) { return &ffi_type_double; }
ffi_type* TypeOf(void*) { return &ffi_type_pointer; }

}  // namespace

std::optional<int32_t> InvokeExternalFunction(void* function, std::span<NativeArgument> arguments) {
  if (arguments.size() > kMaxArguments) return std::nullopt;

  std::vector<ffi_type*> types;
  std::vector<void*> values;
  for (NativeArgument& argument : arguments) {
    std::visit(
        [&](auto& value) {
          types.push_back(TypeOf(value));
          // Points into the caller's span, which ffi_call() reads directly.
          values.push_back(&value);
        },
        argument);
  }

  ffi_cif signature;
  if (ffi_prep_cif(&signature, FFI_DEFAULT_ABI, static_cast<unsigned>(types.size()),
                   &ffi_type_sint32, types.data()) != FFI_OK) {
    return std::nullopt;
  }
  // libffi widens a 32-bit integer result to a full register, so an int32_t here would be overrun.
  ffi_sarg result = 0;
  if (!GuardedCall([&] { ffi_call(&signature, FFI_FN(function), &result, values.data()); })) {
    return std::nullopt;
  }
  return static_cast<int32_t>(result);
}

}  // namespace pimora::platform
