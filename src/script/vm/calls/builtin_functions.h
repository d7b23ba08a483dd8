// The functions that every script can call by name, unless it defines one of that name itself.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/error.h"

namespace pimora {

class MethodCall;
class RTMContext;

struct RTMBuiltinFunction {
  std::u16string_view name;
  size_t minimum_count;
  size_t maximum_count;
  // There is no receiver, so the arguments start at 0.
  ZAMError (*handler)(RTMContext& context, MethodCall& call);

  // On the pending arguments. Pushes one result on success.
  ZAMError Call(RTMContext& context) const;
};

// Null for an unknown name; case matters.
const RTMBuiltinFunction* FindBuiltinFunction(std::u16string_view name);

}  // namespace pimora
