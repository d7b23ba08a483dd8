// Calling a C function whose signature is known only at run time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

namespace pimora::platform {

using NativeArgument = std::variant<int32_t, double, void*>;

// Takes the result for a 32-bit integer. Nothing when the function faulted or threw.
std::optional<int32_t> InvokeExternalFunction(void* function, std::span<NativeArgument> arguments);

}  // namespace pimora::platform
