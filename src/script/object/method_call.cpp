#include "script/object/method_call.h"

namespace pimora {
namespace {

// FNV-1a, moved clear of the result codes and of the sign bit.
int32_t MessageId(std::u16string_view message) {
  constexpr uint32_t kMessageBit = 1U << 30;
  uint32_t hash = 2166136261U;
  for (const char16_t unit : message) hash = (hash ^ unit) * 16777619U;
  return static_cast<int32_t>(kMessageBit | hash % kMessageBit);
}

}  // namespace

ZAMError MethodCall::Read(size_t index, std::u16string& text) const {
  std::u16string_view view = text;
  RETURN_IF_ERROR(Read(index, view));
  text = view;
  return zamErrSuccess;
}

ZAMError MethodCall::ReturnResult(ZAMError result) const {
  return Return(result.IsMessage() ? MessageId(result.Text()) : result.Code());
}

}  // namespace pimora
